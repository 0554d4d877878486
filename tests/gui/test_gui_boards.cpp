// The windows against a virtual board: this program runs as the child of qv20-sim, each press
// goes through the real engine and libusb, and the test reads back from the board's log the
// bytes that reached the board. The cases run in order on one board: attach first (boot
// loader), then the calibrations (firmware).

#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <nlohmann/json.hpp>

#include "gui/DDR_Main.h"
#include "gui/SD_Main.h"
#include "tests/gui/window_test_support.h"

using nlohmann::json;

namespace {

// Reads the board's log as it grows; each call answers the wire transfers added since the last.
class BoardLog {
  public:
    explicit BoardLog(QString path) : path_(std::move(path)) {}

    // The whole file is read and split again on each call, and consumed_ tells where the unread
    // lines begin. A log that cannot be opened gives an empty list, the same answer as a log
    // without new transfers.
    std::vector<json> newTransfers() {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QList<QByteArray> lines = file.readAll().split('\n');
        std::vector<json> fresh;
        for (int i = consumed_; i < lines.size(); ++i) {
            // The piece after the last newline is empty and does not move consumed_. For "a\nb\n"
            // the split gives three pieces and consumed_ ends at 2, the index at which the next
            // line will appear.
            if (lines[i].isEmpty()) {
                continue;
            }
            // Counted before the kind is looked at, so lines of other kinds are not parsed again
            // on the next call.
            consumed_ = i + 1;
            json line = json::parse(lines[i].toStdString());
            const std::string kind = line.value("kind", "");
            if (kind == "control" || kind == "bulk_out" || kind == "bulk_in") {
                fresh.push_back(std::move(line));
            }
        }
        return fresh;
    }

  private:
    QString path_;
    // Index of the first line not yet read, counting lines of every kind and not just the
    // transfers.
    int consumed_ = 0;
};

// The pointer leads into the caller's vector, so that vector must outlive it. It is null when
// nothing matches.
const json* first_of(const std::vector<json>& transfers, const std::string& kind, int length) {
    for (const json& t : transfers) {
        if (t["kind"] == kind && t["length"] == length) {
            return &t;
        }
    }
    return nullptr;
}

// The media selection: vendor request 0xB0, its value the media code.
int selected_media(const std::vector<json>& transfers) {
    for (const json& t : transfers) {
        if (t["kind"] == "control" && t["request"] == 0xB0) {
            return t["value"].get<int>();
        }
    }
    // None of the media codes the cases expect (0, 1 and 2), so a run that selected no media fails
    // the comparison.
    return -1;
}

// A calibration run sends its parameters as one 24-byte block: two 8-byte numbers, then two 4-byte
// ones, each low byte first. Without such a block the word "none" shows up in the failed
// comparison, and no null pointer is read.
std::string block_hex(const std::vector<json>& transfers) {
    const json* block = first_of(transfers, "bulk_out", 24);
    return block == nullptr ? std::string("none") : (*block)["data"].get<std::string>();
}

// The name is relative, so the current directory must be set before the call. A failing QVERIFY in
// here leaves only this helper, not its caller.
void write_bytes(const QString& name, int size) {
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = char(i * 7 + 3);
    }
    file.write(bytes);
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, so moving a declaration changes
// what state the board is in for a case. The cases also share one log position: transfers a case
// leaves unread would turn up in the next one.
class GuiBoardsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void ddrWindowAttachesTheDdrCalibrationFirmware();
    void ddrCalibrationSendsLengthAndSpeed();
    void sdhRunWith8BitSendsParamD1();
    void sdhRunWithABadSettingReachesNoBoard();
    void spiRunSendsSpeed100();

  private:
    QTemporaryDir workdir;
    // Set in initTestCase. When that fails Qt Test runs none of the cases, so they use it without
    // a null check.
    BoardLog* log = nullptr;
};

