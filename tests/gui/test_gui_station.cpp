// The SDH/SPI window serving several virtual boards: this program runs as the child of
// qv20-sim with the script named by QV20_GUI_STATION_SCRIPT's case.
//   gui_station.json: three boards, 1-2 failing its SPI run, the others passing with a map;
//   gui_plug.json: two boards, the second leaving the bus at its first transfer;
//   gui_station_stop.json: three slow boards, stopped during their runs.

#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <nlohmann/json.hpp>

#include "gui/SD_Main.h"
#include "gui/board_chooser.h"
#include "gui/station_view.h"
#include "tests/gui/window_test_support.h"

using nlohmann::json;

namespace {

constexpr int RUN_MS = 20000;

void pick(QComboBox& box, const QString& text) {
    const int target = box.findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    while (box.currentIndex() != target) {
        QTest::keyClick(&box, box.currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }
}

QStringList items(const QComboBox& box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) {
        texts << box.itemText(i);
    }
    return texts;
}

}  // namespace

class GuiStationTest : public QObject {
    Q_OBJECT
  private slots:
    void tilesOfThreeBoardsOneFailing();
    void boardThatLeavesGoesFromTheChooser();
    void stoppedBoardsReadStopped();
};

void GuiStationTest::tilesOfThreeBoardsOneFailing() {
    SD_Main::Ui window;
    window.show();
    qv20gui::BoardChooser* chooser = window.boardChooser();
    QVERIFY(chooser != nullptr);
    QCOMPARE(items(*chooser), QStringList({"Choose a board", "1-1", "1-2", "1-3", "All boards"}));
    window.ui.radioButton_spi->click();
    pick(*chooser, "All boards");
    window.ui.pushButton_w->click();
    QVERIFY(window.busy());
    QVERIFY(QTest::qWaitFor([&] { return !window.busy(); }, RUN_MS));
    const QList<qv20gui::BoardTile*> tiles = window.stationView()->tiles();
    QCOMPARE(tiles.size(), 3);
    QStringList verdicts;
    for (const qv20gui::BoardTile* tile : tiles) {
        verdicts << tile->board() + " " + tile->verdict();
    }
    QCOMPARE(verdicts, QStringList({"1-1 pass", "1-2 fail: Test Fail", "1-3 pass"}));
    // Each bar followed its board's own progress words: 1-2 stopped at 30.
    QCOMPARE(tiles[0]->percent(), 100);
    QCOMPARE(tiles[1]->percent(), 30);
    QCOMPARE(tiles[2]->percent(), 100);
    QVERIFY(tiles[0]->hasMap() && !tiles[1]->hasMap() && tiles[2]->hasMap());
    QCOMPARE(window.stationView()->summary(), QString("3 boards: 2 pass, 1 fail (1-2)"));
    QCOMPARE(window.statusLine().verdictLabel()->fullText(), QString("Test Fail"));
    // The pane keeps every line, each with its board in front, as on the command line.
    const QString pane = window.ui.textBrowser->toPlainText();
    for (const char* line : {"[1-1] Test Pass", "[1-2] Test Fail", "[1-3] Test Pass"}) {
        QVERIFY2(pane.contains(line), qPrintable(pane));
    }
    // A tile's small map opens that board's map in the dock.
    QTest::mouseClick(tiles[2], Qt::LeftButton);
    QVERIFY(window.mapDock->isVisibleTo(&window));
    QCOMPARE(window.mapDock->windowTitle(), QString("Result map: 1-3"));
    QVERIFY(!window.mapView->isEmpty());

    // The exported results: one line per board as wendrel --report writes them.
    QTemporaryDir dir;
    const QString path = dir.filePath("station.jsonl");
    QString error;
    QVERIFY(window.exportResultsAction()->isEnabled());
    QVERIFY2(window.exportResultsTo(path, error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    // In the order the boards ended, as the command line writes them; here by path.
    std::vector<json> parsed;
    for (const QByteArray& line : lines) {
        parsed.push_back(json::parse(line.toStdString()));
    }
    std::sort(parsed.begin(), parsed.end(),
              [](const json& a, const json& b) { return a["board"] < b["board"]; });
    const std::vector<std::string> keys = {"time",    "board", "operation", "arguments",
                                           "result",  "map",   "options",   "settings",
                                           "session", "host",  "serial",    "label"};
    // A passed board's line, which has no message.
    const QByteArray passed = *std::find_if(lines.begin(), lines.end(), [](const QByteArray& l) {
        return json::parse(l.toStdString())["board"] == "1-1";
    });
    std::vector<std::string> present;
    const nlohmann::ordered_json in_order = nlohmann::ordered_json::parse(passed.toStdString());
    for (const auto& item : in_order.items()) {
        present.push_back(item.key());
    }
    QVERIFY2(present == keys, passed.constData());
    const json& first = parsed[0];
    QCOMPARE(first["board"], "1-1");
    QCOMPARE(first["operation"], "SPI");
    QCOMPARE(first["arguments"], json::array({"100"}));
    QCOMPARE(first["result"], "pass");
    QCOMPARE(first["map"].size(), std::size_t(96));
    QCOMPARE(first["map"][5], 0);
    QCOMPARE(first["settings"], json({{"speed", 100}}));
    QCOMPARE(first["options"]["words"], json::array());
    QCOMPARE(first["label"], nullptr);
    QCOMPARE(parsed[1]["board"], "1-2");
    QCOMPARE(parsed[1]["result"], "fail");
    QCOMPARE(parsed[1]["message"], "Test Fail");
    QCOMPARE(parsed[2]["serial"], "QV20-0003");
    QCOMPARE(parsed[0]["session"], parsed[2]["session"]);
    QCOMPARE(parsed[0]["session"].get<std::string>().size(), std::size_t(32));

    // The yield map reads it back.
    QVERIFY(window.showResultsLog(path));
    QCOMPARE(window.mapDock->windowTitle(), QString("Yield map: station.jsonl"));
}

// The chosen board leaves the bus during its run: its error ends the run, and the chooser keeps
// it chosen, as not on the bus, so that a Start then serves no other board.
void GuiStationTest::boardThatLeavesGoesFromTheChooser() {
    SD_Main::Ui window;
    window.show();
    qv20gui::BoardChooser* chooser = window.boardChooser();
    QCOMPARE(items(*chooser), QStringList({"Choose a board", "1-1", "1-2", "All boards"}));
    window.ui.radioButton_spi->click();
    pick(*chooser, "1-2");
    window.ui.pushButton_w->click();
    QVERIFY(QTest::qWaitFor([&] { return !window.busy(); }, RUN_MS));
    QVERIFY(window.statusLine().verdictLabel()->fullText().startsWith("Error: "));
    QVERIFY(QTest::qWaitFor([&] { return chooser->boards() == QStringList{"1-1"}; }, 5000));
    QCOMPARE(items(*chooser), QStringList({"1-1", "1-2 (not on the bus)", "All boards"}));
    QCOMPARE(chooser->currentText(), QString("1-2 (not on the bus)"));
    window.ui.pushButton_w->click();
    QVERIFY(!window.busy());
    QVERIFY(window.ui.textBrowser->toPlainText().endsWith(
        "Board 1-2 is not on the bus: plug it in again, or choose another in Board\n"));
}

// Stop during the boards' runs: no board failed, each was stopped, in its tile, the count and
// the results.
void GuiStationTest::stoppedBoardsReadStopped() {
    SD_Main::Ui window;
    window.show();
    window.ui.radioButton_spi->click();
    pick(*window.boardChooser(), "All boards");
    window.ui.pushButton_w->click();
    qv20gui::StationView* view = window.stationView();
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QList<qv20gui::BoardTile*> tiles = view->tiles();
            return tiles.size() == 3 && std::all_of(tiles.begin(), tiles.end(), [](auto* tile) {
                       return tile->percent() >= 10;
                   });
        },
        RUN_MS));
    window.statusLine().stopButton()->click();
    QVERIFY(QTest::qWaitFor([&] { return !window.busy(); }, RUN_MS));
    QStringList verdicts;
    for (const qv20gui::BoardTile* tile : view->tiles()) {
        verdicts << tile->board() + " " + tile->verdict();
    }
    QCOMPARE(verdicts, QStringList({"1-1 stopped", "1-2 stopped", "1-3 stopped"}));
    QCOMPARE(view->summary(), QString("3 boards: 0 pass, 0 fail, 3 stopped"));
    QVERIFY(window.statusLine().verdictLabel()->fullText().startsWith("Stopped"));
    QTemporaryDir dir;
    const QString path = dir.filePath("stopped.jsonl");
    QString error;
    QVERIFY2(window.exportResultsTo(path, error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    for (const QByteArray& line : lines) {
        const json parsed = json::parse(line.toStdString());
        QCOMPARE(parsed["result"], "stopped");
        QCOMPARE(parsed["message"], "Interrupted");
    }
}

QTEST_MAIN(GuiStationTest)
#include "test_gui_station.moc"
