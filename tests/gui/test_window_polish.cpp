// The calibration windows as a user of a well-kept Qt tool expects them: a window that cannot be
// shrunk below what its controls need, tiles shown or not; a tooltip on every control; File ›
// Quit and Help › About; rows of choices that stay together in a wide window; save dialogs with
// a title and a name that does not repeat. The engine operations are recorded, not run; the bus
// is a list the test sets.

#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "engine/constants.h"
#include "gui/DDR_Main.h"
#include "gui/SD_Main.h"
#include "gui/app_menus.h"
#include "gui/board_chooser.h"
#include "gui/launcher.h"
#include "gui/pane_fold.h"
#include "gui/save_file.h"
#include "gui/station_view.h"
#include "tests/gui/recording_operations.h"
#include "tests/gui/window_test_support.h"

namespace {

// An SPI run on eight boards, the third failing, told to the station as the engine tells it.
void eight_board_run(int /*media*/, const std::string& /*speed*/, int /*option*/,
                     const qv20::Station& station) {
    for (int i = 1; i <= 8; ++i) {
        const std::string board = "1-" + std::to_string(i);
        station.board_started(board);
        qv20::BoardResult result;
        result.board = board;
        result.operation = "SPI";
        result.outcome = i == 3 ? qv20::BoardOutcome::fail : qv20::BoardOutcome::pass;
        result.verdict = true;
        result.message = i == 3 ? "Test Fail" : "";
        station.board_ended(result);
    }
}

// The controls of `window` (not the tiles) that are narrower or lower than they need.
QStringList squeezed_controls(QMainWindow& window, const QWidget* tiles) {
    QStringList squeezed;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        const bool kind = qobject_cast<QAbstractButton*>(control) != nullptr ||
                          qobject_cast<QLineEdit*>(control) != nullptr ||
                          qobject_cast<QComboBox*>(control) != nullptr ||
                          qobject_cast<QGroupBox*>(control) != nullptr;
        if (!kind || !control->isVisibleTo(&window) || tiles->isAncestorOf(control)) {
            continue;
        }
        const QSize need = control->minimumSizeHint().expandedTo(control->minimumSize());
        if (control->width() < need.width() || control->height() < need.height()) {
            squeezed << QString("%1 %2x%3 < %4x%5")
                            .arg(control->objectName())
                            .arg(control->width())
                            .arg(control->height())
                            .arg(need.width())
                            .arg(need.height());
        }
    }
    return squeezed;
}

QStringList texts_of(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts << action->text().remove('&');
    }
    return texts;
}

}  // namespace

class WindowPolishTest : public QObject {
    Q_OBJECT
  private slots:
    void leastSizeKeepsEveryControlUsable_data();
    void leastSizeKeepsEveryControlUsable();
    void everyControlHasATooltip();
    void fileQuitAndHelpAbout();
    void mnemonicsAreUnique();
    void choicesStayTogetherInAWideWindow_data();
    void choicesStayTogetherInAWideWindow();
    void datedNames_data();
    void datedNames();
    void saveLogOffersADatedName();
    void paneFolds_data();
    void paneFolds();
    void aRunShowsItsMeterOnce();
    void sdhMapFitsALowScreen();

  private:
    std::unique_ptr<qv20gui::CalibrationWindow> window(const QString& kind);

    CallLog log;
    std::vector<std::string> bus{"1-1", "1-2", "1-3", "1-4", "1-5", "1-6", "1-7", "1-8"};
};

std::unique_ptr<qv20gui::CalibrationWindow> WindowPolishTest::window(const QString& kind) {
    qv20gui::WindowOperations ops = recording_operations(log);
    ops.boards = [this] { return bus; };
    ops.spi_test = eight_board_run;
    ops.ddr_test = [](int, uint64_t, const std::string&, const std::string&, int option,
                      const qv20::Station& station) { eight_board_run(0, "", option, station); };
    if (kind == "ddr") {
        return std::make_unique<DDR_Main::Ui>(ops);
    }
    return std::make_unique<SD_Main::Ui>(ops);
}

void WindowPolishTest::leastSizeKeepsEveryControlUsable_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("DDR window") << "ddr";
    QTest::newRow("SDH/SPI window") << "sd";
}

