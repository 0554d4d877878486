// The windows' busy state against a virtual board: what the status line shows during and after
// a run, the watermark of the run after a failed one, Stop, and closing during a run. This
// program runs as the child of qv20-sim, one case per board (a stopped board is still in the
// middle of its run), with the board already running its firmware:
//   gui_runs.json: a meter that fails at 60%, so every run ends below 100;
//   gui_stop.json: a meter that passes after about 2 s, long enough to stop it.

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "base/exit_request.h"
#include "engine/board_link.h"
#include "gui/DDR_Main.h"
#include "gui/SD_Main.h"
#include "tests/gui/window_test_support.h"
#include "usblink/xusbcom.h"

namespace {

constexpr int RUN_MS = 20000;

QString pane_of(qv20gui::CalibrationWindow& window) {
    return window.findChild<QTextBrowser*>("textBrowser")->toPlainText();
}

bool pane_has(qv20gui::CalibrationWindow& window, const char* text) {
    return pane_of(window).contains(text);
}

// The question the window asks during a run, once it is open; it does not hold up the run.
QMessageBox* wait_for_question(qv20gui::CalibrationWindow& window) {
    if (!QTest::qWaitFor([&] { return window.question() != nullptr; }, 5000)) {
        return nullptr;
    }
    return window.question();
}

}  // namespace

class GuiRunsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    // gui_runs.json
    void buttonsAreDisabledDuringARun();
    void watermarkIsResetForTheNextRun_data();
    void watermarkIsResetForTheNextRun();
    // gui_stop.json
    void stopReleasesTheBoard();
    void closingDuringARunAsksFirst();
    void questionStaysWhenTheRunEndsFirst();
    void escapeAsksBeforeStopping();

  private:
    std::unique_ptr<qv20gui::CalibrationWindow> openWindow(const QString& kind);
    void startRun(qv20gui::CalibrationWindow& window, const QString& kind);

    QTemporaryDir workdir;
};

void GuiRunsTest::initTestCase() {
    QVERIFY(QDir::setCurrent(workdir.path()));
    QFile image("ddr_image.bin");
    QVERIFY(image.open(QIODevice::WriteOnly));
    image.write(QByteArray(300, '\x5a'));
}

std::unique_ptr<qv20gui::CalibrationWindow> GuiRunsTest::openWindow(const QString& kind) {
    std::unique_ptr<qv20gui::CalibrationWindow> window;
    if (kind == "ddr") {
        auto ddr = std::make_unique<DDR_Main::Ui>();
        ddr->ui.lineEdit_w->setText("ddr_image.bin");
        ddr->ui.lineEdit_length->setText("0x100");
        window = std::move(ddr);
    } else {
        auto sd = std::make_unique<SD_Main::Ui>();
        sd->ui.radioButton_spi->click();
        window = std::move(sd);
    }
    window->show();
    return window;
}

void GuiRunsTest::startRun(qv20gui::CalibrationWindow& window, const QString& /*kind*/) {
    window.findChild<QPushButton*>("pushButton_w")->click();
    QVERIFY(window.busy());
}

void GuiRunsTest::buttonsAreDisabledDuringARun() {
    SD_Main::Ui window;
    window.show();
    window.ui.radioButton_spi->click();
    window.ui.pushButton_w->click();
    const auto& status = window.statusLine();
    QVERIFY(QTest::qWaitFor([&] { return status.progressBar()->value() >= 20; }, RUN_MS));
    QCOMPARE(status.jobLabel()->fullText(), QString("SPI calibration on 1-1"));
    QVERIFY(!window.ui.pushButton_w->isEnabled() && !window.ui.pushButton_a->isEnabled());
    QVERIFY(status.stopButton()->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return !window.busy(); }, RUN_MS));
    QCOMPARE(status.verdictLabel()->fullText(), QString("Test Fail"));
    QVERIFY(status.verdictLabel()->styleSheet().contains("#cf222e"));
    QCOMPARE(status.progressBar()->value(), 60);
    QVERIFY(window.ui.pushButton_w->isEnabled() && window.ui.pushButton_a->isEnabled());
    QVERIFY(!status.stopButton()->isEnabled());
}

void GuiRunsTest::watermarkIsResetForTheNextRun_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("DDR window") << "ddr";
    QTest::newRow("SDH/SPI window") << "sd";
}

// The failed run leaves the watermark at 60; the next run still shows its meter from 0.
void GuiRunsTest::watermarkIsResetForTheNextRun() {
    QFETCH(QString, kind);
    auto window = openWindow(kind);
    for (int run = 0; run < 2; ++run) {
        startRun(*window, kind);
        QCOMPARE(window->watermark(), 0);
        QVERIFY(QTest::qWaitFor([&] { return !window->busy(); }, RUN_MS));
        QCOMPARE(window->watermark(), 60);
        const QString pane = pane_of(*window);
        // The meter's redraws fold into one line, its last: from 0 to 60 again.
        QVERIFY2(pane.startsWith("\n 60%|######    |\nTest Fail\n"), qPrintable(pane));
        QCOMPARE(pane.count('%'), 1);
    }
}

