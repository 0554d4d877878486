#include "engine/collect.h"

#include "base/cancel.h"
#include "base/output.h"

namespace qv20 {

RunCounts collect(const std::vector<BoardRun>& runs, const Station& station) {
    for (const BoardRun& run : runs) {
        station.board_ended(run.result);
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
                         const Station& station, const std::string& operation) {
    return collect(serve_boards(devices, job, station, operation), station);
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
        ++(run.value == 0 && !run.error ? counts.success : counts.failed);
    }
    return counts;
}

}  // namespace qv20