// After a run on eight boards the tiles are shown; the window shrunk as far as it goes still
// gives every control what it needs, before the run and after it.
void WindowPolishTest::leastSizeKeepsEveryControlUsable() {
    // Under wine, with wine's Tahoma and its theme's tall buttons, the windows' controls need
    // more height than the 800 x 600 test screen or a laptop's screen has.
    if (qEnvironmentVariableIsSet("QV20_UNDER_WINE")) {
        QSKIP("wine's fonts and buttons need more height than the screen; runs on Linux");
    }
    QFETCH(QString, kind);
    auto shown = window(kind);
    if (kind == "ddr") {
        auto* ddr = static_cast<DDR_Main::Ui*>(shown.get());
        ddr->ui.lineEdit_w->setText("ddr_image.bin");
        ddr->ui.lineEdit_length->setText("100");
    }
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            const int all = shown->boardChooser()->findText(qv20gui::ALL_BOARDS);
            shown->boardChooser()->setCurrentIndex(all);
            shown->findChild<QPushButton*>("pushButton_w")->click();
            finish_jobs(*shown);
            QCOMPARE(shown->stationView()->tiles().size(), 8);
            QVERIFY(shown->stationView()->isVisible());
        }
        shown->resize(1, 1);
        // A narrower view lays its tiles out in more rows, and the window then grows to them:
        // it settles within a few turns of the event loop.
        QTRY_VERIFY(shown->width() >= shown->minimumSizeHint().width() &&
                    shown->height() >= shown->minimumSizeHint().height() &&
                    squeezed_controls(*shown, shown->stationView()).isEmpty());
        const QStringList squeezed = squeezed_controls(*shown, shown->stationView());
        QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(", ")));
        auto* pane = shown->findChild<QTextBrowser*>("textBrowser");
        QVERIFY(pane->height() >= pane->minimumHeight());
    }
}

void WindowPolishTest::everyControlHasATooltip() {
    launcher::Ui launcher;
    auto ddr = window("ddr");
    auto sd = window("sd");
    QStringList bare;
    for (QMainWindow* shown : QList<QMainWindow*>{&launcher, ddr.get(), sd.get()}) {
        shown->show();
        for (QWidget* control : shown->findChildren<QWidget*>()) {
            const bool kind = qobject_cast<QAbstractButton*>(control) != nullptr ||
                              qobject_cast<QLineEdit*>(control) != nullptr ||
                              qobject_cast<QComboBox*>(control) != nullptr;
            // The combo box's own line edit and the menu bar's extension button are Qt's.
            if (kind && control->isVisibleTo(shown) && control->toolTip().isEmpty() &&
                !control->objectName().startsWith("qt_")) {
                bare << shown->windowTitle() + ": " + control->objectName();
            }
        }
    }
    QVERIFY2(bare.isEmpty(), qPrintable(bare.join(", ")));
}

// Quit ends the File menu, after every save, and closes the window; Help tells the version, the
// owner and the libraries' licences.
void WindowPolishTest::fileQuitAndHelpAbout() {
    for (const QString& kind : {QString("ddr"), QString("sd")}) {
        auto shown = window(kind);
        shown->show();
        auto* file = shown->findChild<QMenu*>("menu_file");
        QVERIFY(file != nullptr);
        QCOMPARE(texts_of(file).last(), QString("Quit"));
        auto* help = shown->findChild<QMenu*>("menu_help");
        QVERIFY(help != nullptr);
        QCOMPARE(shown->menuBar()->actions().last(), help->menuAction());
        QCOMPARE(texts_of(help), QStringList({"About QV20 Calibration Tool", "About Qt"}));
        file->actions().last()->trigger();
        QVERIFY(!shown->isVisible());
    }
    const QString about = qv20gui::about_text();
    for (const QString& part : {QString(qv20::VERSION), QString(qv20::OWNERSHIP),
                                QString("Qt %1, GNU LGPL").arg(qVersion()),
                                QString("libusb-1.0, GNU LGPL"), QString("MIT")}) {
        QVERIFY2(about.contains(part), qPrintable(part));
    }
}