// Stopped during its meter, the run ends at its next transfer and lets the board go: a new
// enumeration can configure it, which the link refuses while the board is still claimed.
void GuiRunsTest::stopReleasesTheBoard() {
    auto window = openWindow("ddr");
    startRun(*window, "ddr");
    QVERIFY(QTest::qWaitFor([&] { return pane_has(*window, " 20%|"); }, RUN_MS));
    window->statusLine().stopButton()->click();
    QVERIFY(QTest::qWaitFor([&] { return !window->busy(); }, RUN_MS));
    // The firmware goes on with its run: the status line and the pane say so.
    const QString hint = "the board goes on with its run until it is powered up and attached again";
    QCOMPARE(window->statusLine().verdictLabel()->fullText(), "Stopped: " + hint);
    const QString pane = pane_of(*window);
    QVERIFY2(pane.endsWith(" |\nStopped: " + hint + "\n"), qPrintable(pane));
    QVERIFY(!pane.contains("SystemExit"));
    QVERIFY(!pane.contains("100%") && !pane.contains("Test "));
    QVERIFY(window->findChild<QPushButton*>("pushButton_w")->isEnabled());
    try {
        qv20::XUsbComList boards(qv20::board_wire());
        QCOMPARE(boards.get_dev().size(), std::size_t(1));
    } catch (const qv20::ExitRequest& e) {
        QFAIL(e.what());
    }
}

// No keeps the window and its run; Yes stops the run and closes once it has ended.
void GuiRunsTest::closingDuringARunAsksFirst() {
    auto window = openWindow("sd");
    startRun(*window, "sd");
    QVERIFY(QTest::qWaitFor([&] { return pane_has(*window, " 10%|"); }, RUN_MS));
    window->close();
    QMessageBox* box = wait_for_question(*window);
    QVERIFY(box != nullptr);
    QCOMPARE(box->text(), QString("A calibration is running on 1-1. Stop it and close?"));
    box->button(QMessageBox::No)->click();
    QVERIFY(window->isVisible() && window->busy());
    QVERIFY(QTest::qWaitFor([&] { return pane_has(*window, "30%|"); }, RUN_MS));
    window->close();
    box = wait_for_question(*window);
    QVERIFY(box != nullptr);
    box->button(QMessageBox::Yes)->click();
    QVERIFY(QTest::qWaitFor([&] { return !window->isVisible(); }, RUN_MS));
    QVERIFY(!window->busy());
    QVERIFY(!pane_has(*window, "SystemExit"));
    QVERIFY(!pane_has(*window, "Test Pass"));
}

namespace {

// Where a user's keys go: the question while it is open, else the window's focus.
QWidget* typed_into(QWidget& window) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr ? modal : window.focusWidget();
}

}  // namespace

// The run ends while the question is open: the question stays until it is answered, now
// saying that the run has ended, with OK alone; a "y" or an Alt+Y typed meanwhile goes to the
// question and never into the Length field. The next close needs no question.
void GuiRunsTest::questionStaysWhenTheRunEndsFirst() {
    auto window = openWindow("ddr");
    auto* length = static_cast<DDR_Main::Ui*>(window.get())->ui.lineEdit_length;
    length->setFocus();
    startRun(*window, "ddr");
    QVERIFY(QTest::qWaitFor([&] { return pane_has(*window, " 10%|"); }, RUN_MS));
    window->close();
    QPointer<QMessageBox> box = wait_for_question(*window);
    QVERIFY(box != nullptr);
    QVERIFY(QTest::qWaitFor([&] { return !window->busy(); }, RUN_MS));
    QCoreApplication::processEvents();
    QVERIFY(!box.isNull() && box->isVisible());
    QCOMPARE(window->question(), box.data());
    QCOMPARE(box->text(), QString("The run has ended."));
    QCOMPARE(box->buttons().size(), 1);
    QVERIFY(box->button(QMessageBox::Ok) != nullptr);
    QTest::keyClick(typed_into(*window), Qt::Key_Y, Qt::AltModifier);
    QTest::keyClick(typed_into(*window), Qt::Key_Y);
    QCoreApplication::processEvents();
    QCOMPARE(length->text(), QString("0x100"));
    QVERIFY(!box.isNull() && box->isVisible());
    box->button(QMessageBox::Ok)->click();
    QVERIFY(QTest::qWaitFor([&] { return box.isNull() || !box->isVisible(); }, 5000));
    QVERIFY(window->question() == nullptr);
    QVERIFY(window->isVisible());
    QCOMPARE(window->statusLine().verdictLabel()->fullText(), QString("Test Pass"));
    window->close();
    QVERIFY(!window->isVisible());
}

// Escape during a run asks before it stops it; No goes on, Yes stops and keeps the window.
// Escape while nothing runs asks nothing.
void GuiRunsTest::escapeAsksBeforeStopping() {
    auto window = openWindow("ddr");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(window->question() == nullptr);
    startRun(*window, "ddr");
    QVERIFY(QTest::qWaitFor([&] { return pane_has(*window, " 10%|"); }, RUN_MS));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QMessageBox* box = wait_for_question(*window);
    QVERIFY(box != nullptr);
    QCOMPARE(box->text(), QString("A calibration is running on 1-1. Stop it?"));
    box->button(QMessageBox::No)->click();
    QVERIFY(window->busy());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    box = wait_for_question(*window);
    QVERIFY(box != nullptr);
    box->button(QMessageBox::Yes)->click();
    QVERIFY(QTest::qWaitFor([&] { return !window->busy(); }, RUN_MS));
    QVERIFY(window->isVisible());
    QVERIFY(window->statusLine().verdictLabel()->fullText().startsWith("Stopped: "));
}

QTEST_MAIN(GuiRunsTest)
#include "test_gui_runs.moc"
