// The calibration windows' frame: their size on the screen they open on, the board chooser as
// boards come and go, which boards a press serves, the status line's verdict and bar, and the
// keyboard. The engine operations are recorded, not run; the bus is a list the test changes.

#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "gui/DDR_Main.h"
#include "gui/SD_Main.h"
#include "gui/board_chooser.h"
#include "gui/station_view.h"
#include "tests/gui/recording_operations.h"
#include "tests/gui/window_test_support.h"

// Builds a calibration window whose engine calls go to a log and whose board list comes from a
// vector, then presses its controls and compares the log, the text pane and the status line. The
// log and the vector belong to the test object and outlive a single test, so tests take the number
// of calls before a press and compare with that, and those that depend on the boards set the
// vector themselves. A press that starts a job is followed by finish_jobs() before its result is
// read. The size rule and the board chooser are also tested alone, without a window.
Q_DECLARE_METATYPE(qv20gui::BoardChooser::Kind)

namespace {

using Kind = qv20gui::BoardChooser::Kind;

QStringList items(const QComboBox& box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) {
        texts << box.itemText(i);
    }
    return texts;
}

// Picks an item the way a user does, from the keyboard, so that it counts as a choice.
void pick(QComboBox& box, const QString& text) {
    const int target = box.findText(text);
    // QVERIFY returns from this helper, not from the test that called it. It also keeps a missing
    // text, index -1, away from the loop below, which could never reach it.
    QVERIFY(target >= 0);
    // One key press moves one item: from "Choose a board" at index 0 to "1-2" at index 2 takes two
    // presses of Down.
    while (box.currentIndex() != target) {
        QTest::keyClick(&box, box.currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }
}

}  // namespace

class WindowFrameTest : public QObject {
    Q_OBJECT
  private slots:
    void fittedSize_data();
    void fittedSize();
    void windowsFitTheScreen_data();
    void windowsFitTheScreen();
    void chooserFollowsTheBus();
    void severalBoardsAndNoChoiceAsks();
    void aBoardThatLeftIsNotServed();
    void aChoiceGoesToTheStation();
    void longVerdictIsElided();
    void namesInTheStatusLineAreShownEscaped();
    void barOnlyWithAMeter();
    void enterPressesTheFocusedButton();
    void lengthTooLargeIsNamed_data();
    void lengthTooLargeIsNamed();

  private:
    std::unique_ptr<qv20gui::CalibrationWindow> window(const QString& kind);

    CallLog log;
    std::vector<std::string> bus;
};

// Any kind but "ddr" gives the SDH/SPI window. Callers that need the DDR window's own controls
// cast the result back, which is valid just for a window made with "ddr".
std::unique_ptr<qv20gui::CalibrationWindow> WindowFrameTest::window(const QString& kind) {
    qv20gui::WindowOperations ops = recording_operations(log);
    // The list is read afresh at each call, so a test changes the bus by assigning to the member.
    // The lambda holds this, so a window must not outlive the test object.
    ops.boards = [this] { return bus; };
    if (kind == "ddr") {
        return std::make_unique<DDR_Main::Ui>(ops);
    }
    return std::make_unique<SD_Main::Ui>(ops);
}

void WindowFrameTest::fittedSize_data() {
    QTest::addColumn<QSize>("room");
    QTest::addColumn<QSize>("fitted");
    // The window was laid out at 600 x 836; its controls need 480 x 520.
    QTest::newRow("large screen: the layout's size") << QSize(2560, 1500) << QSize(600, 836);
    QTest::newRow("1366 x 768 laptop") << QSize(1366, 706) << QSize(600, 706);
    QTest::newRow("2560 x 1600 at 2x") << QSize(1280, 740) << QSize(600, 740);
    // Width and height are fitted separately: the layout's size is cut to the room, but not below
    // what the controls need. Here the width is cut from 600 to 560 and the height from 836 to
    // 700.
    QTest::newRow("narrower than the layout") << QSize(560, 700) << QSize(560, 700);
    // The controls' need wins over the room, so the result, 480 x 520, is larger than the 400 x
    // 300 there is.
    QTest::newRow("smaller than the controls") << QSize(400, 300) << QSize(480, 520);
}

void WindowFrameTest::fittedSize() {
    QFETCH(QSize, room);
    QFETCH(QSize, fitted);
    QCOMPARE(qv20gui::fitted_size(QSize(600, 836), QSize(480, 520), room), fitted);
}

void WindowFrameTest::windowsFitTheScreen_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("DDR window") << "ddr";
    QTest::newRow("SDH/SPI window") << "sd";
}

