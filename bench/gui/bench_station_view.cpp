// The SDH/SPI window's station view while 8 virtual boards run an SPI calibration at once: a
// 10 ms timer on the GUI thread measures how late the event loop serves it, and the application
// times the handling of every event it hands out (the relayed results, the tiles' layouts and
// paints), all in microseconds. The 99th percentile of one event's handling during the runs is
// held against the goal of 16 ms (one frame at 60 Hz): the longest the window is held up, most
// of the time. The same figures with the window idle are the baseline, measured in the same
// run and printed beside, with the count of the station view's paints, so that a small figure is
// seen to come with real work done.
//
//   bench_gui_station_view    runs itself under qv20-sim with 8 boards and prints the figures

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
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

// Lateness of each tick of a 10 ms timer, in microseconds.
class TickClock {
  public:
    void start() {
        clock_.start();
        last_ = 0;
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double now = clock_.nsecsElapsed() / 1e3;
            late_.push_back(std::max(0.0, now - last_ - TICK_MS * 1000.0));
            last_ = now;
        });
        timer_.start(TICK_MS);
    }
    void stop() { timer_.stop(); }
    std::vector<double> take() {
        std::vector<double> late;
        late.swap(late_);
        last_ = clock_.nsecsElapsed() / 1e3;
        return late;
    }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0;
    std::vector<double> late_;
};

// The application, timing each event it hands out on the GUI thread (the outermost one of
// nested handling): the work of the station view's signals, layouts and paints.
class TimedApp : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        const double us = clock.nsecsElapsed() / 1e3;
        busy_us_ += us;
        events_.push_back(us);
        return handled;
    }
    // Each event's handling time in microseconds, and their sum, since the last take.
    std::vector<double> take(double& busy_us) {
        busy_us = busy_us_;
        busy_us_ = 0;
        std::vector<double> events;
        events.swap(events_);
        return events;
    }

  private:
    int depth_ = 0;
    double busy_us_ = 0;
    std::vector<double> events_;
};

// Paint events of the station view's widgets.
class PaintCount : public QObject {
  public:
    explicit PaintCount(QWidget* view) : view_(view) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget != nullptr &&
            (widget == view_ || view_->isAncestorOf(widget))) {
            ++paints;
        }
        return false;
    }
    long paints = 0;

  private:
    QWidget* view_;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

// Runs the event loop as the application does, waiting for events between them, until `busy`
// no longer holds (looked at every 5 ms) or `limit_ms` has passed.
void wait_while(const std::function<bool()>& busy, int limit_ms) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!busy() || clock.elapsed() >= limit_ms) {
            loop.quit();
        }
    });
    look.start(5);
    loop.exec();
}

int child(int argc, char** argv) {
    TimedApp app(argc, argv);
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

    PaintCount painted(window.stationView());
    app.installEventFilter(&painted);
    TickClock ticks;
    ticks.start();
    QElapsedTimer wall;
    wall.start();
    wait_while([] { return true; }, 2000);
    const std::vector<double> idle = ticks.take();
    double idle_busy = 0;
    const std::vector<double> idle_events = app.take(idle_busy);
    const double idle_ms = wall.restart();
    painted.paints = 0;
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
    double run_busy = 0;
    const std::vector<double> run_events = app.take(run_busy);
    const double run_ms = wall.elapsed();
    const double idle_p99 = percentile(idle, 0.99);
    const double run_p99 = percentile(running, 0.99);
    std::printf(
        "idle: %zu ticks, lateness p50 %.0f us, p99 %.0f us, max %.0f us; %zu events, "
        "handled in %.0f us of %.0f ms\n",
        idle.size(), percentile(idle, 0.5), idle_p99, percentile(idle, 1.0), idle_events.size(),
        idle_busy, idle_ms);
    std::printf("8 boards, SPI: %zu ticks, lateness p50 %.0f us, p99 %.0f us, max %.0f us\n",
                running.size(), percentile(running, 0.5), run_p99, percentile(running, 1.0));
    std::printf(
        "8 boards, SPI: %zu events, each handled in p50 %.0f us, p99 %.0f us, max %.0f "
        "us; %.0f us in all, %.1f%% of %.0f ms; %ld paints of the station view\n",
        run_events.size(), percentile(run_events, 0.5), percentile(run_events, 0.99),
        percentile(run_events, 1.0), run_busy, run_busy / (run_ms * 10.0), run_ms, painted.paints);
    std::printf(
        "p99 lateness during the runs %.0f us, idle %.0f us; p99 of an event's handling "
        "%.0f us (goal <= %.0f us)\n",
        run_p99, idle_p99, percentile(run_events, 0.99), GOAL_MS * 1000);
    if (painted.paints == 0) {
        std::fprintf(stderr, "the station view was never painted: nothing was measured\n");
        return 1;
    }
    // The longest the GUI thread is held by one event, at the 99th percentile, against a frame.
    qv20bench::print_ratio("gui_station", percentile(run_events, 0.99) / (GOAL_MS * 1000), 1.0);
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
