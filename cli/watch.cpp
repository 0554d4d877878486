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
#include "engine/operations.h"
#include "engine/report_line.h"

namespace qv20 {
namespace {

constexpr std::chrono::milliseconds LOOK_EVERY{200};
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

// The bus is looked at on the calling thread; MOST_AT_ONCE workers, started once, serve the
// plug-ins in the order they came. Workers that last keep their stacks and the allocator's
// arenas: a new thread for each plug-in spread its allocations over further arenas, and the
// resident size grew twice as much over 504 plug-ins.
class Watch {
  public:
    explicit Watch(const std::function<void(PlugIn&)>& actions) : actions_(actions) {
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
    void serve(PlugIn plug);
    // Waiting or being served; under lock_.
    bool busy(const std::string& port) const;

    const std::function<void(PlugIn&)>& actions_;
    // The device number last seen at each port that holds a board; the looking thread's own.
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
        now[board.path] = board.device;
    }
    bool came = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = seen_.begin(); it != seen_.end();) {
            // Pulled out; a board that leaves during its own run may come back as its writer.
            it = now.count(it->first) == 0 && !busy(it->first) ? seen_.erase(it) : ++it;
        }
        for (const auto& [port, device] : now) {
            const auto seen = seen_.find(port);
            const bool fresh = seen == seen_.end() || seen->second != device;
            seen_[port] = device;
            if (fresh && !busy(port)) {
                waiting_.push_back({port, ++plugs_[port], BoardOutcome::pass, {}});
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
        serve(std::move(plug));
        guard.lock();
        serving_.erase(std::find(serving_.begin(), serving_.end(), port));
    }
}

void Watch::serve(PlugIn plug) {
    {
        // On a terminal the tally's row counts the plug-in at once; elsewhere a tally line
        // comes as each plug-in ends.
        std::lock_guard<std::mutex> guard(tally_.lock);
        ++tally_.running;
        out::show_row(TALLY_ROW, tally_.text());
    }
    {
        const out::ThreadLinePrefix prefix(board_label(plug.port));
        try {
            actions_(plug);
        } catch (...) {
            if (plug.outcome == BoardOutcome::pass) {
                plug.outcome = BoardOutcome::error;
                plug.message = error_text(std::current_exception());
            }
        }
    }
    const std::string verdict = board_line(plug.port, plug.outcome, plug.message);
    std::lock_guard<std::mutex> guard(tally_.lock);
    --tally_.running;
    // A board the stop came before was not served: it counts neither way.
    if (plug.outcome != BoardOutcome::not_started) {
        ++(plug.outcome == BoardOutcome::pass ? tally_.passed : tally_.failed);
    }
    if (cancel_requested()) {
        tally_.stopped_one = true;
    }
    out::print(verdict);
    show_tally(tally_);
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
    for (const auto& plug : waiting_) {
        out::print(board_line(plug.port, BoardOutcome::not_started, {}));
    }
    waiting_.clear();
}

}  // namespace

void watch_boards(const std::function<void(PlugIn&)>& actions) {
    const out::BoardRows rows;
    Watch watch(actions);
    out::write_err("watching for boards (Ctrl+C to stop)\n");
    while (!cancel_requested()) {
        watch.look();
        wait_unless_cancelled(LOOK_EVERY);
    }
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
