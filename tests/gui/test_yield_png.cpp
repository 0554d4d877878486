// wendrel-yield --png run as a process on reports the test writes: the picture's cells read
// back, each shaded by the share of boards that passed it and the best windows framed, for a
// program started without any display or Qt platform named, with nothing of Qt's on standard
// error; pictures whole however many maps, or one file per map; the write that fails names
// the file and leaves none.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>
#include <functional>

#include "picture/yield_picture.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/yield/report_fixture.h"
#include "yield/best_window.h"
#include "yield/report_reader.h"
#include "yield/yield_palette.h"

using qv20test::run_process;

namespace {

using Passes = std::function<bool(int, int, int)>;

const std::vector<std::string> SDH_ARGS = {"200", "0x1", "0x2"};

// Three boards whose SDH maps overlap in part, and three whose SPI maps do.
const std::vector<Passes> SDH_BOARDS = {
    [](int, int, int col) { return col >= 2; },
    [](int clk, int, int col) { return col >= 3 && clk < 6; },
    [](int, int row, int) { return row > 0; },
};
const std::vector<std::function<bool(int, int)>> SPI_BOARDS = {
    [](int row, int) { return row >= 3; },
    [](int row, int) { return row < 9; },
    [](int, int col) { return col < 6; },
};

std::string sdh_report() {
    std::string text;
    for (std::size_t b = 0; b < SDH_BOARDS.size(); ++b) {
        text += qv20::test::json_line({"2025-03-01T10:00:0" + std::to_string(b) + "Z",
                                       "1-" + std::to_string(b + 1), "SDH", SDH_ARGS, "pass",
                                       qv20::test::sdh_map(SDH_BOARDS[b])});
    }
    return text;
}

std::string spi_report() {
    std::string text;
    for (std::size_t b = 0; b < SPI_BOARDS.size(); ++b) {
        text += qv20::test::json_line({"2025-03-01T11:00:0" + std::to_string(b) + "Z",
                                       "1-" + std::to_string(b + 1),
                                       "SPI",
                                       {"100"},
                                       "pass",
                                       qv20::test::spi_map(SPI_BOARDS[b])});
    }
    // A board whose run failed is a board of the map that passed nothing.
    text += qv20::test::json_line({"2025-03-01T11:00:09Z", "1-4", "SPI", {"100"}, "fail", {}});
    return text;
}

// How many of the fixture's boards passed a cell, counted here from the boards' own maps.
int sdh_passed(int clk, int row, int col) {
    int count = 0;
    for (const auto& passes : SDH_BOARDS) {
        count += passes(clk, row, col) ? 1 : 0;
    }
    return count;
}
int spi_passed(int row, int col) {
    int count = 0;
    for (const auto& passes : SPI_BOARDS) {
        count += passes(row, col) ? 1 : 0;
    }
    return count;
}

// The picture the program should have drawn, for its cells' places.
qv20gui::YieldPicture picture_of(const QString& report) {
    qv20::yield::RunChooser chooser{qv20::yield::RunFilter{}};
    qv20::yield::read_report(report.toStdString(), chooser, [](const std::string&) {});
    return qv20gui::YieldPicture(chooser.maps());
}

// A cell's shade, read under its top edge, inside a best window's frame: the count is drawn
// across its middle.
QColor shade_at(const QImage& image, const QRect& cell) {
    return image.pixelColor(cell.center().x(), cell.top() + 5);
}

QColor fill_of(int passed, int boards) {
    return QColor(qv20::yield::yield_fill(passed, boards));
}

bool is_blue(const QColor& c) {
    return c.blue() > 150 && c.red() < 60;
}
bool is_vermilion(const QColor& c) {
    return c.red() > 180 && c.blue() < 60 && c.green() < 120;
}

}  // namespace

class YieldPngTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cellsAreShadedByTheBoardsThatPassed();
    void countsAndTitlesAreDrawn();
    void noUsableRunWritesNoPicture();
    void bestWindowsAreFramed();
    void manyMapsStayWhole();
    void mapsPastOnePictureGoOneAFile();
    void aFailedWriteNamesTheFileAndLeavesNone_data();
    void aFailedWriteNamesTheFileAndLeavesNone();

  private:
    qv20test::ProcessResult yield(const QStringList& args);
    QString write(const QString& name, const std::string& text);
    QTemporaryDir dir;
};

