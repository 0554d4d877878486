/*
 * Finds the boards an operation serves, runs its job on them in parallel and turns the outcomes
 * into counts or an exception. find_devices yields the links; serve_boards gives each link a
 * BoardRun slot, in which serve_one keeps either a value or a captured exception. After the join
 * the calling thread reads the slots, through collect, which raises the first error again, or
 * report_errors, which prints errors and counts them as failures. mp_mode is a plain global read
 * during enumeration, so set it before find_devices.
 */
#include "engine/runner.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>

#include "base/cancel.h"
#include "engine/board_link.h"
#include "engine/board_run.h"
#include "engine/run_events.h"

namespace qv20 {

bool mp_mode = false;

void switch_mp_mode(bool /*flag*/) {
    mp_mode = !mp_mode;
}

BoardChoice chosen_boards(const Station& station) {
    // Only the default choice widens; a station that names a path keeps that choice even with
    // mp_mode on.
    if (mp_mode && station.boards.kind == BoardChoice::Kind::first) {
        return BoardChoice::every_board();
    }
    return station.boards;
}

void require_devices(const XUsbComList& list) {
    require_chosen(list, BoardChoice::first_board());
}

void require_chosen(const XUsbComList& list, const BoardChoice& choice) {
    if (!list.get_dev().empty()) {
        return;
    }
    out::print(choice.kind == BoardChoice::Kind::at_path ? "No board at " + choice.path
                                                         : std::string("Device not found"));
    throw ExitRequest(STATUS_NO_BOARD);
}

std::unique_ptr<XUsbComList> find_devices(const Station& station) {
    const BoardChoice choice = chosen_boards(station);
    auto list = std::make_unique<XUsbComList>(board_wire(), choice);
    require_chosen(*list, choice);
    // require_chosen has thrown on an empty list by now, so front() has an element.
    if (choice.kind == BoardChoice::Kind::first && list->found() > 1 && station.on_first_of_many) {
        station.on_first_of_many(list->found(), list->get_dev().front()->name());
    }
    return list;
}

namespace {

constexpr std::size_t MAX_DEVICE_THREADS = 8;

}  // namespace

std::string error_text(const std::exception_ptr& error) {
    // Rethrowing gives access to the type behind the pointer, which must not be null; serve_one
    // calls this only with an error held.
    try {
        std::rethrow_exception(error);
    } catch (const ExitRequest& request) {
        if (request.status() == STATUS_INTERRUPTED) {
            return "Interrupted";
        }
        return request.has_message() ? request.text() : "exit status " + request.text();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

namespace {

void serve_one(XUsbCom& dev, const DeviceJob& job, const Station& station, BoardRun& run) {
    run.result.board = dev.name();
    // Declared before prefix, so it covers the whole job and ends after the prefix is gone.
    BoardScope scope(run.result, station.timeout_s);
    std::optional<out::ThreadLinePrefix> prefix;
    if (station.label_lines) {
        prefix.emplace("[" + dev.name() + "] ");
    }
    try {
        events::note_board_started(dev.name());
        run.value = job(dev);
    } catch (const BoardTimeout& timeout) {
        print_failure(timeout.what());
        run.value = 1;
    } catch (...) {
        // An exception leaving a thread's function would end the process, so it is held here for
        // the calling thread.
        run.error = std::current_exception();
    }
    // Checked before value, which is still 0 when the job raised and would read as a pass.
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

// Runs every job to its end on at most 8 threads, taking the links in list order; no thread
// outlives the call and nothing is looked at before all jobs have ended.
std::vector<BoardRun> serve_boards(const std::vector<XUsbCom*>& devices, const DeviceJob& job,
                                   const Station& station) {
    // Sized before any thread starts and not resized, so each worker writes its own elements
    // without a lock.
    std::vector<BoardRun> runs(devices.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        // next++ hands out each index once. With 10 links, 8 threads take 0 to 7 and whichever
        // finish first take 8 and 9.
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
            // Leaves the loop, not the function: destroying a thread that was not joined would
            // call std::terminate.
            break;
        }
    }
    for (auto& thread : pool) {
        thread.join();
    }
    return runs;
}

RunCounts collect(const std::vector<BoardRun>& runs, const Station& station) {
    // Told before the loop below can raise, so an error on the first board does not hide later
    // results from the station.
    if (station.on_result) {
        for (const BoardRun& run : runs) {
            station.on_result(run.result);
        }
    }
    RunCounts counts;
    for (const BoardRun& run : runs) {
        if (run.error) {
            std::rethrow_exception(run.error);
        }
        ++(run.value == 0 ? counts.success : counts.failed);
    }
    return counts;
}

RunCounts run_on_devices(const std::vector<XUsbCom*>& devices, const DeviceJob& job,
                         const Station& station) {
    return collect(serve_boards(devices, job, station), station);
}

RunCounts report_errors(const std::vector<BoardRun>& runs) {
    // A stop is no board's failure: it ends the operation.
    throw_if_cancelled();
    RunCounts counts;
    for (const BoardRun& run : runs) {
        if (run.error) {
            try {
                std::rethrow_exception(run.error);
            } catch (const std::exception& e) {
                out::print(e.what());
            } catch (...) {
                out::print("Unknown error");
            }
        }
        // Values 0 and 1 and one held error give success 1 and failed 2; the error is tested too
        // because its value is still 0.
        ++(run.value == 0 && !run.error ? counts.success : counts.failed);
    }
    return counts;
}

RunCounts run_reporting_errors(const std::vector<XUsbCom*>& devices, const DeviceJob& job,
                               const Station& station) {
    return report_errors(serve_boards(devices, job, station));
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
