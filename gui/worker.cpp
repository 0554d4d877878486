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

void Worker::run() {
    try {
        job_();
    } catch (const qv20::ExitRequest& e) {
        report("SystemExit: " + e.text());
    } catch (const std::exception& e) {
        report(std::string("An Error occurred: ") + e.what());
    } catch (...) {
        report("except");
    }
}

}  // namespace qv20gui
