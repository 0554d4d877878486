/*
 * Turns a file name into a path that exists: the name as given wins, then the install directory is
 * tried, and the text "not found" stands for a miss. locate_file picks the directory of the
 * running system, while locate_file_on searches with both passed in.
 */
#include "engine/locate.h"

#ifndef _WIN32
#include <sys/utsname.h>
#endif

#include <filesystem>
#include <system_error>

#include "base/file_name.h"
#include "engine/constants.h"
#include "engine/operations.h"

namespace qv20 {

// A lookup that fails with a system error answers false instead of throwing, because the
// error_code overload is used.
bool entry_exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(system_path(path), error);
}

namespace {

// The only place that asks which system this is.
std::string system_name() {
#ifdef _WIN32
    return "Windows";
#else
    struct utsname names {};
    return ::uname(&names) == 0 ? names.sysname : "";
#endif
}

}  // namespace

std::string locate_file_on(const std::string& name, const std::string& subdir,
                           const std::string& system, const std::string& install_dir) {
    if (entry_exists(name)) {
        return name;
    }
    std::string separator;
    if (system == "Windows") {
        separator = "\\";
    } else if (system == "Linux") {
        separator = "/";
    } else {
        return "not found";
    }
    // No separator is added after install_dir, so it must end in one: "/opt/" with "a" and "b.bin"
    // gives "/opt/a/b.bin".
    std::string candidate = install_dir + (subdir.empty() ? "" : subdir + separator) + name;
    return entry_exists(candidate) ? candidate : "not found";
}

std::string init_blob_folder() {
    const std::string install = system_name() == "Windows" ? WINDOWS_PATH : LINUX_PATH;
    return install + "ddrimg";
}

std::string locate_file(const std::string& name, const std::string& subdir) {
    const std::string system = system_name();
    return locate_file_on(name, subdir, system, system == "Windows" ? WINDOWS_PATH : LINUX_PATH);
}

}  // namespace qv20