// The program is to find its own platform: none is named, and there is no display.
void YieldPngTest::initTestCase() {
    QVERIFY(dir.isValid());
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // As on a machine without a login session, where Qt would warn about it: the program
    // keeps Qt's notices off its standard error.
    qunsetenv("XDG_RUNTIME_DIR");
    // The times in the boards' names are local: UTC, as the logs write them.
    qputenv("TZ", "UTC");
    tzset();
    // Under the leak checker the program's standard error is to hold its own words only: the
    // suppressed leak of Qt's offscreen platform is still checked, just not counted there.
    if (!qEnvironmentVariableIsEmpty("LSAN_OPTIONS")) {
        qputenv("LSAN_OPTIONS", qgetenv("LSAN_OPTIONS") + ":print_suppressions=0");
    }
}

qv20test::ProcessResult YieldPngTest::yield(const QStringList& args) {
    // By port: the reports' lines have no session, and the warning would say so.
    std::vector<std::string> argv = {WENDREL_YIELD_PATH, "--by-port"};
    for (const QString& arg : args) {
        argv.push_back(arg.toStdString());
    }
    return run_process(argv, dir.path().toStdString());
}

QString YieldPngTest::write(const QString& name, const std::string& text) {
    const QString path = dir.filePath(name);
    qv20test::write_file(path.toStdString(), text);
    return path;
}

// One picture for both operations, SDH first: every cell's shade goes from red at no board to
// green at every board, the same shade for the same share.
void YieldPngTest::cellsAreShadedByTheBoardsThatPassed() {
    const QString report = write("both.jsonl", sdh_report() + spi_report());
    const auto r = yield({"both.jsonl", "--png", "both.png"});
    QCOMPARE(r.status, 0);
    QCOMPARE(QString::fromStdString(r.err), QString());
    const QImage image(dir.filePath("both.png"));
    QVERIFY(!image.isNull());
    const qv20gui::YieldPicture picture = picture_of(report);
    QCOMPARE(int(picture.maps().size()), 2);
    QCOMPARE(image.size(), picture.size());
    QColor none;
    QColor every;
    for (int cell = 0; cell < 512; ++cell) {
        const int clk = cell / 64, row = cell / 8 % 8, col = cell % 8;
        const QColor shade = shade_at(image, picture.cellRect({0, {clk, row, col}}));
        const int passed = sdh_passed(clk, row, col);
        QVERIFY2(shade.rgb() == fill_of(passed, 3).rgb(),
                 qPrintable(QString("CLK %1 row %2 column %3, %4 of 3: %5")
                                .arg(clk)
                                .arg(row)
                                .arg(col)
                                .arg(passed)
                                .arg(shade.name())));
        if (passed == 0) {
            none = shade;
        } else if (passed == 3) {
            every = shade;
        }
    }
    QVERIFY2(is_vermilion(none), qPrintable(none.name()));
    QVERIFY2(is_blue(every), qPrintable(every.name()));
    for (int cell = 0; cell < 96; ++cell) {
        const int row = cell / 8, col = cell % 8;
        const QColor shade = shade_at(image, picture.cellRect({1, {0, row, col}}));
        QVERIFY2(
            shade.rgb() == fill_of(spi_passed(row, col), 4).rgb(),
            qPrintable(QString("SPI row %1 column %2: %3").arg(row).arg(col).arg(shade.name())));
    }
    // The board whose run failed is named under the SPI map's title.
    QCOMPARE(picture.notes(1), QStringList({"No passed run, so failing every cell: 1-4 (11:00)"}));
    QCOMPARE(picture.notes(0), QStringList());
    const QRect title = picture.titleRect(1);
    int dark = 0;
    for (int x = title.left(); x < title.right(); ++x) {
        dark += image.pixelColor(x, title.bottom() + 8).lightness() < 128 ? 1 : 0;
    }
    QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
    // Two boards of three are between, and far from every board's blue.
    const QColor two = shade_at(image, picture.cellRect({0, {6, 1, 3}}));
    QVERIFY2(!is_vermilion(two) && !is_blue(two), qPrintable(two.name()));
}

