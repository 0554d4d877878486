// Both calibration windows serving all boards of a station: the station view is part of the
// window, shows eight boards whole on a laptop's screen, names the failing boards, follows the
// boards' progress, tells stopped boards apart, keeps each board's results log line as it ends
// and gives hints by the failure's kind. The operations tell the window's station what a real
// run would (each board's start, progress and end); no board is needed.

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/cancel.h"
#include "base/exit_request.h"
#include "engine/operations.h"
#include "gui/DDR_Main.h"
#include "gui/SD_Main.h"
#include "gui/board_chooser.h"
#include "gui/elided_label.h"
#include "gui/settings.h"
#include "gui/station_view.h"
#include "tests/gui/window_test_support.h"

using nlohmann::json;
using qv20::BoardOutcome;
using qv20::Failure;

namespace {

constexpr int RUN_MS = 10000;
// A laptop's 1366 x 768 screen less its panel and the window's title: what the window gets.
const QSize LAPTOP(1366, 706);

struct Board {
    QString path;
    BoardOutcome outcome = BoardOutcome::pass;
    Failure failure = Failure::none;
    QString message;
};

// Eight boards, 1-3 and 1-6 failing.
QList<Board> eight_boards() {
    QList<Board> boards;
    for (int i = 1; i <= 8; ++i) {
        Board board;
        board.path = QStringLiteral("1-%1").arg(i);
        if (i == 3 || i == 6) {
            board.outcome = BoardOutcome::fail;
            board.failure = Failure::test_failed;
            board.message = QStringLiteral("Test Fail");
        }
        boards << board;
    }
    return boards;
}

// What the operation does between the boards' starts and their ends.
struct Script {
    QList<Board> boards;
    // Each board's progress word before it ends.
    int percent = 100;
    // Released by the test when the operation may end its boards; null for at once.
    QSemaphore* hold = nullptr;
    // The operation runs until it is stopped; its boards end as a stop leaves them.
    bool untilStopped = false;
};

qv20::BoardResult result_of(const Board& board, const std::string& operation) {
    qv20::BoardResult result;
    result.board = board.path.toStdString();
    result.operation = operation;
    result.outcome = board.outcome;
    result.failure = board.failure;
    result.message = board.message.toStdString();
    result.verdict = board.failure == Failure::none || board.failure == Failure::test_failed;
    if (operation == "SPI") {
        result.map.assign(96, 1);
        result.settings = {{"speed", 100}};
    }
    return result;
}

// As the engine tells a station run: starts and progress on the boards' threads, each end as
// it comes, then every end again; a stop ends the operation with its status.
void tell(const Script& script, const std::string& operation, const qv20::Station& station) {
    for (const Board& board : script.boards) {
        station.board_started(board.path.toStdString());
        station.board_progress(board.path.toStdString(), script.percent);
    }
    if (script.hold != nullptr) {
        script.hold->acquire();
    }
    QList<Board> ends = script.boards;
    if (script.untilStopped) {
        for (int waited = 0; !qv20::cancel_requested() && waited < RUN_MS; waited += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Six were running, two waited for their turn.
        for (int i = 0; i < ends.size(); ++i) {
            ends[i].outcome = i < 6 ? BoardOutcome::stopped : BoardOutcome::not_started;
            ends[i].failure = i < 6 ? Failure::interrupted : Failure::not_started;
            ends[i].message = i < 6 ? QStringLiteral("Interrupted") : QStringLiteral("not started");
        }
    }
    for (const Board& board : ends) {
        station.board_finished(result_of(board, operation));
    }
    for (const Board& board : ends) {
        station.board_ended(result_of(board, operation));
    }
    if (script.untilStopped) {
        throw qv20::ExitRequest(qv20::STATUS_INTERRUPTED);
    }
}

qv20gui::WindowOperations station_operations(const std::shared_ptr<Script>& script) {
    qv20gui::WindowOperations ops;
    ops.boards = [script] {
        std::vector<std::string> paths;
        for (const Board& board : script->boards) {
            paths.push_back(board.path.toStdString());
        }
        return paths;
    };
    ops.spi_test = [script](int, const std::string&, int, const qv20::Station& station) {
        tell(*script, "SPI", station);
    };
    ops.ddr_test = [script](int, uint64_t, const std::string&, const std::string&, int,
                            const qv20::Station& station) { tell(*script, "DDR", station); };
    return ops;
}

void choose_all_boards(qv20gui::BoardChooser& chooser) {
    chooser.refresh();
    const int all = chooser.findText("All boards");
    QVERIFY(all >= 0);
    while (chooser.currentIndex() != all) {
        QTest::keyClick(&chooser, chooser.currentIndex() < all ? Qt::Key_Down : Qt::Key_Up);
    }
}

std::unique_ptr<qv20gui::CalibrationWindow> open_window(const QString& kind,
                                                        const std::shared_ptr<Script>& script) {
    if (kind == "ddr") {
        auto window = std::make_unique<DDR_Main::Ui>(station_operations(script));
        window->ui.lineEdit_w->setText("ddr.bin");
        window->ui.lineEdit_length->setText("100");
        return window;
    }
    auto window = std::make_unique<SD_Main::Ui>(station_operations(script));
    window->ui.radioButton_spi->click();
    return window;
}

QPushButton* start_button(qv20gui::CalibrationWindow& window) {
    return window.findChild<QPushButton*>("pushButton_w");
}

// Starts the run on all boards.
void start_on_all(qv20gui::CalibrationWindow& window) {
    QVERIFY(window.boardChooser() != nullptr);
    choose_all_boards(*window.boardChooser());
    start_button(window)->click();
    QVERIFY(window.busy());
}

void run_on_all(qv20gui::CalibrationWindow& window) {
    start_on_all(window);
    QVERIFY(QTest::qWaitFor([&] { return !window.busy(); }, RUN_MS));
}

// Where `widget` is in the window.
QRect in_window(const QWidget* widget, const QWidget* window) {
    return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
}

QStringList lines_of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void write_lines(const QString& path, const QStringList& lines) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write((lines.join('\n') + '\n').toUtf8());
}

// Answers the next message box with `button` once it is open, noting its text; looks again
// later while another dialog is in front.
void answer_message_box(QMessageBox::StandardButton button, QString* text, int tries = 500) {
    QTimer::singleShot(10, [button, text, tries] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            QVERIFY2(tries > 0, "no question was asked");
            answer_message_box(button, text, tries - 1);
            return;
        }
        *text = box->text();
        box->button(button)->click();
    });
}

}  // namespace

class StationWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanup();
    void stationViewIsPartOfTheWindow_data();
    void stationViewIsPartOfTheWindow();
    void eightBoardsShowWholeOnALaptop_data();
    void eightBoardsShowWholeOnALaptop();
    void statusBarFollowsTheStation();
    void stopMarksBoardsStopped();
    void eachBoardsLineIsAppendedAsItEnds();
    void exportAsksBeforeReplacing();
    void hintsComeFromTheFailuresKind_data();
    void hintsComeFromTheFailuresKind();
    void longErrorKeepsTilesEqual();

  private:
    QTemporaryDir settings;
    QTemporaryDir dir;
};

// The windows' remembered settings go to a folder of the test's own.
void StationWindowTest::initTestCase() {
    QVERIFY(settings.isValid() && dir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    qv20gui::name_application();
    QVERIFY(QDir::setCurrent(dir.path()));
}

void StationWindowTest::cleanup() {
    if (auto remembered = qv20gui::remembered_settings()) {
        remembered->clear();
    }
    qv20::clear_cancel();
}

void StationWindowTest::stationViewIsPartOfTheWindow_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("DDR window") << "ddr";
    QTest::newRow("SDH/SPI window") << "sd";
}

// The view is inside the window, shown in it, and goes with it: once the window is closed no
// other window is left.
void StationWindowTest::stationViewIsPartOfTheWindow() {
    QFETCH(QString, kind);
    auto script = std::make_shared<Script>();
    script->boards = eight_boards().mid(0, 3);
    auto window = open_window(kind, script);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    run_on_all(*window);
    qv20gui::StationView* view = window->stationView();
    QCOMPARE(view->window(), window.get());
    QVERIFY(view->isVisible());
    QVERIFY(window->rect().contains(in_window(view, window.get())));
    QCOMPARE(view->tiles().size(), 3);
    window->close();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QVERIFY2(!top->isVisible(),
                 qPrintable(top->metaObject()->className() + QString(" ") + top->windowTitle()));
    }
}

