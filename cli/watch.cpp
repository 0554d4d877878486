#include "cli/watch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/board_line.h"
#include "base/board_rows.h"
#include "base/cancel.h"
#include "base/exit_request.h"
#include "base/output.h"
#include "cli/service_notify.h"
#include "engine/operations.h"
#include "engine/report_line.h"

namespace qv20 {
namespace {

using Clock = std::chrono::steady_clock;

// A board pulled and put back between two looks shows only by its device number, which is why look
// compares it.
constexpr std::chrono::milliseconds LOOK_EVERY{200};
// With ten boards plugged in together, eight start and two stay in waiting_ until a join frees a
// place.
constexpr std::size_t MOST_AT_ONCE = 8;
// The tally's row sorts below every board's.
constexpr const char* TALLY_ROW = "\x7f";

struct Tally {
    std::mutex lock;
    int passed = 0;
    int failed = 0;
    int running = 0;
    // A plug-in was still running when the stop came.
    bool stopped_one = false;
    // Report lines that could not be written, and the last one's reason.
    int not_written = 0;
    std::string report_error;
    // When the tally was last shown or printed.
    Clock::time_point said = Clock::now();

    std::string text() const {
        std::string text = "served " + std::to_string(passed + failed) + ": " +
                           std::to_string(passed) + " pass, " + std::to_string(failed) + " fail; " +
                           std::to_string(running) + " running";
        if (not_written > 0) {
            text +=
                "; report: " + report_error + " (" + std::to_string(not_written) + " not written)";
        }
        return text;
    }
};

void show_tally(Tally& tally) {
    const std::string text = tally.text();
    notify_status(text);
    if (!out::show_row(TALLY_ROW, text)) {
        out::write_out(text + "\n");
    }
    tally.said = Clock::now();
}

// The bus is looked at on the calling thread; MOST_AT_ONCE workers, started once, serve the
// plug-ins in the order they came. Workers that last keep their stacks and the allocator's
// arenas: a new thread for each plug-in spread its allocations over further arenas, and the
// resident size grew twice as much over 504 plug-ins.
class Watch {
  public:
    Watch(StationRun& station, const std::function<void(PlugIn&)>& actions, const WatchPlan& plan)
        : station_(station), actions_(actions), plan_(plan) {
        try {
            for (std::size_t i = 0; i < MOST_AT_ONCE; ++i) {
                workers_.emplace_back([this] { work(); });
            }
        } catch (...) {
            close();
            throw;
        }
    }
    ~Watch() { close(); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void look();
    // Returns once the workers have ended the plug-ins they serve; they start no other.
    void close();
    // The plug-ins still waiting for their turn at the stop.
    void not_started();
    // The tally line when none was said for the plan's heartbeat.
    void heartbeat();
    bool any_failed() {
        std::lock_guard<std::mutex> guard(tally_.lock);
        return tally_.failed > 0;
    }
    bool stopped_one() {
        std::lock_guard<std::mutex> guard(tally_.lock);
        return tally_.stopped_one;
    }

  private:
    void work();
    // Answers the device number of the board it ended with.
    int serve(PlugIn plug);
    // Waiting or being served; under lock_.
    bool busy(const std::string& port) const;

    StationRun& station_;
    const std::function<void(PlugIn&)>& actions_;
    const WatchPlan& plan_;
    // The device number last seen at each port that holds a board (under lock_); a worker
    // puts there the number its plug-in ended with.
    std::map<std::string, int> seen_;
    std::map<std::string, int> plugs_;
    std::mutex lock_;
    std::condition_variable plug_came_;
    std::deque<PlugIn> waiting_;
    std::vector<std::string> serving_;
    bool closing_ = false;
    Tally tally_;
    std::vector<std::thread> workers_;
};

bool Watch::busy(const std::string& port) const {
    const auto is_port = [&](const auto& p) { return p == port; };
    return std::any_of(serving_.begin(), serving_.end(), is_port) ||
           std::any_of(waiting_.begin(), waiting_.end(),
                       [&](const PlugIn& plug) { return plug.port == port; });
}

void Watch::look() {
    std::map<std::string, int> now;
    for (const auto& board : boards_on_bus()) {
        if (plan_.ports.empty() ||
            std::find(plan_.ports.begin(), plan_.ports.end(), board.path) != plan_.ports.end()) {
            now[board.path] = board.device;
        }
    }
    bool came = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = seen_.begin(); it != seen_.end();) {
            // Pulled out, its row taken away; a board that leaves during its own run may come
            // back as its writer.
            if (now.count(it->first) == 0 && !busy(it->first)) {
                out::remove_row(board_label(it->first));
                it = seen_.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& [port, device] : now) {
            const auto seen = seen_.find(port);
            const bool fresh = seen == seen_.end() || seen->second != device;
            seen_[port] = device;
            if (fresh && !busy(port)) {
                waiting_.push_back({port, ++plugs_[port], device, BoardOutcome::pass, {}, {}});
                came = true;
            }
        }
    }
    if (came) {
        plug_came_.notify_all();
    }
}

void Watch::work() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        plug_came_.wait(guard, [this] { return closing_ || !waiting_.empty(); });
        if (closing_ || cancel_requested()) {
            return;
        }
        PlugIn plug = std::move(waiting_.front());
        waiting_.pop_front();
        serving_.push_back(plug.port);
        const std::string port = plug.port;
        guard.unlock();
        const int device = serve(std::move(plug));
        guard.lock();
        serving_.erase(std::find(serving_.begin(), serving_.end(), port));
        // The board the plug-in ended with; another one at the port since is a plug-in of its
        // own, seen at the next look.
        if (seen_.count(port) != 0) {
            seen_[port] = device;
        }
    }
}