// Each Alt key of a window presses one thing: its buttons, its labels' buddies, its menus.
void WindowPolishTest::mnemonicsAreUnique() {
    for (const QString& kind : {QString("ddr"), QString("sd")}) {
        auto shown = window(kind);
        shown->show();
        QStringList texts;
        for (QAbstractButton* button : shown->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(shown.get())) {
                texts << button->text();
            }
        }
        for (QLabel* label : shown->findChildren<QLabel*>()) {
            if (label->buddy() != nullptr && label->isVisibleTo(shown.get())) {
                texts << label->text();
            }
        }
        for (const QAction* menu : shown->menuBar()->actions()) {
            texts << menu->text();
        }
        QMap<QString, QString> owners;
        for (const QString& text : texts) {
            const QKeySequence key = QKeySequence::mnemonic(text);
            if (key.isEmpty()) {
                continue;
            }
            const QString name = key.toString();
            QVERIFY2(!owners.contains(name),
                     qPrintable(QString("%1: %2 and %3").arg(name, owners.value(name), text)));
            owners.insert(name, text);
        }
        QVERIFY(owners.contains("Alt+G") && owners.contains("Alt+H"));
    }
}

void WindowPolishTest::choicesStayTogetherInAWideWindow_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("row");
    QTest::newRow("DDR speed") << "ddr"
                               << QStringList{"label_5", "radioButton_s1", "radioButton_s2",
                                              "radioButton_s3"};
    QTest::newRow("SDH or SPI") << "sd"
                                << QStringList{"label_2", "radioButton_sd", "radioButton_spi"};
    QTest::newRow("bus width") << "sd"
                               << QStringList{"label_3", "radioButton_4bit", "radioButton_8bit"};
    QTest::newRow("SDH settings") << "sd"
                                  << QStringList{"label_6", "label_5", "lineEdit_dsl", "label_4",
                                                 "lineEdit_dsh"};
}

// Widened from 640 to 1800 pixels, each row's choices keep their places beside its label.
void WindowPolishTest::choicesStayTogetherInAWideWindow() {
    QFETCH(QString, kind);
    QFETCH(QStringList, row);
    auto shown = window(kind);
    shown->show();
    QList<int> narrow;
    for (const int width : {640, 1800}) {
        shown->resize(width, shown->height());
        QCoreApplication::processEvents();
        QCOMPARE(shown->width(), width);
        QList<int> places;
        for (const QString& name : row) {
            auto* part = shown->findChild<QWidget*>(name);
            QVERIFY2(part != nullptr, qPrintable(name));
            places << part->mapTo(shown.get(), QPoint(0, 0)).x();
        }
        if (narrow.isEmpty()) {
            narrow = places;
        } else {
            QCOMPARE(places, narrow);
        }
    }
}

void WindowPolishTest::datedNames_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("name");
    QTest::newRow("run") << "SPI calibration"
                         << "2027-01-03T08:47:10Z"
                         << ".txt"
                         << "spi-calibration-20270103-084710.txt";
    QTest::newRow("map of a board") << "map SDH 1-2.4"
                                    << "2027-01-03T08:47:10.123Z"
                                    << ".png"
                                    << "map-sdh-1-2-4-20270103-084710.png";
    QTest::newRow("no run yet") << "calibration log"
                                << ""
                                << ".txt"
                                << "calibration-log.txt";
}

void WindowPolishTest::datedNames() {
    QFETCH(QString, what);
    QFETCH(QString, time);
    QFETCH(QString, suffix);
    QFETCH(QString, name);
    QCOMPARE(qv20gui::dated_name(what, time, suffix), name);
}

// The log's save dialog has a title and offers a name of the run and its time, in the work
// folder; two runs are offered two names.
void WindowPolishTest::saveLogOffersADatedName() {
    QV20_SKIP_FILE_DIALOG_UNDER_WINE();
    bus = {"1-1"};
    auto shown = window("sd");
    shown->show();
    QStringList offered;
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            QTest::qWait(1100);
        }
        shown->findChild<QPushButton*>("pushButton_w")->click();
        finish_jobs(*shown);
        QString title;
        QString name;
        QString folder;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            title = dialog->windowTitle();
            name = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            folder = dialog->directory().absolutePath();
            static_cast<QDialog*>(dialog)->reject();
        });
        shown->saveLog();
        QCOMPARE(title, QString("Save log"));
        QCOMPARE(folder, QDir::currentPath());
        QVERIFY2(QRegularExpression("^spi-calibration-\\d{8}-\\d{6}\\.txt$").match(name).hasMatch(),
                 qPrintable(name));
        offered << name;
    }
    QVERIFY(offered[0] != offered[1]);
}

