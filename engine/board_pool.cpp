#include "engine/board_pool.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>

#include "base/output.h"
#include "engine/board_run.h"
#include "engine/error_text.h"

namespace qv20 {
namespace {

constexpr std::size_t MAX_DEVICE_THREADS = 8;

void serve_one(XUsbCom& dev, const DeviceJob& job, const Station& station, BoardRun& run) {
    run.result.board = dev.name();
    BoardScope scope(run.result, station.timeout_s);
    std::optional<out::ThreadLinePrefix> prefix;
    if (station.label_lines) {
        prefix.emplace("[" + dev.name() + "] ");
    }
    try {
        station.board_started(dev.name());
        run.value = job(dev);
    } catch (const BoardTimeout& timeout) {
        print_failure(timeout.what());
        run.value = 1;
    } catch (...) {
        run.error = std::current_exception();
    }
    if (run.error) {
        run.result.outcome = BoardOutcome::error;
        run.result.message = error_text(run.error);
    } else if (run.value != 0) {
        run.result.outcome = BoardOutcome::fail;
    } else {
        run.result.outcome = BoardOutcome::pass;
        run.result.message.clear();
    }
}

}  // namespace

// Runs every job to its end, taking the links in list order; no thread outlives the call and
// nothing is looked at before all jobs have ended.
std::vector<BoardRun> serve_boards(const std::vector<XUsbCom*>& devices, const DeviceJob& job,
                                   const Station& station, const std::string& operation) {
    std::vector<BoardRun> runs(devices.size());
    for (BoardRun& run : runs) {
        run.result.operation = operation;
    }
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < devices.size(); i = next++) {
            serve_one(*devices[i], job, station, runs[i]);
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

}  // namespace qv20
