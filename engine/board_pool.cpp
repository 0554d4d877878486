#include "engine/board_pool.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/board_line.h"
#include "base/board_rows.h"
#include "base/cancel.h"
#include "base/colour.h"
#include "base/exit_request.h"
#include "base/output.h"
#include "engine/board_run.h"
#include "engine/meter.h"
#include "engine/report_line.h"

namespace qv20 {
namespace {

constexpr std::size_t MAX_DEVICE_THREADS = 8;

using Clock = std::chrono::steady_clock;

// Lets one time bound span several operations: with a bound of 60 s, a board that began 40 s ago
// in an earlier run has 20 s left.
Clock::time_point start_of(const std::string& board, const std::vector<BoardRun>& earlier) {
    for (const BoardRun& run : earlier) {
        if (run.result.board == board) {
            return run.started;
        }
    }
    return Clock::now();
}

void end_of(BoardRun& run) {
    if (run.error) {
        run.result.message = error_text(run.error);
        run.result.failure = error_failure(run.error);
        // A stop is no verdict of the board's: it is neither failed nor passed.
        run.result.outcome = run.result.failure == Failure::interrupted ? BoardOutcome::stopped
                                                                        : BoardOutcome::error;
    } else if (run.value != 0) {
        run.result.outcome = BoardOutcome::fail;
        if (run.result.failure == Failure::none) {
            run.result.failure = Failure::other;
        }
    } else {
        run.result.outcome = BoardOutcome::pass;
        run.result.message.clear();
        run.result.failure = Failure::none;
    }
}

void serve_one(XUsbCom& dev, const DeviceJob& job, const Station& station, BoardRun& run,
               const std::vector<BoardRun>& earlier) {
    run.result.board = dev.name();
    run.result.serial = dev.serial();
    run.result.device = dev.device_number();
    if (cancel_requested()) {
        run.result.outcome = BoardOutcome::not_started;
        run.result.message = result_word(BoardOutcome::not_started);
        run.result.failure = Failure::not_started;
        run.error = std::make_exception_ptr(ExitRequest(STATUS_INTERRUPTED));
        return;
    }
    run.started = start_of(dev.name(), earlier);
    BoardContext board(run.result, station, run.started);
    // The time bound holds over every transfer, not only the progress words.
    dev.set_transfer_check([&board] { board.check_deadline(); });
    try {
        station.board_started(dev.name());
        run.value = job(dev, board);
    } catch (const BoardTimeout& timeout) {
        board.print_failure(Failure::out_of_time, timeout.what());
        run.value = 1;
    } catch (...) {
        run.error = std::current_exception();
    }
    dev.set_transfer_check({});
    board.lines().end();
    end_of(run);
    // The board's row, if it has one, ends with its verdict.
    if (station.label_lines) {
        out::end_row(board_label(dev.name()),
                     out::painted(result_word(run.result.outcome), outcome_tone(run.result.outcome),
                                  out::colour_on(stderr)));
    }
}

// The boards past the first eight of the list wait for a thread: named, so that a station
// sees which ("12 boards: 8 at a time, 4 waiting: 1-9, 1-10, 1-11, 1-12").
void say_waiting(const std::vector<XUsbCom*>& devices, out::LinePrinter& lines) {
    if (devices.size() <= MAX_DEVICE_THREADS) {
        return;
    }
    std::string names;
    for (std::size_t i = MAX_DEVICE_THREADS; i < devices.size(); ++i) {
        names += (names.empty() ? "" : ", ") + devices[i]->name();
    }
    lines.print(std::to_string(devices.size()) + " boards: " + std::to_string(MAX_DEVICE_THREADS) +
                " at a time, " + std::to_string(devices.size() - MAX_DEVICE_THREADS) +
                " waiting: " + names);
}

}  // namespace

// Runs every job to its end, taking the links in list order; no thread outlives the call and
// nothing is looked at before all jobs have ended.
std::vector<BoardRun> serve_boards(const std::vector<XUsbCom*>& devices, const DeviceJob& job,
                                   const Station& station, const std::string& operation,
                                   const std::vector<BoardRun>& earlier, bool tell_each) {
    std::vector<BoardRun> runs(devices.size());
    for (BoardRun& run : runs) {
        run.result.operation = operation;
    }
    say_waiting(devices, station.printer());
    // The boards' meters share the rows at the terminal's foot while they run.
    std::optional<out::BoardRows> rows;
    if (station.label_lines && !station.progress_lines) {
        rows.emplace();
    }
    std::atomic<std::size_t> next{0};
    std::mutex telling;
    auto worker = [&] {
        for (std::size_t i = next++; i < devices.size(); i = next++) {
            serve_one(*devices[i], job, station, runs[i], earlier);
            if (tell_each) {
                const std::lock_guard<std::mutex> guard(telling);
                station.board_finished(runs[i].result);
            }
        }
    };
    std::vector<std::thread> pool;
    const std::size_t threads = std::min(MAX_DEVICE_THREADS, devices.size());
    pool.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error&) {
            // The threads already running take the remaining jobs.
            if (pool.empty()) {
                throw;
            }
            break;
        }
    }
    for (auto& thread : pool) {
        thread.join();
    }
    return runs;
}

BoardRun refused_run(const RefusedBoard& refused, const std::string& operation) {
    BoardRun run;
    run.result.board = refused.path;
    run.result.operation = operation;
    run.error = std::make_exception_ptr(ExitRequest(refused.error, refused.failure));
    run.started = Clock::now();
    end_of(run);
    return run;
}

}  // namespace qv20
