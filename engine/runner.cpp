#include "engine/runner.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include "base/cancel.h"
#include "engine/run_events.h"

namespace qv20 {

bool mp_mode = false;

void switch_mp_mode(bool /*flag*/) {
    mp_mode = !mp_mode;
}

void require_devices(const XUsbComList& list) {
    if (list.get_dev().empty()) {
        out::print("Device not found");
        throw ExitRequest(STATUS_NO_BOARD);
    }
}

std::unique_ptr<XUsbComList> find_devices() {
    auto list = std::make_unique<XUsbComList>(mp_mode);
    require_devices(*list);
    return list;
}

namespace {

constexpr std::size_t MAX_DEVICE_THREADS = 8;

struct JobResult {
    int value = 0;
    std::exception_ptr error;
};

// Runs every job to its end on at most 8 threads, taking the links in list order; no thread
// outlives the call and nothing is looked at before all jobs have ended.
std::vector<JobResult> run_all(const std::vector<XUsbCom*>& devices, const DeviceJob& job) {
    std::vector<JobResult> results(devices.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < devices.size(); i = next++) {
            try {
                events::note_board_started(devices[i]->name());
                results[i].value = job(*devices[i]);
            } catch (...) {
                results[i].error = std::current_exception();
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
    return results;
}

}  // namespace

RunCounts run_on_devices(const std::vector<XUsbCom*>& devices, const DeviceJob& job) {
    RunCounts counts;
    for (const JobResult& result : run_all(devices, job)) {
        if (result.error) {
            std::rethrow_exception(result.error);
        }
        ++(result.value == 0 ? counts.success : counts.failed);
    }
    return counts;
}

RunCounts run_reporting_errors(const std::vector<XUsbCom*>& devices, const DeviceJob& job) {
    const std::vector<JobResult> results = run_all(devices, job);
    // A stop is no board's failure: it ends the operation.
    throw_if_cancelled();
    RunCounts counts;
    for (const JobResult& result : results) {
        if (result.error) {
            try {
                std::rethrow_exception(result.error);
            } catch (const std::exception& e) {
                out::print(e.what());
            } catch (...) {
                out::print("Unknown error");
            }
        }
        ++(result.value == 0 && !result.error ? counts.success : counts.failed);
    }
    return counts;
}

void print_summary(const RunCounts& counts, const char* success_words, const char* failed_words) {
    out::print(std::string(success_words) + " " + std::to_string(counts.success) + " device(s)");
    if (counts.failed > 0) {
        out::print(std::string(failed_words) + " " + std::to_string(counts.failed) + " device(s)");
    }
}

void require_all_passed(const RunCounts& counts) {
    if (counts.failed > 0) {
        throw ExitRequest(STATUS_FAILED);
    }
}

}  // namespace qv20
