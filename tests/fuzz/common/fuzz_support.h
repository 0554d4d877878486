#pragma once

// What several fuzz targets share: a failed check ends the run where libFuzzer sees it, and the
// targets that read and write files work in a scratch folder of their own.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/output.h"

namespace qv20fuzz {

inline void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// Every run writes and syncs files: a memory-backed folder keeps the fuzzer fast. The engine's
// messages are dropped. Returns true, so that it can initialise a static.
inline bool enter_scratch_dir(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / ("qv20-fuzz-" + name + "-XXXXXX")).string();
    require(mkdtemp(pattern.data()) != nullptr);
    fs::current_path(pattern);
    static const fs::path dir = pattern;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    });
    qv20::out::set_stdout_sink([](std::string_view) {});
    return true;
}

}  // namespace qv20fuzz