int Watch::serve(PlugIn plug) {
    {
        // On a terminal the tally's row counts the plug-in at once; elsewhere a tally line
        // comes as each plug-in ends.
        std::lock_guard<std::mutex> guard(tally_.lock);
        ++tally_.running;
        // No row of an earlier plug-in at the port stays: its meter or its verdict starts anew.
        out::remove_row(board_label(plug.port));
        notify_status(tally_.text());
        out::show_row(TALLY_ROW, tally_.text());
    }
    {
        out::LinePrinter lines(board_label(plug.port));
        plug.lines = &lines;
        try {
            actions_(plug);
        } catch (...) {
            if (plug.outcome == BoardOutcome::pass) {
                const bool stop = error_failure(std::current_exception()) == Failure::interrupted;
                plug.outcome = stop ? BoardOutcome::stopped : BoardOutcome::error;
                plug.message = error_text(std::current_exception());
            }
        }
        plug.lines = nullptr;
    }
    std::string verdict = board_line(plug.port, plug.outcome, plug.message, out::colour_on(stdout));
    if (!plug.report_error.empty()) {
        verdict += "; report: " + plug.report_error;
    }
    std::lock_guard<std::mutex> guard(tally_.lock);
    --tally_.running;
    tally_.not_written = station_.lines_not_written();
    if (!plug.report_error.empty()) {
        tally_.report_error = plug.report_error;
    }
    // A board the stop came before, or stopped during its run, gave no verdict: it counts
    // neither way.
    if (plug.outcome != BoardOutcome::not_started && plug.outcome != BoardOutcome::stopped) {
        ++(plug.outcome == BoardOutcome::pass ? tally_.passed : tally_.failed);
    }
    if (cancel_requested()) {
        tally_.stopped_one = true;
    }
    out::write_out(verdict + "\n");
    show_tally(tally_);
    return plug.device;
}

void Watch::close() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        closing_ = true;
    }
    plug_came_.notify_all();
    for (auto& worker : workers_) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void Watch::not_started() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!waiting_.empty()) {
        // The stop kept them from their run: the session ends as a stop.
        std::lock_guard<std::mutex> tally_guard(tally_.lock);
        tally_.stopped_one = true;
    }
    for (auto& plug : waiting_) {
        station_.report_not_started(plug, plan_.first_operation, plan_.first_arguments);
        std::string line = board_line(plug.port, BoardOutcome::not_started, {});
        if (!plug.report_error.empty()) {
            line += "; report: " + plug.report_error;
        }
        out::write_out(line + "\n");
    }
    waiting_.clear();
}

void Watch::heartbeat() {
    if (plan_.heartbeat_min == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(tally_.lock);
    if (Clock::now() - tally_.said >= std::chrono::minutes(plan_.heartbeat_min)) {
        show_tally(tally_);
    }
}

}  // namespace

void watch_boards(StationRun& station, const std::function<void(PlugIn&)>& actions,
                  const WatchPlan& plan) {
    const out::BoardRows rows;
    Watch watch(station, actions, plan);
    out::write_err("watching for boards (Ctrl+C to stop)\n");
    notify_ready(Tally().text());
    while (!cancel_requested()) {
        notify_alive();
        station.reopen_if_asked();
        watch.look();
        watch.heartbeat();
        wait_unless_cancelled(LOOK_EVERY);
    }
    notify_stopping();
    watch.close();
    watch.not_started();
    if (watch.stopped_one()) {
        throw ExitRequest(STATUS_INTERRUPTED);
    }
    if (watch.any_failed()) {
        throw ExitRequest(STATUS_FAILED);
    }
}

}  // namespace qv20