void GuiBoardsTest::initTestCase() {
    const QByteArray logPath = qgetenv("QV20_GUI_SIM_LOG");
    QVERIFY2(!logPath.isEmpty(), "run under qv20-sim with QV20_GUI_SIM_LOG naming its --log");
    log = new BoardLog(QString::fromLocal8Bit(logPath));
    // Must come before the files are written, and ddr_image.bin is later typed into the window as
    // a bare name.
    QVERIFY(QDir::setCurrent(workdir.path()));
    write_bytes("enc_qv20_mirlo_init.bin", 16);
    write_bytes("mirlo_ddr.bin", 5000);
    write_bytes("ddr_image.bin", 4097);
}

void GuiBoardsTest::ddrWindowAttachesTheDdrCalibrationFirmware() {
    DDR_Main::Ui window;
    window.ui.pushButton_a->click();
    finish_jobs(window);
    const auto transfers = log->newTransfers();
    // The 8 bytes are two 4-byte numbers, low byte first: 10000000 is 16, the size of the init
    // file, and 00000328 is the address.
    const json* init = first_of(transfers, "bulk_out", 8);
    QVERIFY(init != nullptr);
    // 16 bytes to 0x28030000.
    QCOMPARE(QString::fromStdString((*init)["data"]), QString("1000000000000328"));
    const QString pane = pane_text(window.ui.textBrowser);
    QVERIFY2(pane.contains("load mirlo_ddr\n"), qPrintable(pane));
    QVERIFY2(pane.endsWith("\nSuccessfully attached 1 device(s)\n"), qPrintable(pane));
}

// The test length and speed come from the window, the image length from the file itself: 4097 is
// 0x1001, sent as 01 10 and six zero bytes.
void GuiBoardsTest::ddrCalibrationSendsLengthAndSpeed() {
    DDR_Main::Ui window;
    window.ui.lineEdit_w->setText("ddr_image.bin");
    window.ui.lineEdit_length->setText("0x100");
    window.ui.radioButton_s2->click();
    window.ui.pushButton_w->click();
    finish_jobs(window);
    const auto transfers = log->newTransfers();
    QCOMPARE(selected_media(transfers), 0);
    // start 0x2803C000, image length 4097, test length 0x100, speed code 2 (800 mbps).
    QCOMPARE(QString::fromStdString(block_hex(transfers)), QString("00c0032800000000"
                                                                   "0110000000000000"
                                                                   "00010000"
                                                                   "02000000"));
    const QString pane = pane_text(window.ui.textBrowser);
    QVERIFY2(pane.contains("100%"), qPrintable(pane));
    QVERIFY2(pane.endsWith("Test Pass\n\nSuccessfully programmed 1 device(s)\n"), qPrintable(pane));
}

