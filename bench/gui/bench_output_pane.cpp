// 100,000 pieces of calibration output, as the engine writes them from a job's thread, through
// the window's sink and output filter into its pane. Reports microseconds per piece and how
// much slower the last 10,000 pieces went than the first 10,000 (the pane only ever grows);
// that ratio is held against its goal: a pane that grows must not slow each piece down.

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/output.h"
#include "bench/support/goal.h"
#include "gui/DDR_Main.h"

namespace {

constexpr int PIECES = 100000;
constexpr int BLOCK = 10000;
constexpr double LAST_TO_FIRST_GOAL = 1.5;
// The last block's time over the first's, from BM_OutputPane; below 0 until it ran.
double last_to_first = -1;

struct Piece {
    bool meter;
    std::string text;
};

// One SDH-like run: meter redraws (each percentage drawn a few times, as polls arrive), the
// meter's line end, a result map written cell by cell, the verdict and the summary.
void add_run(std::vector<Piece>& pieces) {
    const std::string filler(60, ' ');
    for (int percent = 0; percent <= 100; ++percent) {
        const int bars = percent / 10;
        const std::string line = "\r" +
                                 std::string(percent < 10    ? "  "
                                             : percent < 100 ? " "
                                                             : "") +
                                 std::to_string(percent) + "%|" + std::string(bars, '#') +
                                 std::string(10 - bars, ' ') + "|" + filler;
        for (int poll = 0; poll < 3; ++poll) {
            pieces.push_back({true, line});
        }
    }
    pieces.push_back({true, "\n"});
    pieces.push_back({false, "\n"});
    for (int clk = 0; clk < 8; ++clk) {
        pieces.push_back({false, "CLK"});
        pieces.push_back({false, " "});
        pieces.push_back({false, std::to_string(clk)});
        pieces.push_back({false, "\n"});
        for (int cell = 0; cell < 64; ++cell) {
            pieces.push_back({false, cell % 5 == 0 ? "  x" : "  o"});
            pieces.push_back({false, " "});
            if (cell % 8 == 7) {
                pieces.push_back({false, "\n"});
            }
        }
    }
    for (const char* text :
         {"\n", "Test Pass", "\n", "Successfully programmed 1 device(s)", "\n"}) {
        pieces.push_back({false, text});
    }
}

std::vector<Piece> calibration_output() {
    std::vector<Piece> pieces;
    while (pieces.size() < PIECES) {
        add_run(pieces);
    }
    pieces.resize(PIECES);
    return pieces;
}

void write_block(const std::vector<Piece>& pieces, int first) {
    std::thread job([&pieces, first] {
        for (int i = first; i < first + BLOCK; ++i) {
            if (pieces[i].meter) {
                qv20::out::write_err(pieces[i].text);
            } else {
                qv20::out::write_out(pieces[i].text);
            }
        }
    });
    job.join();
}

void BM_OutputPane(benchmark::State& state) {
    const std::vector<Piece> pieces = calibration_output();
    for (auto _ : state) {
        DDR_Main::Ui window(qv20gui::WindowOperations{});
        window.show();
        QApplication::processEvents();
        std::vector<double> block_us;
        for (int first = 0; first < PIECES; first += BLOCK) {
            QElapsedTimer timer;
            timer.start();
            write_block(pieces, first);
            // Once for the pieces, once for the pane update the last of them queued.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
            block_us.push_back(timer.nsecsElapsed() / 1000.0);
        }
        double total = 0;
        for (double us : block_us) {
            total += us;
        }
        state.counters["us_per_piece"] = total / PIECES;
        last_to_first = block_us.back() / block_us.front();
        state.counters["last_to_first"] = last_to_first;
        state.counters["first_block_us_per_piece"] = block_us.front() / BLOCK;
        state.counters["last_block_us_per_piece"] = block_us.back() / BLOCK;
        state.counters["pane_lines"] = window.ui.textBrowser->document()->blockCount();
    }
}
BENCHMARK(BM_OutputPane)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The other extreme: every piece reaches the GUI thread on its own and is shown before the
// next one is written, as a meter redraw does while the board is slow. 10,000 pieces only.
void BM_OutputPaneOnePieceAtATime(benchmark::State& state) {
    const std::vector<Piece> pieces = calibration_output();
    for (auto _ : state) {
        DDR_Main::Ui window(qv20gui::WindowOperations{});
        window.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < BLOCK; ++i) {
            std::thread job([&pieces, i] { qv20::out::write_err(pieces[i].text); });
            job.join();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
        }
        state.counters["us_per_piece"] = timer.nsecsElapsed() / 1000.0 / BLOCK;
    }
}
BENCHMARK(BM_OutputPaneOnePieceAtATime)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (last_to_first < 0) {
        std::fprintf(stderr, "gui: the pane measurement did not run\n");
        return 1;
    }
    qv20bench::print_ratio("gui", last_to_first, LAST_TO_FIRST_GOAL);  // last block against first
    return 0;
}