// The labels are those of the printed map, and the picture shows them: a labelled cell's middle
// is not all of its shade. Each map has its printed heading as its title.
void YieldPngTest::countsAndTitlesAreDrawn() {
    const QString report = write("sdh.jsonl", sdh_report());
    QCOMPARE(yield({"sdh.jsonl", "--png", "sdh.png"}).status, 0);
    const QImage image(dir.filePath("sdh.png"));
    const qv20gui::YieldPicture picture = picture_of(report);
    QCOMPARE(picture.title(0),
             QString("SDH 200 0x1 0x2 (4-bit bus): 3 boards (by port), 3 passed runs"));
    const auto& block = picture.picture(0).blocks().at(6);
    QCOMPARE(block.heading, QString("CLK 6"));
    QCOMPARE(block.labels.at(0), QString("0/3"));
    QCOMPARE(block.labels.at(1 * 8 + 3), QString("2/3"));
    QCOMPARE(picture.picture(0).blocks().at(0).labels.at(1 * 8 + 3), QString("all"));
    QCOMPARE(picture.picture(0).blocks().at(0).count, QString("35 / 64 on every board, margin 3"));
    QCOMPARE(block.count, QString("0 / 64 on every board"));
    const QRect cell = picture.cellRect({0, {6, 1, 3}});
    const QColor shade = shade_at(image, cell);
    int marked = 0;
    for (int x = cell.left() + 1; x < cell.right(); ++x) {
        marked += image.pixelColor(x, cell.center().y()) != shade ? 1 : 0;
    }
    QVERIFY2(marked > 2, qPrintable(QString::number(marked)));
    const QRect title = picture.titleRect(0);
    int dark = 0;
    for (int x = title.left(); x < title.right(); ++x) {
        dark += image.pixelColor(x, title.center().y()).lightness() < 128 ? 1 : 0;
    }
    QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
}

// Each block's best window has a black frame; the other cells that every board passed do not.
void YieldPngTest::bestWindowsAreFramed() {
    const QString report = write("framed.jsonl", sdh_report());
    const auto r = yield({"framed.jsonl", "--png", "framed.png"});
    QCOMPARE(r.status, 0);
    const QImage image(dir.filePath("framed.png"));
    const qv20gui::YieldPicture picture = picture_of(report);
    QCOMPARE(image.size(), picture.size());
    const auto& map = picture.maps().at(0);
    int framed = 0;
    for (int clk = 0; clk < 8; ++clk) {
        const auto best = qv20::yield::best_in_block(map, clk);
        for (int cell = 0; cell < 64; ++cell) {
            const int row = cell / 8, col = cell % 8;
            const QRect rect = picture.cellRect({0, {clk, row, col}});
            const bool black = image.pixelColor(rect.center().x(), rect.top() + 1) == Qt::black;
            const bool marked = best && best->row == row && best->column == col;
            QVERIFY2(black == marked,
                     qPrintable(QString("CLK %1 row %2 column %3").arg(clk).arg(row).arg(col)));
            framed += marked ? 1 : 0;
        }
    }
    // Clock settings 0 to 5 have cells every board passed; 6 and 7 none.
    QCOMPARE(framed, 6);
}

// A report of N SDH settings (PJ_DSL 0x0 and on), each passed by one board at clock setting
// (PJ_DSL % 8).
std::string many_settings(int count) {
    std::string text;
    for (int s = 0; s < count; ++s) {
        text += qv20::test::json_line(
            {"2025-03-01T10:00:00Z",
             "1-1",
             "SDH",
             {"200", "0x" + QString::number(s, 16).toStdString(), "0"},
             "pass",
             qv20::test::sdh_map([s](int clk, int, int) { return clk == s % 8; })});
    }
    return text;
}

// 30 SDH settings were 32,828 pixels one under another, the last maps cut off: in a grid they
// are one picture, the last map drawn like the first.
void YieldPngTest::manyMapsStayWhole() {
    const QString report = write("thirty.jsonl", many_settings(30));
    const auto r = yield({"thirty.jsonl", "--png", "thirty.png"});
    QCOMPARE(r.status, 0);
    QCOMPARE(QString::fromStdString(r.err), QString());
    QVERIFY(!QString::fromStdString(r.out).contains("picture"));
    const QImage image(dir.filePath("thirty.png"));
    const qv20gui::YieldPicture picture = picture_of(report);
    QCOMPARE(image.size(), picture.size());
    QVERIFY(image.width() <= 32767 && image.height() <= 32767);
    for (int m : {0, 29}) {
        for (int clk = 0; clk < 8; ++clk) {
            const QColor shade = shade_at(image, picture.cellRect({m, {clk, 4, 1}}));
            QCOMPARE(shade.rgb(), fill_of(clk == m % 8 ? 1 : 0, 1).rgb());
        }
    }
}

