#include "base/exit_status.h"

#include <cstdio>
#include <exception>
#include <string>

#include "base/exit_request.h"
#include "base/output.h"
#include "base/program.h"
#include "base/shown_text.h"

namespace qv20 {
namespace {

// A message may hold a name from outside; it is one line.
int report(const std::string& text) {
    out::write_err(shown_text(text));
    out::write_err("\n");
    return STATUS_FAILED;
}

}  // namespace

int exit_status_of(const std::function<void()>& action, int orderly_stop) {
    try {
        action();
        return STATUS_OK;
    } catch (const ExitRequest& request) {
        // A bare status follows the operation's own line on standard output; nothing to add.
        if (request.has_message()) {
            return report(request.text());
        }
        return request.status() == STATUS_OK ? orderly_stop : request.status();
    } catch (const std::exception& error) {
        return report(error.what());
    } catch (...) {
        // Nothing in the engine throws a non-exception, but a failure must never end as 0.
        return report("Unknown error");
    }
}

int guarded_main(const std::function<int()>& run) {
    start_program();
    int status = STATUS_FAILED;
    try {
        status = run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", shown_text(error.what()).c_str());
    }
    return finish_program(status);
}

}  // namespace qv20
