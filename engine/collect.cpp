#include "engine/collect.h"

#include <algorithm>

#include "base/cancel.h"

namespace qv20 {

RunCounts collect(const std::vector<BoardRun>& runs, const Station& station) {
    for (const BoardRun& run : runs) {
        station.board_ended(run.result);
    }
    // A stop is no board's failure: it ends the operation.
    throw_if_cancelled();
    RunCounts counts;
    for (const BoardRun& run : runs) {
        if (run.error && !station.errors_per_board) {
            std::rethrow_exception(run.error);
        }
        if (run.error) {
            counts.errors.push_back(run.result.message);
        }
        // A run whose value is 0 but which also holds an error counts as failed.
        ++(run.value == 0 && !run.error ? counts.success : counts.failed);
    }
    return counts;
}

RunCounts run_on_devices(const std::vector<XUsbCom*>& devices, const DeviceJob& job,
                         const Station& station, const std::string& operation) {
    return collect(serve_boards(devices, job, station, operation), station);
}

RunCounts run_on_devices(const XUsbComList& list, const DeviceJob& job, const Station& station,
                         const std::string& operation) {
    // A board that could not be opened has ended before the others start.
    for (const RefusedBoard& refused : list.refused()) {
        station.board_finished(refused_run(refused, operation).result);
    }
    return collect(
        with_refused(serve_boards(list.get_dev(), job, station, operation), list, operation),
        station);
}

std::vector<BoardRun> with_refused(std::vector<BoardRun> runs, const XUsbComList& list,
                                   const std::string& operation) {
    for (const RefusedBoard& refused : list.refused()) {
        // Each insert shifts the later places: with two runs and refusals at places 1 and 3, the
        // first insert makes three runs, so the second goes at the end.
        const auto place = static_cast<std::ptrdiff_t>(std::min(refused.place, runs.size()));
        runs.insert(runs.begin() + place, refused_run(refused, operation));
    }
    return runs;
}

}  // namespace qv20