// Past what one picture holds, one file per map named on standard output, each whole.
void YieldPngTest::mapsPastOnePictureGoOneAFile() {
    const int count = 300;
    write("many.jsonl", many_settings(count));
    const auto r = yield({"many.jsonl", "--png", "many.png"});
    QCOMPARE(r.status, 0);
    QCOMPARE(QString::fromStdString(r.err), QString());
    // Pages of as many maps as fit one picture, in the maps' order, every map on one.
    const QStringList out = QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts);
    const int heading =
        out.indexOf("The maps do not fit in one picture; a file for each page of them:");
    QVERIFY(heading >= 0);
    const QStringList pages = out.mid(heading + 1);
    QVERIFY2(pages.size() > 1 && pages.size() < count / 4, qPrintable(pages.join('\n')));
    QVERIFY2(pages.first().startsWith("  many.png: SDH 200 0x0 0x0 (4-bit bus) to SDH 200 0x"),
             qPrintable(pages.first()));
    const QRegularExpression page(R"(^  many(-\d+)?\.png: SDH .*?( \((\d+) maps\))?$)");
    const auto maps_on = [&page](const QString& line) {
        const auto match = page.match(line);
        return !match.hasMatch() ? 0 : match.captured(3).isEmpty() ? 1 : match.captured(3).toInt();
    };
    int maps = 0;
    for (const QString& line : pages) {
        QVERIFY2(maps_on(line) > 0, qPrintable(line));
        maps += maps_on(line);
    }
    QCOMPARE(maps, count);
    QVERIFY2(pages.last().contains("SDH 200 0x12b 0x0 (4-bit bus)"), qPrintable(pages.last()));
    const QString last_file = dir.filePath(QString("many-%1.png").arg(pages.size()));
    QVERIFY(!QFileInfo::exists(dir.filePath(QString("many-%1.png").arg(pages.size() + 1))));
    const auto all = picture_of(dir.filePath("many.jsonl")).maps();
    const int on_last = maps_on(pages.last());
    const qv20gui::YieldPicture last_page(
        std::vector<qv20::yield::YieldMap>(all.end() - on_last, all.end()));
    const QImage last(last_file);
    QCOMPARE(last.size(), last_page.size());
    const QColor shade = shade_at(last, last_page.cellRect({on_last - 1, {(count - 1) % 8, 7, 7}}));
    QCOMPARE(shade.rgb(), fill_of(1, 1).rgb());
    // A later picture that fits one file: the earlier pages beside it are named, not removed.
    write("one.jsonl", many_settings(1));
    const auto again = yield({"one.jsonl", "--png", "many.png"});
    QCOMPARE(again.status, 0);
    QVERIFY2(QString::fromStdString(again.err).startsWith(
                 "many-2.png: left from an earlier picture; no part of this one\n"
                 "many-3.png: left from an earlier picture; no part of this one\n"),
             again.err.c_str());
    QVERIFY(QFileInfo::exists(last_file));
}

void YieldPngTest::noUsableRunWritesNoPicture() {
    write("empty.jsonl", "");
    const auto r = yield({"empty.jsonl", "--png", "empty.png"});
    QCOMPARE(r.status, 2);
    QVERIFY(!QFileInfo::exists(dir.filePath("empty.png")));
}

void YieldPngTest::aFailedWriteNamesTheFileAndLeavesNone_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("why");
    QTest::newRow("folder missing") << "w1"
                                    << "w1/none/map.png"
                                    << "w1/none/map.png: cannot write: No such file or directory";
    QTest::newRow("a folder there") << "w2"
                                    << "w2/taken.png"
                                    << "w2/taken.png: cannot write: ";
}

// The text is printed all the same; the status says the picture is missing.
void YieldPngTest::aFailedWriteNamesTheFileAndLeavesNone() {
    QFETCH(QString, folder);
    QFETCH(QString, target);
    QFETCH(QString, why);
    write("sdh.jsonl", sdh_report());
    QVERIFY(QDir(dir.path()).mkpath(folder + "/taken.png"));
    const auto r = yield({"sdh.jsonl", "--png", target});
    QCOMPARE(r.status, 1);
    QVERIFY2(QString::fromStdString(r.err).startsWith(why), r.err.c_str());
    QVERIFY(QString::fromStdString(r.out).startsWith("SDH 200 0x1 0x2 (4-bit bus): 3 boards"));
    // No file in the folder, whole or in part, such as a temporary file left behind.
    QCOMPARE(QDir(dir.filePath(folder)).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_MAIN(YieldPngTest)
#include "test_yield_png.moc"
