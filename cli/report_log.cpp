#include "cli/report_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace qv20 {
namespace {

[[noreturn]] void fail(const std::string& step, const std::string& path, int error) {
    throw std::system_error(error, std::generic_category(), step + " '" + path + "'");
}

}  // namespace

ReportLog::ReportLog(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        fail("cannot open the report", path, errno);
    }
}

ReportLog::~ReportLog() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void ReportLog::append(const nlohmann::ordered_json& line) {
    // Bytes that are not UTF-8 (a file name, say) are replaced rather than refused.
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    ssize_t written;
    do {
        written = ::write(fd_, text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        fail("cannot write the report", path_, errno);
    }
    if (static_cast<std::size_t>(written) != text.size()) {
        fail("cannot write the report", path_, ENOSPC);
    }
}

std::string utc_now_iso8601() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace qv20
