#pragma once

#include <string>
#include <vector>

namespace qv20::test {

struct ProcessResult {
    // The exit status, or -1 when the process did not exit by itself (a signal, a sanitizer).
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `argv` (argv[0] the program's path) in the working directory `dir` and waits for it.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& dir);

// A fresh empty directory under the system's temporary directory.
std::string make_temp_dir();

std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);

}  // namespace qv20::test
