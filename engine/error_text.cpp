#include "engine/error_text.h"

#include "base/exit_request.h"
#include "base/output.h"

namespace qv20 {

std::string error_text(const std::exception_ptr& error) {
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

Failure error_failure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ExitRequest& request) {
        return request.failure();
    } catch (...) {
        return Failure::other;
    }
}

void end_after_line(const std::string& line, int status) {
    out::print(line);
    throw ExitRequest(status, line);
}

}  // namespace qv20
