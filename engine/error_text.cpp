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
        if (request.has_message()) {
            return request.text();
        }
        // A bare status after its line ("No board at 1-2"): that line says why.
        return request.said().empty() ? "exit status " + request.text() : request.said();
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

void end_after_line(const std::string& line, int status, out::LinePrinter& lines) {
    lines.print(line);
    throw ExitRequest(status, line);
}

}  // namespace qv20
