/*
 * Polls the bus and serves each new plug-in on a thread of its own until a stop is asked for.
 * Every round queues fresh plug-ins, starts as many as the limit allows and joins those that have
 * ended. The maps and lists belong to the watching thread; a serving thread works on its own copy
 * of the plug-in, changes the tally under its lock and sets its done flag last. After the stop,
 * running plug-ins are waited for, queued ones are printed as not started, and a stopped or failed
 * one ends in an ExitRequest.
 */
#include "cli/watch.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/board_rows.h"
#include "base/cancel.h"
#include "base/exit_request.h"
#include "base/output.h"
#include "engine/operations.h"
#include "engine/report_line.h"

namespace qv20 {
namespace {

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

    // Takes no lock, as serve calls it through show_tally with the lock already held. With 3
    // passed, 1 failed and 2 running it gives "served 4: 3 pass, 1 fail; 2 running".
    std::string text() const {
        return "served " + std::to_string(passed + failed) + ": " + std::to_string(passed) +
               " pass, " + std::to_string(failed) + " fail; " + std::to_string(running) +
               " running";
    }
};

void show_tally(Tally& tally) {
    const std::string text = tally.text();
    if (!out::show_row(TALLY_ROW, text)) {
        out::print(text);
    }
}

class Watch {
  public:
    Watch(StationRun& station, const std::function<void()>& actions)
        : station_(station), actions_(actions) {}
    // Destroying a thread that is still joinable would end the process, also when an exception
    // leaves the loop.
    ~Watch() { join(true); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void look();
    void start_waiting();
    void join(bool all);
    // The plug-ins still waiting for their turn at the stop.
    void not_started();
    bool any_failed() {
        std::lock_guard<std::mutex> guard(tally_.lock);
        return tally_.failed > 0;
    }
    bool stopped_one() {
        std::lock_guard<std::mutex> guard(tally_.lock);
        return tally_.stopped_one;
    }

  private:
    struct Running {
        std::thread thread;
        std::string port;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void serve(PlugIn plug, std::atomic<bool>& done);

    StationRun& station_;
    const std::function<void()>& actions_;
    // The device number last seen at each port that holds a board.
    std::map<std::string, int> seen_;
    std::map<std::string, int> plugs_;
    std::deque<PlugIn> waiting_;
    std::list<Running> running_;
    Tally tally_;
};

bool busy(const std::list<std::string>& ports, const std::string& port) {
    for (const auto& p : ports) {
        if (p == port) {
            return true;
        }
    }
    return false;
}

void Watch::look() {
    std::list<std::string> served;
    for (const auto& r : running_) {
        served.push_back(r.port);
    }
    for (const auto& w : waiting_) {
        served.push_back(w.port);
    }
    std::map<std::string, int> now;
    for (const auto& board : boards_on_bus()) {
        now[board.path] = board.device;
    }
    for (auto it = seen_.begin(); it != seen_.end();) {
        // Pulled out; a board that leaves during its own run may come back as its writer.
        it = now.count(it->first) == 0 && !busy(served, it->first) ? seen_.erase(it) : ++it;
    }
    for (const auto& [port, device] : now) {
        const auto seen = seen_.find(port);
        // Fresh means a port not seen before or one with another device number: 5 again is the
        // same board, 7 after 5 is a new plug-in.
        const bool fresh = seen == seen_.end() || seen->second != device;
        // Recorded for a busy port too, so a board that comes back under a new number during its
        // own run is not served again afterwards.
        seen_[port] = device;
        if (fresh && !busy(served, port)) {
            // plugs_ is never erased, so the count goes on after a pull: 1 for the first plug-in
            // at a port, then 2.
            waiting_.push_back({port, ++plugs_[port], BoardOutcome::pass, {}});
        }
    }
}

void Watch::start_waiting() {
    while (!waiting_.empty() && running_.size() < MOST_AT_ONCE && !cancel_requested()) {
        PlugIn plug = std::move(waiting_.front());
        waiting_.pop_front();
        auto done = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard<std::mutex> guard(tally_.lock);
            // Counted before the thread exists; a quick one could otherwise take the count below
            // zero.
            ++tally_.running;
        }
        const std::string port = plug.port;
        running_.push_back(
            {std::thread([this, plug, done]() mutable { serve(plug, *done); }), port, done});
    }
}

void Watch::serve(PlugIn plug, std::atomic<bool>& done) {
    {
        // The prefix ends with this block, because the verdict below brings its own port label.
        const out::ThreadLinePrefix prefix("[" + plug.port + "] ");
        try {
            station_.serve_plug_in(plug, actions_);
        } catch (...) {
            // Nothing may escape a thread's function. A failure already kept from a board's result
            // is more exact than the exception, so it stays.
            if (plug.outcome == BoardOutcome::pass) {
                plug.outcome = BoardOutcome::error;
                plug.message = error_text(std::current_exception());
            }
        }
    }
    std::string verdict = "[" + plug.port + "] " + outcome_name(plug.outcome);
    if (plug.outcome != BoardOutcome::pass && !plug.message.empty()) {
        verdict += ": " + plug.message;
    }
    {
        // Held over the printing too, so that each verdict is followed by the tally that counts
        // it.
        std::lock_guard<std::mutex> guard(tally_.lock);
        --tally_.running;
        ++(plug.outcome == BoardOutcome::pass ? tally_.passed : tally_.failed);
        if (cancel_requested()) {
            tally_.stopped_one = true;
        }
        out::print(verdict);
        show_tally(tally_);
    }
    done = true;
}

void Watch::join(bool all) {
    for (auto it = running_.begin(); it != running_.end();) {
        // Without `all`, only threads that have set their flag are joined, so the polling is not
        // held up by a running board.
        if (all || *it->done) {
            it->thread.join();
            it = running_.erase(it);
        } else {
            ++it;
        }
    }
}

void Watch::not_started() {
    for (const auto& plug : waiting_) {
        out::print("[" + plug.port + "] " + outcome_name(BoardOutcome::not_started));
    }
    waiting_.clear();
}

}  // namespace

void watch_boards(StationRun& station, const std::function<void()>& actions) {
    // Declared before the watch and so destroyed after it, once the threads that show rows are
    // joined.
    const out::BoardRows rows;
    Watch watch(station, actions);
    out::write_err("watching for boards (Ctrl+C to stop)\n");
    while (!cancel_requested()) {
        watch.look();
        watch.start_waiting();
        watch.join(false);
        wait_unless_cancelled(LOOK_EVERY);
    }
    watch.join(true);
    watch.not_started();
    // A stop outranks a failure: with one board failed earlier and one still running at the stop,
    // the status is STATUS_INTERRUPTED. Queued plug-ins alone change neither.
    if (watch.stopped_one()) {
        throw ExitRequest(STATUS_INTERRUPTED);
    }
    if (watch.any_failed()) {
        throw ExitRequest(STATUS_FAILED);
    }
}

}  // namespace qv20