// The offscreen screen (800 x 600) is smaller than a 1366 x 768 laptop's and than a 2560 x 1600
// screen at 2x (1280 x 800): the whole window with its status line is on it.
void WindowFrameTest::windowsFitTheScreen() {
    // Under wine, with wine's Tahoma, the DDR window's controls alone need about 766 pixels of
    // height, more than the 800 x 600 test screen has.
    if (qEnvironmentVariableIsSet("QV20_UNDER_WINE")) {
        QSKIP("wine's fonts need more height than the test screen; runs on Linux");
    }
    QFETCH(QString, kind);
    auto shown = window(kind);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    const QRect room = shown->screen()->availableGeometry();
    QVERIFY2(room.height() < 768, "the test screen must be smaller than the laptop's");
    QVERIFY2(room.contains(shown->frameGeometry()),
             qPrintable(QString("%1x%2 at %3,%4 off a screen of %5x%6")
                            .arg(shown->frameGeometry().width())
                            .arg(shown->frameGeometry().height())
                            .arg(shown->x())
                            .arg(shown->y())
                            .arg(room.width())
                            .arg(room.height())));
    QVERIFY(shown->minimumHeight() <= room.height());
    for (QWidget* part : QList<QWidget*>{shown->statusBar(), shown->statusLine().stopButton(),
                                         shown->statusLine().verdictLabel()}) {
        QVERIFY(part->isVisible());
        const QRect where(part->mapTo(shown.get(), QPoint(0, 0)), part->size());
        QVERIFY2(shown->rect().contains(where), qPrintable(part->objectName()));
    }
    // The pane gives way first: its own least height is a few lines.
    QVERIFY(shown->findChild<QTextBrowser*>("textBrowser")->minimumHeight() < 120);
}

void WindowFrameTest::chooserFollowsTheBus() {
    qv20gui::BoardChooser chooser([this] { return bus; });
    bus = {};
    chooser.refresh();
    QCOMPARE(items(chooser), QStringList{"No board"});
    QCOMPARE(chooser.choice().kind, Kind::First);
    bus = {"1-1"};
    chooser.refresh();
    QCOMPARE(items(chooser), QStringList({"1-1", "All boards"}));
    QCOMPARE(chooser.choice().kind, Kind::Path);
    QCOMPARE(chooser.choice().path, QString("1-1"));
    // A second board comes: the one that was there for want of others is no choice.
    bus = {"1-1", "1-2"};
    chooser.refresh();
    QCOMPARE(items(chooser), QStringList({"Choose a board", "1-1", "1-2", "All boards"}));
    QCOMPARE(chooser.choice().kind, Kind::None);
    pick(chooser, "1-2");
    QCOMPARE(chooser.choice().path, QString("1-2"));
    bus = {"1-1", "1-2", "1-3"};
    chooser.refresh();
    QCOMPARE(chooser.choice().path, QString("1-2"));
    // The chosen board goes: it stays chosen, in its place, and never becomes another board.
    bus = {"1-1", "1-3"};
    chooser.refresh();
    QCOMPARE(items(chooser),
             QStringList({"Choose a board", "1-1", "1-2 (not on the bus)", "1-3", "All boards"}));
    QCOMPARE(chooser.currentText(), QString("1-2 (not on the bus)"));
    QCOMPARE(chooser.choice().kind, Kind::Gone);
    QCOMPARE(chooser.choice().path, QString("1-2"));
    bus = {"1-3"};
    chooser.refresh();
    QCOMPARE(items(chooser), QStringList({"1-2 (not on the bus)", "1-3", "All boards"}));
    QCOMPARE(chooser.choice().kind, Kind::Gone);
    bus = {};
    chooser.refresh();
    QCOMPARE(chooser.choice().kind, Kind::Gone);
    // It comes back: chosen as before.
    bus = {"1-1", "1-2", "1-3"};
    chooser.refresh();
    QCOMPARE(items(chooser), QStringList({"Choose a board", "1-1", "1-2", "1-3", "All boards"}));
    QCOMPARE(chooser.choice().kind, Kind::Path);
    QCOMPARE(chooser.choice().path, QString("1-2"));
    // Another choice lets the absent board go from the list.
    bus = {"1-1", "1-3"};
    chooser.refresh();
    pick(chooser, "1-3");
    chooser.refresh();
    QCOMPARE(items(chooser), QStringList({"Choose a board", "1-1", "1-3", "All boards"}));
    QCOMPARE(chooser.choice().path, QString("1-3"));
    pick(chooser, "All boards");
    bus = {"1-3", "1-4"};
    chooser.refresh();
    QCOMPARE(chooser.choice().kind, Kind::All);
    // A bus that cannot be listed counts as empty.
    qv20gui::BoardChooser broken(
        []() -> std::vector<std::string> { throw std::runtime_error("x"); });
    broken.refresh();
    QCOMPARE(broken.choice().kind, Kind::First);
}

