// The SDH/SPI window's "Open results log...": the yield map of a report in the map dock, with
// the same shading and counts as wendrel-yield's picture; skipped lines and an unusable log
// told in the pane; the picture saved as PNG and cleared when a run starts.

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "gui/SD_Main.h"
#include "tests/gui/recording_operations.h"
#include "tests/gui/window_test_support.h"
#include "tests/yield/report_fixture.h"
#include "yield/yield_palette.h"

namespace {

// Drives an SD_Main::Ui window through its actions, showResultsLog() and its start button, then
// checks the map dock, the text pane and which actions are enabled. A report is built as a string,
// written to a temporary folder and handed to the window by path, either through the file dialog
// or directly. The expected counts are worked out again in the test from the same row and column
// rules that built the report. Each test starts with a new window, while the folder is shared by
// them all. Tests that start a run wait in finish_jobs() before they check anything.
const QString FILTER = QStringLiteral("results log(*.jsonl *.json *.log)");

// Three boards: the first passes rows 3 and on, the second rows up to 8, the third columns
// 0 to 5; a fourth board's run failed, so it passed no cell.
std::string spi_report() {
    using qv20::test::json_line;
    using qv20::test::spi_map;
    // The second line is cut off inside a key, so the report also covers a line that must be
    // skipped and told without losing the records after it. Rows 3 to 8 pass on both of the first
    // two boards, and since each row passes on at least one of them, the counts run from 1 to 3,
    // never 0 or 4.
    return json_line(
               {"2025-03-01T10:00:00Z", "1-1", "SPI", {"100"}, "pass", spi_map([](int row, int) {
                    return row >= 3;
                })}) +
           "{\"time\": \"2025-03-01T10:00:01Z\", \"board\n" +
           json_line(
               {"2025-03-01T10:00:02Z", "1-2", "SPI", {"100"}, "pass", spi_map([](int row, int) {
                    return row < 9;
                })}) +
           json_line(
               {"2025-03-01T10:00:03Z", "1-3", "SPI", {"100"}, "pass", spi_map([](int, int col) {
                    return col < 6;
                })}) +
           json_line({"2025-03-01T10:00:04Z", "1-4", "SPI", {"100"}, "fail", {}});
}

QStringList menu_texts(QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        // text() returns a copy, so taking out the mnemonic marks leaves the menu itself as it is.
        // A separator would show up here as an empty text.
        texts << action->text().remove(QLatin1Char('&'));
    }
    return texts;
}

}  // namespace

// Qt Test runs the private slots in the order declared, calls init() and cleanup() around each
// test and each data row, and pairs a slot with its table by the _data suffix.
class SdYieldTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void openIsFirstInTheFileMenu();
    void openedLogShowsItsYieldMap();
    void cancelledDialogChangesNothing();
    void unusableLogIsToldAndShowsNothing_data();
    void unusableLogIsToldAndShowsNothing();
    void runStartClearsTheYieldMap();
    void dockSizeIsStable();

  private:
    QString write(const QString& name, const std::string& text) {
        const QString path = dir.filePath(name);
        QFile file(path);
        // Opening for writing alone empties an existing file, so tests can reuse a name such as
        // station.jsonl. Without the Text flag the newlines go out unchanged, and the file is
        // flushed and closed on return, before the window reads it.
        file.open(QIODevice::WriteOnly);
        file.write(text.data(), qint64(text.size()));
        return path;
    }
    void openThroughTheMenu(const QString& pick) {
        // The answer is arranged before the trigger, because the action's slot runs inside
        // trigger() and the callers check the window as soon as it returns. An empty pick stands
        // for a cancelled dialog.
        answer_file_dialog(FILTER, pick);
        window->openLog->trigger();
    }

    QTemporaryDir dir;
    // Both are made in init() and deleted in cleanup(), so they are valid only while a test runs.
    CallLog* log = nullptr;
    SD_Main::Ui* window = nullptr;
};

void SdYieldTest::init() {
    log = new CallLog;
    window = new SD_Main::Ui(recording_operations(*log));
}

void SdYieldTest::cleanup() {
    // The window goes before the log, since its operations were made from that log.
    delete window;
    delete log;
}

void SdYieldTest::openIsFirstInTheFileMenu() {
    auto* menu = window->findChild<QMenu*>("menu_file");
    QVERIFY(menu != nullptr);
    // The whole list is compared, so a new, renamed or moved entry in this menu fails here too.
    QCOMPARE(menu_texts(menu),
             QStringList({"Open results log...", "Save log...", "Export results...",
                          "Results log...", "Save map as PNG..."}));
    QCOMPARE(window->findChild<QAction*>("action_open_results_log"), window->openLog);
}

