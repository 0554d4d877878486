// The calibration windows as a user of a well-kept Qt tool expects them: a window that cannot be
// shrunk below what its controls need, tiles shown or not. The engine operations are recorded,
// not run; the bus is a list the test sets.

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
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

}  // namespace

class WindowPolishTest : public QObject {
    Q_OBJECT
  private slots:
    void leastSizeKeepsEveryControlUsable_data();
    void leastSizeKeepsEveryControlUsable();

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
        QCoreApplication::processEvents();
        QVERIFY(shown->width() >= shown->minimumSizeHint().width());
        QVERIFY(shown->height() >= shown->minimumSizeHint().height());
        const QStringList squeezed = squeezed_controls(*shown, shown->stationView());
        QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(", ")));
        auto* pane = shown->findChild<QTextBrowser*>("textBrowser");
        QVERIFY(pane->height() >= pane->minimumHeight());
    }
}

QTEST_MAIN(WindowPolishTest)
#include "test_window_polish.moc"
