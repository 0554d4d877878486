#include "engine/files.h"

#include <filesystem>
#include <system_error>

#include "base/exit_request.h"
#include "base/file_io.h"
#include "base/file_name.h"
#include "base/output.h"
#include "engine/error_text.h"

namespace qv20 {

namespace {

void require_payload_size(uint64_t size, const std::string& name, uint64_t max_size,
                          out::LinePrinter& lines) {
    if (size == 0) {
        end_after_line(name + " is empty", STATUS_NO_FILE, lines);
    }
    if (size > max_size) {
        end_after_line(name + " is too long: " + std::to_string(size) + " bytes, at most " +
                           std::to_string(max_size) + " fit",
                       STATUS_NO_FILE, lines);
    }
}

}  // namespace

Bytes read_payload(const std::string& path, const std::string& name, const std::string& failed_line,
                   uint64_t max_size, out::LinePrinter& lines) {
    // A size the file system cannot tell (a directory, a file that cannot be reached) is left
    // to the read to report.
    std::error_code unknown;
    const auto size = std::filesystem::file_size(system_path(path), unknown);
    if (!unknown) {
        require_payload_size(size, name, max_size, lines);
    }
    Bytes data = read_input(path, failed_line, lines);
    require_payload_size(data.size(), name, max_size, lines);
    return data;
}

Bytes read_input(const std::string& path, const std::string& failed_line, out::LinePrinter& lines) {
    try {
        return read_binary_file(path, input::BOARD_IMAGE);
    } catch (const std::system_error& error) {
        lines.print(failed_line);
        throw ExitRequest(error.what());
    }
}

}  // namespace qv20