void StationWindowTest::eightBoardsShowWholeOnALaptop_data() {
    stationViewIsPartOfTheWindow_data();
}

// On a 1366 x 768 screen every tile's verdict is whole inside the window, with no scroll bar,
// and the count names the failing boards.
void StationWindowTest::eightBoardsShowWholeOnALaptop() {
    // Under wine, with wine's Tahoma and its theme's tall buttons, the windows' controls need
    // more height than the 800 x 600 test screen or a laptop's screen has.
    if (qEnvironmentVariableIsSet("QV20_UNDER_WINE")) {
        QSKIP("wine's fonts and buttons need more height than the screen; runs on Linux");
    }
    QFETCH(QString, kind);
    auto script = std::make_shared<Script>();
    script->boards = eight_boards();
    auto window = open_window(kind, script);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->resize(LAPTOP);
    run_on_all(*window);
    QCoreApplication::processEvents();
    QCOMPARE(window->size(), LAPTOP);
    qv20gui::StationView* view = window->stationView();
    QCOMPARE(view->summary(), QString("8 boards: 6 pass, 2 fail (1-3, 1-6)"));
    QVERIFY(!view->scrollArea()->verticalScrollBar()->isVisible());
    const QList<qv20gui::BoardTile*> tiles = view->tiles();
    QCOMPARE(tiles.size(), 8);
    const QRect viewport = in_window(view->scrollArea()->viewport(), window.get());
    for (const qv20gui::BoardTile* tile : tiles) {
        const QLabel* word = tile->verdictLabel();
        QVERIFY2(word->isVisible(), qPrintable(tile->board()));
        const QRect where = in_window(word, window.get());
        QVERIFY2(window->rect().contains(where) && viewport.contains(where),
                 qPrintable(QString("%1 at %2,%3 %4x%5")
                                .arg(tile->board())
                                .arg(where.x())
                                .arg(where.y())
                                .arg(where.width())
                                .arg(where.height())));
        QVERIFY2(word->width() >= word->sizeHint().width(), qPrintable(tile->board()));
        // The whole tile, frame included.
        QVERIFY2(viewport.contains(in_window(tile, window.get())), qPrintable(tile->board()));
        QCOMPARE(tile->size(), tiles.first()->size());
    }
    QCOMPARE(tiles[2]->verdictWord(), QString("fail"));
    QCOMPARE(tiles[2]->verdict(), QString("fail: Test Fail"));
    QCOMPARE(tiles[0]->verdictWord(), QString("pass"));
    QVERIFY(tiles[0]->styleSheet().contains("#1a7f37"));
    QVERIFY(tiles[2]->styleSheet().contains("#cf222e"));
    // Eight in a row: the window's width is used.
    QCOMPARE(view->columns(), 8);
    // The pane and the status line keep their place: nothing is squeezed below its least size.
    QVERIFY(window->centralWidget()->height() >=
            window->centralWidget()->minimumSizeHint().height());
    QVERIFY(window->statusBar()->isVisible());
    QVERIFY(window->rect().contains(in_window(window->statusBar(), window.get())));
    QCOMPARE(window->statusLine().progressBar()->value(), 100);
}

// The bar shows how far the station has got: the boards' progress words averaged.
void StationWindowTest::statusBarFollowsTheStation() {
    QSemaphore hold;
    auto script = std::make_shared<Script>();
    script->boards = eight_boards().mid(0, 4);
    script->percent = 40;
    script->hold = &hold;
    auto window = open_window("sd", script);
    window->show();
    start_on_all(*window);
    QProgressBar* bar = window->statusLine().progressBar();
    QVERIFY(QTest::qWaitFor([&] { return bar->isVisible() && bar->value() == 40; }, RUN_MS));
    hold.release();
    QVERIFY(QTest::qWaitFor([&] { return !window->busy(); }, RUN_MS));
    QCOMPARE(bar->value(), 100);
}