void WindowFrameTest::severalBoardsAndNoChoiceAsks() {
    bus = {"1-1", "1-2"};
    auto sd = window("sd");
    sd->show();
    const int before = log.calls().size();
    sd->findChild<QPushButton*>("pushButton_w")->click();
    // The press is refused before a job starts, so there is nothing to finish here.
    QVERIFY(!sd->busy());
    QCOMPARE(log.calls().size(), before);
    QCOMPARE(pane_text(sd->findChild<QTextBrowser*>("textBrowser")),
             QString("2 boards are on the bus: choose one, or All boards, in Board\n"));
    // A widget has the focus only in an active window, and the platform may not have activated
    // this one, so that case is accepted.
    QVERIFY(sd->boardChooser()->hasFocus() || !sd->isActiveWindow());
}

// Start with a chosen board that has left the bus says so and serves no board, not even the
// one left in its place.
void WindowFrameTest::aBoardThatLeftIsNotServed() {
    bus = {"1-1", "1-2"};
    auto sd = window("sd");
    sd->show();
    pick(*sd->boardChooser(), "1-2");
    bus = {"1-1"};
    sd->boardChooser()->refresh();
    QCOMPARE(sd->boardChooser()->currentText(), QString("1-2 (not on the bus)"));
    const int before = log.calls().size();
    sd->findChild<QPushButton*>("pushButton_w")->click();
    QVERIFY(!sd->busy());
    QCOMPARE(log.calls().size(), before);
    QCOMPARE(
        pane_text(sd->findChild<QTextBrowser*>("textBrowser")),
        QString("Board 1-2 is not on the bus: plug it in again, or choose another in Board\n"));
    bus = {"1-1", "1-2"};
    sd->findChild<QPushButton*>("pushButton_w")->click();
    finish_jobs(*sd);
    QCOMPARE(log.boards().last(), QString("at 1-2"));
}

// A path serves that board alone; All boards serves each with its lines labelled, in the
// station view. A conversion takes no board and asks nothing.
void WindowFrameTest::aChoiceGoesToTheStation() {
    bus = {"1-1", "1-2"};
    auto sd = window("sd");
    sd->show();
    pick(*sd->boardChooser(), "1-2");
    sd->findChild<QPushButton*>("pushButton_w")->click();
    finish_jobs(*sd);
    QCOMPARE(log.boards().last(), QString("at 1-2"));
    QVERIFY(!sd->stationView()->isVisibleTo(sd.get()));
    pick(*sd->boardChooser(), "All boards");
    sd->findChild<QPushButton*>("pushButton_w")->click();
    // The job's name is read before finish_jobs(), while the job is still under way.
    QCOMPARE(sd->statusLine().jobLabel()->fullText(), QString("SPI calibration on all boards"));
    finish_jobs(*sd);
    QCOMPARE(log.boards().last(), QString("all, labelled"));
    QVERIFY(sd->stationView()->isVisibleTo(sd.get()));

    bus = {"1-1", "1-2"};
    auto ddr = window("ddr");
    ddr->show();
    auto* ddrWindow = static_cast<DDR_Main::Ui*>(ddr.get());
    ddrWindow->ui.lineEdit_c->setText("ddr_init.txt");
    // Two boards are on the bus and none was chosen in this new window: a press that needed a
    // board would be refused, as in severalBoardsAndNoChoiceAsks().
    ddrWindow->ui.pushButton_c->click();
    finish_jobs(*ddr);
    QVERIFY(log.calls().last().startsWith("txt_convert"));
}

void WindowFrameTest::longVerdictIsElided() {
    auto shown = window("ddr");
    // A fixed width makes sure that the long verdict cannot fit.
    shown->resize(600, 500);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    const qv20gui::StatusLine& status = shown->statusLine();
    const QRect stopBefore = status.stopButton()->geometry();
    const QString verdict =
        "Error: bulk read on endpoint 0x81 of board 1-1.4 failed: "
        "LIBUSB_ERROR_TIMEOUT (no answer within 1000 ms), then more words";
    // The verdict is handed to the status line directly, with no job run, so the test decides its
    // text.
    const_cast<qv20gui::StatusLine&>(status).jobEnded({verdict, qv20gui::Verdict::Tone::Bad});
    QApplication::processEvents();
    qv20gui::ElidedLabel* label = status.verdictLabel();
    QCOMPARE(label->fullText(), verdict);
    // 0x2026 is the ellipsis character. The label shows the shortened text, while fullText() and
    // the tooltip keep the whole verdict.
    QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
    QCOMPARE(label->toolTip(), verdict);
    // A long verdict must not push the stop button aside or out of the status bar.
    QCOMPARE(status.stopButton()->geometry(), stopBefore);
    QVERIFY(shown->statusBar()->rect().contains(status.stopButton()->geometry()));
    const_cast<qv20gui::StatusLine&>(status).jobEnded({"Test Pass", qv20gui::Verdict::Tone::Good});
    QCOMPARE(label->text(), QString("Test Pass"));
    // A verdict that fits needs no tooltip, and the one from the long verdict must not linger.
    QVERIFY(label->toolTip().isEmpty());
}

