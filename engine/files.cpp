#include "engine/files.h"

#include <system_error>

#include "base/exit_request.h"
#include "base/file_io.h"
#include "base/output.h"

namespace qv20 {

Bytes read_input(const std::string& path, const std::string& failed_line) {
    try {
        return read_binary_file(path);
    } catch (const std::system_error& error) {
        out::print(failed_line);
        throw ExitRequest(error.what());
    }
}

}  // namespace qv20
