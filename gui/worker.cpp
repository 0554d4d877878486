#include "gui/worker.h"

#include <exception>
#include <string>

#include "base/exit_request.h"
#include "base/output.h"

namespace qv20gui {
namespace {

void report(const std::string& line) {
    try {
        qv20::out::print(line);
    } catch (...) {
        // Out of memory while reporting: there is no other way left to tell the user.
    }
}

}  // namespace

JobEnd Worker::runJob() {
    JobEnd end;
    try {
        job_();
    } catch (const qv20::ExitRequest& e) {
        const bool stopped = !e.has_message() && e.status() == qv20::STATUS_INTERRUPTED;
        // A stop is the user's own: the window says "Stopped" and why the board goes on.
        if (!stopped) {
            report("SystemExit: " + e.text());
        }
        end.status = e.status();
        end.kind = stopped ? JobEnd::Kind::Stopped : JobEnd::Kind::ExitRequest;
        if (e.has_message()) {
            end.text = e.text();
        }
        end.said = e.said();
    } catch (const std::exception& e) {
        report(std::string("An Error occurred: ") + e.what());
        end.kind = JobEnd::Kind::Error;
        end.text = e.what();
    } catch (...) {
        report("except");
        end.kind = JobEnd::Kind::Error;
        end.text = "except";
    }
    return end;
}

void Worker::run() {
    const JobEnd end = runJob();
    if (endHandler_) {
        try {
            endHandler_(end);
        } catch (...) {
            // Out of memory while queueing the end for the window: nothing more can be done.
        }
    }
}

}  // namespace qv20gui