// The two settings are typed with and without the 0x prefix, and both must be read as hexadecimal:
// "2a" arrives as 2a, not as a decimal number. The speed is not touched here, so c8 (200) is what
// the window starts with.
void GuiBoardsTest::sdhRunWith8BitSendsParamD1() {
    SD_Main::Ui window;
    window.ui.radioButton_sd->click();
    window.ui.radioButton_8bit->click();
    window.ui.lineEdit_dsl->setText("0x1f");
    window.ui.lineEdit_dsh->setText("2a");
    window.ui.pushButton_w->click();
    finish_jobs(window);
    const auto transfers = log->newTransfers();
    QCOMPARE(selected_media(transfers), 2);
    // PJ_DSL 0x1f, PJ_DSH 0x2a, speed 200, 8-bit bus.
    QCOMPARE(QString::fromStdString(block_hex(transfers)), QString("1f00000000000000"
                                                                   "2a00000000000000"
                                                                   "c8000000"
                                                                   "01000000"));
    const QString pane = pane_text(window.ui.textBrowser);
    QVERIFY2(pane.contains("CLK 7\n  o   o "), qPrintable(pane));
    QVERIFY2(pane.contains("CLK 0\n  o   o   o   x   o "), qPrintable(pane));
    QVERIFY2(pane.endsWith("Test Pass\n\nSuccessfully programmed 1 device(s)\n"), qPrintable(pane));
    // The bus width the run used, named at once.
    QCOMPARE(window.statusLine().jobLabel()->fullText(),
             QString("SDH calibration on 1-1, 8-bit bus"));
    QCOMPARE(window.statusLine().verdictLabel()->fullText(), QString("Test Pass"));
    // The board failed bytes 3 (CLK 0) and 100 (CLK 1, row 4, column 4).
    QVERIFY(!window.mapDock->isHidden());
    const auto& picture = window.mapView->map().picture();
    QCOMPARE(picture.blocks().at(0).count, QString("63 / 64"));
    QCOMPARE(picture.blocks().at(1).count, QString("63 / 64"));
    // The cell centres are looked up directly in the grabbed image, so the view first gets the
    // size it asks for.
    window.mapView->resize(window.mapView->sizeHint());
    const QImage shown = window.mapView->grab().toImage();
    // The first and last of the 512 cells, both failed bytes and a passing neighbour. Index 100
    // becomes block 1, row 36 / 8 = 4, column 4; index 99 is the cell to its left.
    for (int index : {0, 3, 99, 100, 511}) {
        const QColor c =
            shown.pixelColor(picture.cellRect({index / 64, index % 64 / 8, index % 8}).center());
        QVERIFY2((c.green() > c.red()) == (index != 3 && index != 100),
                 qPrintable(QString::number(index)));
    }
    QVERIFY(window.saveMap->isEnabled());
    QString error;
    const QString png = workdir.filePath("map.png");
    QVERIFY2(window.saveMapTo(png, error), qPrintable(error));
    // The picture under its title, which names the run, its settings and the board.
    const QString title = "SDH calibration 200 0x1f 2a 8BIT, 8-bit bus, board 1-1";
    QCOMPARE(window.mapTitle(), title);
    const QImage saved(png);
    QCOMPARE(saved.text("Title"), title);
    const QImage map = picture.image();
    QVERIFY(saved.height() > map.height());
    // The title takes the top of the saved file, so the map is cut from the bottom. Images of
    // different formats compare unequal, hence the conversion of both.
    QCOMPARE(saved.copy(0, saved.height() - map.height(), map.width(), map.height())
                 .convertToFormat(QImage::Format_ARGB32),
             map.convertToFormat(QImage::Format_ARGB32));
    QVERIFY(!window.saveMapTo(workdir.filePath("no/such/folder/map.png"), error));
    QVERIFY2(error.startsWith("Cannot write " + workdir.filePath("no/such/folder/map.png")),
             qPrintable(error));
}

void GuiBoardsTest::sdhRunWithABadSettingReachesNoBoard() {
    SD_Main::Ui window;
    window.ui.radioButton_sd->click();
    window.ui.lineEdit_dsl->setText("pj");
    window.ui.pushButton_w->click();
    finish_jobs(window);
    // Zero holds only because the SDH case before this one has read its own transfers.
    QCOMPARE(log->newTransfers().size(), size_t(0));
    const QString pane = pane_text(window.ui.textBrowser);
    QCOMPARE(pane, QString("PJ_DSL is not a hexadecimal number!\n"));
}

// SPI uses the same block layout as SDH, with both 8-byte numbers zero, 0x64 for speed 100 and 0
// in the last field, where the 8-bit SDH run sends 1.
void GuiBoardsTest::spiRunSendsSpeed100() {
    SD_Main::Ui window;
    window.ui.radioButton_spi->click();
    window.ui.pushButton_w->click();
    finish_jobs(window);
    const auto transfers = log->newTransfers();
    QCOMPARE(selected_media(transfers), 1);
    QCOMPARE(QString::fromStdString(block_hex(transfers)), QString("0000000000000000"
                                                                   "0000000000000000"
                                                                   "64000000"
                                                                   "00000000"));
    QVERIFY(pane_text(window.ui.textBrowser).endsWith("Successfully programmed 1 device(s)\n"));
}

QTEST_MAIN(GuiBoardsTest)
#include "test_gui_boards.moc"