void WindowPolishTest::paneFolds_data() {
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("replaces");
    QTest::addColumn<QString>("folded");
    QTest::newRow("redraws in one piece")
        << ""
        << "\n  0%|          |\n 50%|#####     |\n100%|##########|" << false
        << "\n100%|##########|";
    QTest::newRow("a redraw after the pane's meter line")
        << " 50%|#####     |"
        << "\n 60%|######    |" << true << " 60%|######    |";
    QTest::newRow("text after the meter stays") << " 50%|#####     |"
                                                << "\nTest Pass\n"
                                                << false << "\nTest Pass\n";
    QTest::newRow("boards fold apart")
        << "[1-1]  10%|#         |"
        << "\n[1-2]  10%|#         |\n[1-2]  20%|##        |\n[1-1]  30%|###       |" << false
        << "\n[1-2]  20%|##        |\n[1-1]  30%|###       |";
    QTest::newRow("same board folds with the pane's line")
        << "[1-2]  10%|#         |"
        << "\n[1-2]  20%|##        |" << true << "[1-2]  20%|##        |";
    QTest::newRow("label-only lines go")
        << ""
        << "[1-2] load mirlo\n[1-2] \n[1-2]\nSuccessfully attached 1 device(s)\n"
        << false << "[1-2] load mirlo\nSuccessfully attached 1 device(s)\n";
    // The rest of the line may come in the next piece.
    QTest::newRow("an open label stays") << ""
                                         << "done\n[1-2] " << false << "done\n[1-2] ";
    QTest::newRow("a percentage in words is no meter") << "yield 50%"
                                                       << "\nyield 60%" << false << "\nyield 60%";
}

void WindowPolishTest::paneFolds() {
    QFETCH(QString, last);
    QFETCH(QString, text);
    QFETCH(bool, replaces);
    QFETCH(QString, folded);
    QCOMPARE(qv20gui::fold_pane_text(last, text), replaces);
    QCOMPARE(text, folded);
}

// A run's 21 meter redraws, 100% twice among them, leave one meter line in the pane, also when
// each comes in a piece of its own.
void WindowPolishTest::aRunShowsItsMeterOnce() {
    auto shown = window("ddr");
    QStringList pieces{"load mirlo_ddr\n"};
    for (int percent = 0; percent <= 100; percent += 5) {
        const int filled = percent / 10;
        pieces << QString("\r%1%|%2%3|")
                      .arg(percent, 3)
                      .arg(QString(filled, '#'), QString(10 - filled, ' '));
    }
    pieces << "\r100%|##########|"
           << "\n"
           << "Test Pass\n";
    for (const QString& piece : pieces) {
        deliver(*shown, {piece});
    }
    QCOMPARE(pane_text(shown->findChild<QTextBrowser*>("textBrowser")),
             QString("load mirlo_ddr\n\n100%|##########|\nTest Pass\n"));
}

// The test screen (800 x 600) is lower than a 1366 x 768 laptop's: a passed SDH run's map shows
// every clock, CLK 6 and 7 too, without scrolling up and down.
void WindowPolishTest::sdhMapFitsALowScreen() {
    // Under wine, with wine's Tahoma and its theme's tall buttons, the windows' controls need
    // more height than the 800 x 600 test screen or a laptop's screen has.
    if (qEnvironmentVariableIsSet("QV20_UNDER_WINE")) {
        QSKIP("wine's fonts and buttons need more height than the screen; runs on Linux");
    }
    bus = {"1-1"};
    qv20gui::WindowOperations ops = recording_operations(log);
    ops.boards = [this] { return bus; };
    ops.sdh_test = [](int, const std::string&, const std::string&, const std::string&, int,
                      const qv20::Station& station) {
        qv20::BoardResult result;
        result.board = "1-1";
        result.operation = "SDH";
        result.verdict = true;
        result.map.assign(512, 1);
        station.board_ended(result);
    };
    SD_Main::Ui window(ops);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.ui.radioButton_sd->click();
    window.ui.lineEdit_dsl->setText("0x1");
    window.ui.lineEdit_dsh->setText("0x2");
    window.ui.pushButton_w->click();
    finish_jobs(window);
    QVERIFY(!window.mapDock->isHidden());
    QCoreApplication::processEvents();
    auto* scroll = window.findChild<QScrollArea*>("scrollArea_map");
    QVERIFY(window.height() <= window.screen()->availableGeometry().height());
    QVERIFY2(
        scroll->viewport()->height() >= window.mapView->height(),
        qPrintable(
            QString("%1 < %2").arg(scroll->viewport()->height()).arg(window.mapView->height())));
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
}

QTEST_MAIN(WindowPolishTest)
#include "test_window_polish.moc"