void SdYieldTest::openedLogShowsItsYieldMap() {
    QV20_SKIP_FILE_DIALOG_UNDER_WINE();
    const QString path = write("station.jsonl", spi_report());
    openThroughTheMenu(path);
    // isHidden() rather than isVisible(): this test does not show the window, and a child of an
    // unshown window is never visible, even when it has not been hidden itself.
    QVERIFY(!window->mapDock->isHidden());
    QCOMPARE(window->mapDock->windowTitle(), QString("Yield map: station.jsonl"));
    QVERIFY(window->mapView->showsYield());
    QVERIFY(window->saveMap->isEnabled());
    // The cut line has 39 characters, so the error is told at character 40, just past its end.
    QCOMPARE(pane_text(window->ui.textBrowser), path + ":2: not JSON (at character 40)\n");
    const auto& yield = window->mapView->yield();
    // The failed run still counts as a board, which is why the shares below are out of 4 and not
    // 3.
    QCOMPARE(yield.title(0), QString("SPI 100: 4 boards (by port), 3 passed runs, 1 failed run"));

    // Each cell as many boards as the fixture's maps say, shaded and labelled by that share.
    window->mapView->resize(window->mapView->sizeHint());
    // Cell rectangles from the yield picture are used as pixel positions in this grab, so the view
    // must first have the picture's own size.
    const QImage shown = window->mapView->grab().toImage();
    const auto& block = yield.picture(0).blocks().at(0);
    for (int row = 0; row < 12; ++row) {
        for (int col = 0; col < 8; ++col) {
            // Each comparison adds one for a board that passed the cell: row 0, column 0 gives 0 +
            // 1 + 1 = 2, and row 11, column 7 gives 1 + 0 + 0 = 1.
            const int passed = (row >= 3) + (row < 9) + (col < 6);
            const QRect cell = yield.cellRect({0, {0, row, col}});
            // The colour is compared exactly, so the sampled point must lie on plain fill, clear
            // of the label and the border.
            const QColor colour = shown.pixelColor(cell.center().x(), cell.top() + 5);
            const QString where = QString("row %1 column %2").arg(row).arg(col);
            QVERIFY2(colour.rgb() == QColor(qv20::yield::yield_fill(passed, 4)).rgb(),
                     qPrintable(where + ": " + colour.name()));
            // Labels are stored row by row, eight to a row: row 4, column 5 is label 37 and reads
            // 3/4.
            QCOMPARE(block.labels.at(std::size_t(row * 8 + col)), QString("%1/4").arg(passed));
        }
    }
    // The failed board passed no cell, so none of the 96 can have passed on all four.
    QCOMPARE(block.count, QString("0 / 96 on every board"));

    // The cell under the mouse says how many boards passed it.
    const auto text_at = [&](int row, int col) {
        return window->mapView->textAt(yield.cellRect({0, {0, row, col}}).center());
    };
    QCOMPARE(text_at(0, 0), QString("SPI 100, row 0, column 0: 2 of 4 boards passed"));
    QCOMPARE(text_at(4, 5), QString("SPI 100, row 4, column 5: 3 of 4 boards passed"));
    QCOMPARE(text_at(11, 7), QString("SPI 100, row 11, column 7: 1 of 4 boards passed"));

    // Save map writes what the dock shows.
    QString error;
    const QString png = dir.filePath("yield-map.png");
    QVERIFY2(window->saveMapTo(png, error), qPrintable(error));
    // QImage finds images of different formats unequal, and a PNG may load in another format than
    // the one drawn, so both are converted first.
    QCOMPARE(QImage(png).convertToFormat(QImage::Format_ARGB32),
             yield.image().convertToFormat(QImage::Format_ARGB32));
}

void SdYieldTest::cancelledDialogChangesNothing() {
    openThroughTheMenu("");
    QVERIFY(window->mapDock->isHidden());
    QVERIFY(!window->saveMap->isEnabled());
    QCOMPARE(pane_text(window->ui.textBrowser), QString());
}

void SdYieldTest::unusableLogIsToldAndShowsNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pane");
    QTest::newRow("empty") << "empty.jsonl"
                           << ""
                           << "%1: no passed SDH or SPI run to summarise\n";
    QTest::newRow("only a failed run")
        << "failed.jsonl"
        << QString::fromStdString(
               qv20::test::json_line({"2025-03-01T10:00:00Z", "1-1", "SPI", {"100"}, "fail", {}}))
        << "%1: no passed SDH or SPI run to summarise\n";
    // When no line can be read, one message covers the whole file instead of one for each line, as
    // the cut line in the SPI report gets.
    QTest::newRow("not a results log at all")
        << "notes.txt"
        << "first line\nsecond line\n{\"a\": \nfourth\n"
        << "%1: not a results log: none of its 4 lines is JSON\n"
           "%1: no passed SDH or SPI run to summarise\n";
    // An empty name tells the test to write no file and to use a path where nothing exists.
    QTest::newRow("missing") << ""
                             << ""
                             << "%1: cannot open: No such file or directory\n"
                                "%1: no passed SDH or SPI run to summarise\n";
}