// Stopped boards gave no verdict: "stopped" in their tiles, the count and the results.
void StationWindowTest::stopMarksBoardsStopped() {
    auto script = std::make_shared<Script>();
    script->boards = eight_boards();
    script->untilStopped = true;
    auto window = open_window("sd", script);
    window->show();
    start_on_all(*window);
    QVERIFY(QTest::qWaitFor([&] { return window->stationView()->tiles().size() == 8; }, RUN_MS));
    window->stopJob();
    QVERIFY(QTest::qWaitFor([&] { return !window->busy(); }, RUN_MS));
    qv20gui::StationView* view = window->stationView();
    QCOMPARE(view->summary(), QString("8 boards: 0 pass, 0 fail, 6 stopped, 2 not started"));
    const QList<qv20gui::BoardTile*> tiles = view->tiles();
    QCOMPARE(tiles[0]->verdictWord(), QString("stopped"));
    QCOMPARE(tiles[0]->verdict(), QString("stopped"));
    QCOMPARE(tiles[7]->verdictWord(), QString("not started"));
    QVERIFY(!tiles[0]->styleSheet().contains("#cf222e"));
    QVERIFY(window->statusLine().verdictLabel()->fullText().startsWith("Stopped"));
    const QString exported = dir.filePath("stopped.jsonl");
    QString error;
    QVERIFY2(window->exportResultsTo(exported, error), qPrintable(error));
    QStringList results;
    for (const QString& line : lines_of(exported)) {
        results << QString::fromStdString(json::parse(line.toStdString())["result"]);
    }
    QCOMPARE(results.count("stopped"), 6);
    QCOMPARE(results.count("not started"), 2);
    QFile::remove(exported);
}

// Each board's line goes to the chosen log as it ends, after what the log held, with the time
// its run ended; the log is remembered by the next window and named in the status line.
void StationWindowTest::eachBoardsLineIsAppendedAsItEnds() {
    const QString log = dir.filePath("station.jsonl");
    write_lines(log, {R"({"time":"2026-12-01T10:00:00Z","board":"1-9"})"});
    auto script = std::make_shared<Script>();
    script->boards = eight_boards().mid(0, 2);
    {
        auto first = open_window("sd", script);
        first->setResultsLog(log);
    }
    auto window = open_window("sd", script);
    QCOMPARE(window->results().logPath(), log);
    QCOMPARE(window->statusLine().resultsLogLabel()->fullText(),
             QString("Results log: station.jsonl"));
    QCOMPARE(window->statusLine().resultsLogLabel()->toolTip(), log);
    window->show();
    run_on_all(*window);
    QStringList lines = lines_of(log);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(json::parse(lines[0].toStdString())["board"], "1-9");
    QCOMPARE(json::parse(lines[1].toStdString())["board"], "1-1");
    QCOMPARE(json::parse(lines[2].toStdString())["board"], "1-2");
    QCOMPARE(json::parse(lines[1].toStdString())["result"], "pass");
    // An export a second later writes the same lines, with the run's time.
    QTest::qWait(1100);
    const QString exported = dir.filePath("export.jsonl");
    QString error;
    QVERIFY2(window->exportResultsTo(exported, error), qPrintable(error));
    QCOMPARE(lines_of(exported), lines.mid(1));
    // A second run adds its lines; the export holds the session's.
    run_on_all(*window);
    QCOMPARE(lines_of(log).size(), 5);
    QVERIFY2(window->exportResultsTo(exported, error), qPrintable(error));
    QCOMPARE(lines_of(exported).size(), 4);
    QFile::remove(log);
    QFile::remove(exported);
}

// An existing file is replaced only when the user says so, told how many lines go.
void StationWindowTest::exportAsksBeforeReplacing() {
    QV20_SKIP_FILE_DIALOG_UNDER_WINE();
    auto script = std::make_shared<Script>();
    script->boards = eight_boards().mid(0, 2);
    auto window = open_window("sd", script);
    window->show();
    run_on_all(*window);
    QVERIFY(window->exportResultsAction()->isEnabled());
    const QString path = dir.filePath("kept.jsonl");
    const QStringList kept = {"{\"a\":1}", "{\"a\":2}", "{\"a\":3}"};
    write_lines(path, kept);
    QString asked;
    answer_file_dialog("results log (*.jsonl)", path);
    answer_message_box(QMessageBox::No, &asked);
    window->exportResultsAction()->trigger();
    QVERIFY2(asked.contains("loses its 3 lines"), qPrintable(asked));
    QCOMPARE(lines_of(path), kept);
    answer_file_dialog("results log (*.jsonl)", path);
    answer_message_box(QMessageBox::Yes, &asked);
    window->exportResultsAction()->trigger();
    QCOMPARE(lines_of(path).size(), 2);
    QCOMPARE(json::parse(lines_of(path)[0].toStdString())["board"], "1-1");
    QFile::remove(path);
#ifndef _WIN32
    // Anything but a regular file is refused by its kind at once: no lines counted in it (a
    // FIFO's open would wait for a writer), no question asked.
    const QString fifo = dir.filePath("fifo.jsonl");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    asked.clear();
    answer_file_dialog("results log (*.jsonl)", fifo);
    answer_message_box(QMessageBox::Ok, &asked);
    window->exportResultsAction()->trigger();
    QVERIFY2(asked.contains("FIFO"), qPrintable(asked));
    QVERIFY(!asked.contains("Replace it?"));
    QFile::remove(fifo);
#endif
}

