// The SDH/SPI window's station view while 8 virtual boards run an SPI calibration at once: a
// 10 ms timer on the GUI thread measures how late the event loop serves it. Its lateness at the
// 99th percentile during the runs is held against the goal of 16 ms (one frame at 60 Hz); the
// same timer with the window idle is the baseline, measured in the same run and printed beside.
//
//   bench_gui_station_view    runs itself under qv20-sim with 8 boards and prints the figures

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/goal.h"
#include "gui/SD_Main.h"
#include "gui/board_chooser.h"
#include "gui/station_view.h"
#include "tests/support/sim_run.h"

namespace {

constexpr int BOARDS = 8;
constexpr int TICK_MS = 10;
constexpr int RUNS = 3;
constexpr double GOAL_MS = 16.0;

// Lateness of each tick of a 10 ms timer, in milliseconds, while `busy` holds or for `idle_ms`.
class TickClock {
  public:
    void start() {
        clock_.start();
        last_ = 0;
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double now = clock_.nsecsElapsed() / 1e6;
            late_.push_back(std::max(0.0, now - last_ - TICK_MS));
            last_ = now;
        });
        timer_.start(TICK_MS);
    }
    void stop() { timer_.stop(); }
    std::vector<double> take() {
        std::vector<double> late;
        late.swap(late_);
        last_ = clock_.nsecsElapsed() / 1e6;
        return late;
    }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0;
    std::vector<double> late_;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

void wait_while(const std::function<bool()>& busy, int limit_ms) {
    QElapsedTimer clock;
    clock.start();
    while (busy() && clock.elapsed() < limit_ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

int child(int argc, char** argv) {
    QApplication app(argc, argv);
    SD_Main::Ui window;
    window.show();
    wait_while([] { return false; }, 200);
    qv20gui::BoardChooser* chooser = window.boardChooser();
    chooser->refresh();
    if (chooser->boards().size() != BOARDS) {
        std::fprintf(stderr, "%d boards on the bus, %d wanted\n",
                     static_cast<int>(chooser->boards().size()), BOARDS);
        return 1;
    }
    const int all = chooser->findText(QString::fromLatin1(qv20gui::ALL_BOARDS));
    chooser->setCurrentIndex(all);
    emit chooser->activated(all);
    window.ui.radioButton_spi->click();

    TickClock ticks;
    ticks.start();
    wait_while([] { return true; }, 2000);
    const std::vector<double> idle = ticks.take();
    std::vector<double> running;
    for (int run = 0; run < RUNS; ++run) {
        window.ui.pushButton_w->click();
        wait_while([&] { return window.busy(); }, 60000);
        const std::vector<double> late = ticks.take();
        running.insert(running.end(), late.begin(), late.end());
        if (window.stationView()->summary() != QString("8 boards: 8 pass, 0 fail")) {
            std::fprintf(stderr, "run %d: %s\n", run, qPrintable(window.stationView()->summary()));
            return 1;
        }
    }
    ticks.stop();
    const double idle_p99 = percentile(idle, 0.99);
    const double run_p99 = percentile(running, 0.99);
    std::printf("idle: %zu ticks, lateness p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", idle.size(),
                percentile(idle, 0.5), idle_p99, percentile(idle, 1.0));
    std::printf("8 boards, SPI: %zu ticks, lateness p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                running.size(), percentile(running, 0.5), run_p99, percentile(running, 1.0));
    std::printf("p99 lateness during the runs %.2f ms (goal <= %.0f ms), idle %.2f ms\n", run_p99,
                GOAL_MS, idle_p99);
    qv20bench::print_ratio("gui_station", run_p99 / GOAL_MS, 1.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QV20_BENCH_CHILD") != nullptr) {
        return child(argc, argv);
    }
    std::string script = R"({"boards":[)";
    for (int i = 0; i < BOARDS; ++i) {
        // Each board's meter and map: 100 progress words 20 ms apart.
        std::string progress;
        for (int p = 0; p <= 100; ++p) {
            progress += (p ? "," : "") + std::to_string(p);
        }
        script += std::string(i ? "," : "") +
                  R"({"mode":"firmware","progress_interval_ms":20,"progress":[)" + progress + "]}";
    }
    script += "]}";
    qv20test::SimRun run;
    run.script = script;
    run.log = false;
    run.env = {{"QV20_BENCH_CHILD", "1"}, {"QT_QPA_PLATFORM", "offscreen"}};
    run.command = {qv20test::self_path()};
    const qv20test::SimResult result = qv20test::run_under_sim(run);
    std::fputs(result.out.c_str(), stdout);
    std::fputs(result.err.c_str(), stderr);
    return result.status;
}
