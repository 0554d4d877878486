// wendrel-yield --png run as a process on reports the test writes: the picture's cells read
// back, each shaded by the share of boards that passed it, for a program started without any
// display or Qt platform named; the write that fails names the file and leaves none.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "picture/yield_picture.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/yield/report_fixture.h"
#include "yield/report_reader.h"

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
    // A failed run is left out of the counts.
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

// A cell's shade, read a few pixels under its top edge: the count is drawn across its middle.
QColor shade_at(const QImage& image, const QRect& cell) {
    return image.pixelColor(cell.center().x(), cell.top() + 3);
}

bool is_green(const QColor& c) {
    return c.green() > 150 && c.red() < 120;
}
bool is_red(const QColor& c) {
    return c.red() > 150 && c.green() < 120;
}

}  // namespace

class YieldPngTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cellsAreShadedByTheBoardsThatPassed();
    void countsAndTitlesAreDrawn();
    void noUsableRunWritesNoPicture();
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
    // Qt warns about a missing runtime folder on machines without a login session.
    QVERIFY(QDir(dir.path()).mkdir("runtime"));
    QFile::setPermissions(dir.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.filePath("runtime").toUtf8());
    // Under the leak checker the program's standard error is to hold its own words only: the
    // suppressed leak of Qt's offscreen platform is still checked, just not counted there.
    if (!qEnvironmentVariableIsEmpty("LSAN_OPTIONS")) {
        qputenv("LSAN_OPTIONS", qgetenv("LSAN_OPTIONS") + ":print_suppressions=0");
    }
}

qv20test::ProcessResult YieldPngTest::yield(const QStringList& args) {
    std::vector<std::string> argv = {WENDREL_YIELD_PATH};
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
        QVERIFY2(shade.rgb() == qv20gui::MapPicture::shade(passed / 3.0).rgb(),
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
    QVERIFY2(is_red(none), qPrintable(none.name()));
    QVERIFY2(is_green(every), qPrintable(every.name()));
    for (int cell = 0; cell < 96; ++cell) {
        const int row = cell / 8, col = cell % 8;
        const QColor shade = shade_at(image, picture.cellRect({1, {0, row, col}}));
        QVERIFY2(
            shade.rgb() == qv20gui::MapPicture::shade(spi_passed(row, col) / 3.0).rgb(),
            qPrintable(QString("SPI row %1 column %2: %3").arg(row).arg(col).arg(shade.name())));
    }
    // Two boards of three are between: neither red nor green.
    const QColor two = shade_at(image, picture.cellRect({0, {6, 1, 3}}));
    QVERIFY2(!is_red(two) && !is_green(two), qPrintable(two.name()));
}

// The labels are those of the printed map, and the picture shows them: a labelled cell's middle
// is not all of its shade. Each map has its printed heading as its title.
void YieldPngTest::countsAndTitlesAreDrawn() {
    const QString report = write("sdh.jsonl", sdh_report());
    QCOMPARE(yield({"sdh.jsonl", "--png", "sdh.png"}).status, 0);
    const QImage image(dir.filePath("sdh.png"));
    const qv20gui::YieldPicture picture = picture_of(report);
    QCOMPARE(picture.title(0), QString("SDH 200 0x1 0x2: 3 boards, 3 passed runs"));
    const auto& block = picture.picture(0).blocks().at(6);
    QCOMPARE(block.heading, QString("CLK 6"));
    QCOMPARE(block.labels.at(0), QString("0/3"));
    QCOMPARE(block.labels.at(1 * 8 + 3), QString("2/3"));
    QCOMPARE(picture.picture(0).blocks().at(0).labels.at(1 * 8 + 3), QString("all"));
    QCOMPARE(picture.picture(0).blocks().at(0).count, QString("35 / 64 on every board"));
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
    QVERIFY(QString::fromStdString(r.out).startsWith("SDH 200 0x1 0x2: 3 boards"));
    // No file in the folder, whole or in part, such as a temporary file left behind.
    QCOMPARE(QDir(dir.filePath(folder)).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_MAIN(YieldPngTest)
#include "test_yield_png.moc"