void StationWindowTest::hintsComeFromTheFailuresKind_data() {
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("hint");
    const QString timeout =
        "bulk read on endpoint 0x81 of board 1-1 failed: LIBUSB_ERROR_TIMEOUT "
        "(no answer within 1000 ms)";
    QTest::newRow("board in boot mode")
        << int(Failure::no_firmware) << timeout << QString("attach it first");
    QTest::newRow("length not echoed")
        << int(Failure::bad_length) << QString("Length error")
        << QString("this board is already attached: power it up again to attach anew");
    QTest::newRow("command refused")
        << int(Failure::refused_ack) << QString("Receive ACK error") << QString(qv20::ACK_HINT);
    // The same texts with kinds that call for no hint.
    QTest::newRow("no answer later in the run") << int(Failure::no_answer) << timeout << QString();
    QTest::newRow("another error's text")
        << int(Failure::other) << QString("Length error") << QString();
}

// The tile and the status line give the hint that the failure's kind calls for.
void StationWindowTest::hintsComeFromTheFailuresKind() {
    QFETCH(int, failure);
    QFETCH(QString, message);
    QFETCH(QString, hint);
    auto script = std::make_shared<Script>();
    script->boards = eight_boards().mid(0, 2);
    script->boards[0].outcome = BoardOutcome::error;
    script->boards[0].failure = static_cast<Failure>(failure);
    script->boards[0].message = message;
    auto window = open_window("sd", script);
    window->show();
    run_on_all(*window);
    const QString why = hint.isEmpty() ? message : message + ": " + hint;
    const qv20gui::BoardTile* tile = window->stationView()->tiles().first();
    QCOMPARE(tile->whyLabel()->fullText(), why);
    QCOMPARE(tile->toolTip(), "error: " + why);
    QCOMPARE(window->statusLine().verdictLabel()->fullText(), "Error: " + why);
}

// A long error is cut in its tile, whole in the tile's tooltip and the status line's, and the
// tiles keep one size.
void StationWindowTest::longErrorKeepsTilesEqual() {
    auto script = std::make_shared<Script>();
    script->boards = eight_boards().mid(0, 4);
    script->boards[2] = Board{"1-3", BoardOutcome::pass, Failure::none, {}};
    const QString message = "bulk read on endpoint 0x81 of board 1-2 failed: " + QString(200, 'x');
    script->boards[1].outcome = BoardOutcome::error;
    script->boards[1].failure = Failure::other;
    script->boards[1].message = message;
    auto window = open_window("sd", script);
    window->show();
    window->resize(LAPTOP);
    run_on_all(*window);
    QCoreApplication::processEvents();
    const QList<qv20gui::BoardTile*> tiles = window->stationView()->tiles();
    for (const qv20gui::BoardTile* tile : tiles) {
        QCOMPARE(tile->size(), tiles.first()->size());
    }
    QCOMPARE(tiles[1]->toolTip(), "error: " + message);
    QVERIFY(tiles[1]->whyLabel()->text() != message);
    QCOMPARE(tiles[1]->whyLabel()->toolTip(), message);
    const qv20gui::ElidedLabel* verdict = window->statusLine().verdictLabel();
    QCOMPARE(verdict->fullText(), "Error: " + message);
    QVERIFY(verdict->text() != verdict->fullText());
    QCOMPARE(verdict->toolTip(), verdict->fullText());
}

QTEST_MAIN(StationWindowTest)
#include "test_station_window.moc"