void SdYieldTest::unusableLogIsToldAndShowsNothing() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, pane);
    const QString path =
        name.isEmpty() ? dir.filePath("none.jsonl") : write(name, text.toStdString());
    QVERIFY(!window->showResultsLog(path));
    QVERIFY(window->mapDock->isHidden());
    QVERIFY(!window->saveMap->isEnabled());
    // arg() replaces each %1 in the text, so the two-line messages get the path in both lines.
    QCOMPARE(pane_text(window->ui.textBrowser), pane.arg(path));
}

// The dock takes the width its picture wants from the window, not from the controls: a wider
// picture widens the window again, the dock closed gives its width back, and the View menu
// brings it back at the same size, however often.
void SdYieldTest::dockSizeIsStable() {
    window->show();
    // The widths below mean something only once the window is laid out on screen.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const int bare = window->width();
    const int controls = window->centralWidget()->width();
    QVERIFY(!window->viewMap->isEnabled());
    QVERIFY(window->showResultsLog(write("station.jsonl", spi_report())));
    QApplication::processEvents();
    const int withSpi = window->width();
    QVERIFY(withSpi > bare);
    QVERIFY2(window->centralWidget()->width() >= controls,
             qPrintable(QString("window %1 -> %2, controls %3 -> %4, dock %5")
                            .arg(bare)
                            .arg(withSpi)
                            .arg(controls)
                            .arg(window->centralWidget()->width())
                            .arg(window->mapDock->width())));
    using qv20::test::json_line;
    using qv20::test::sdh_map;
    // The second log is opened while the first map is still in the dock, so this also checks that
    // a new picture replaces the old one and resizes the dock.
    const std::string sdh = json_line({"2025-03-01T10:00:00Z",
                                       "1-1",
                                       "SDH",
                                       {"200", "0x1", "0x2"},
                                       "pass",
                                       sdh_map([](int clk, int, int) { return clk < 4; })});
    QVERIFY(window->showResultsLog(write("sdh.jsonl", sdh)));
    QApplication::processEvents();
    const int withSdh = window->width();
    // On a narrow screen the window cannot grow to the full picture, so filling the available
    // width counts as well.
    QVERIFY2(withSdh > withSpi || withSdh == window->screen()->availableGeometry().width(),
             qPrintable(QString("%1 then %2").arg(withSpi).arg(withSdh)));
    QVERIFY(window->centralWidget()->width() >= controls);
    // Several rounds are needed to catch a width that drifts a little with each hiding and
    // showing.
    for (int round = 0; round < 3; ++round) {
        window->viewMap->trigger();
        QApplication::processEvents();
        QVERIFY(window->mapDock->isHidden());
        // Closing the dock keeps the map: it can't be saved while hidden, but the View entry stays
        // enabled to bring it back.
        QVERIFY(!window->saveMap->isEnabled() && window->viewMap->isEnabled());
        QCOMPARE(window->width(), bare);
        window->viewMap->trigger();
        QApplication::processEvents();
        QVERIFY(!window->mapDock->isHidden());
        QVERIFY(window->saveMap->isEnabled());
        QCOMPARE(window->width(), withSdh);
    }
    // A run starts with no map: the empty dock goes.
    window->ui.pushButton_w->click();
    finish_jobs(*window);
    QVERIFY(window->mapDock->isHidden());
    QVERIFY(!window->viewMap->isEnabled());
    QCOMPARE(window->width(), bare);
}

// A run's map belongs to the run: a run that starts takes the yield map away.
void SdYieldTest::runStartClearsTheYieldMap() {
    QVERIFY(window->showResultsLog(write("station.jsonl", spi_report())));
    window->ui.pushButton_w->click();
    finish_jobs(*window);
    QVERIFY(!window->mapView->showsYield());
    // showsYield() would also be false for a map of another kind, so the view is checked to be
    // empty as well.
    QVERIFY(window->mapView->isEmpty());
    QCOMPARE(window->mapDock->windowTitle(), QString("Result map"));
    QVERIFY(!window->saveMap->isEnabled());
}

// The macro supplies main() with the QApplication that widgets need. The moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(SdYieldTest)
#include "test_sd_yield.moc"