// A board's path and an error's text come from outside: shown escaped, never obeyed (a line
// end, an escape sequence, a right-to-left override).
void WindowFrameTest::namesInTheStatusLineAreShownEscaped() {
    auto shown = window("ddr");
    auto& status = const_cast<qv20gui::StatusLine&>(shown->statusLine());
    status.jobStarted("DDR calibration");
    status.boardKnown(QString::fromUtf8("1-1\x1b[2J"));
    QCOMPARE(status.jobLabel()->fullText(), QString("DDR calibration on 1-1\\x1B[2J"));
    status.jobEnded({QString::fromUtf8("Error: cannot open 'x\x1b]0;T\a\ny\xe2\x80\xae.jsonl'"),
                     qv20gui::Verdict::Tone::Bad});
    QCOMPARE(status.verdictLabel()->fullText(),
             QString("Error: cannot open 'x\\x1B]0;T\\x07\\x0Ay\\xE2\\x80\\xAE.jsonl'"));
}

// A conversion or an attach has no meter: the bar stays hidden rather than at 0%. The bar
// follows the progress the engine tells of the board, not the pane's text.
void WindowFrameTest::barOnlyWithAMeter() {
    bus = {"1-1"};
    auto shown = window("ddr");
    shown->show();
    auto* ddr = static_cast<DDR_Main::Ui*>(shown.get());
    ddr->ui.pushButton_a->click();
    finish_jobs(*shown);
    QVERIFY(!shown->statusLine().progressBar()->isVisible());
    ddr->ui.lineEdit_w->setText("ddr_image.bin");
    ddr->ui.lineEdit_length->setText("100");
    ddr->ui.pushButton_w->click();
    finish_jobs(*shown);
    QVERIFY(shown->statusLine().progressBar()->isVisible());
    QCOMPARE(shown->statusLine().progressBar()->value(), 40);
    // A meter's text in the pane moves the pane's meter, not the bar.
    deliver(*shown, {"\r 70%|#######   |"});
    QCOMPARE(shown->statusLine().progressBar()->value(), 40);
}

void WindowFrameTest::enterPressesTheFocusedButton() {
    bus = {"1-1"};
    auto shown = window("ddr");
    shown->show();
    auto* ddr = static_cast<DDR_Main::Ui*>(shown.get());
    const int before = log.calls().size();
    // Qt's push buttons outside a dialog answer the space bar by default, not Enter, so this
    // relies on the window's own handling. Exactly one more call shows that one key press is not
    // taken as two clicks.
    QTest::keyClick(ddr->ui.pushButton_a, Qt::Key_Return);
    finish_jobs(*shown);
    QCOMPARE(log.calls().size(), before + 1);
    QVERIFY(log.calls().last().startsWith("attach 'enc_qv20_mirlo_init.bin'"));
    // Key_Enter is the keypad's key and Key_Return the main one; both must work.
    QTest::keyClick(ddr->ui.radioButton_s2, Qt::Key_Enter);
    QVERIFY(ddr->ui.radioButton_s2->isChecked());
    QTest::keyClick(ddr->ui.radioButton_s3, Qt::Key_Return);
    QVERIFY(ddr->ui.radioButton_s3->isChecked() && !ddr->ui.radioButton_s2->isChecked());
}

void WindowFrameTest::lengthTooLargeIsNamed_data() {
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("said");
    QTest::newRow("33 bits") << "0x100000000"
                             << "length too large: at most 0xFFFFFFFF";
    QTest::newRow("many digits") << "123456789abcdef0123"
                                 << "length too large: at most 0xFFFFFFFF";
    QTest::newRow("empty") << ""
                           << "length missing!";
    QTest::newRow("not a number") << "0xZZ"
                                  << "length is not a hexadecimal number";
}

void WindowFrameTest::lengthTooLargeIsNamed() {
    QFETCH(QString, length);
    QFETCH(QString, said);
    bus = {"1-1"};
    auto shown = window("ddr");
    auto* ddr = static_cast<DDR_Main::Ui*>(shown.get());
    ddr->ui.lineEdit_w->setText("ddr_image.bin");
    ddr->ui.lineEdit_length->setText(length);
    const int before = log.calls().size();
    ddr->ui.pushButton_w->click();
    QCOMPARE(pane_text(ddr->ui.textBrowser), said + "\n");
    // The length is checked before any operation is called, so the log has not grown.
    QCOMPARE(log.calls().size(), before);
}

QTEST_MAIN(WindowFrameTest)
#include "test_window_frame.moc"
