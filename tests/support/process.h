#pragma once

// The tests' one process runner.

#include <string>
#include <utility>
#include <vector>

namespace qv20test {

struct ProcessResult {
    // The exit status, or -1 when the process did not exit by itself (a signal, a sanitizer).
    int status = -1;
    std::string out;
    std::string err;
    double seconds = 0;      // from the start to the end of the wait
    double cpu_seconds = 0;  // of the process and the children it waited for (not on Windows)
};

// Variables set for the child on top of the test's own environment (not on Windows).
using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs `argv` (argv[0] the program's path) in the working directory `dir` and waits for it.
// Standard output and error go to files rather than pipes, so that a talkative child can never
// block on a full pipe while the test waits; on Windows, lines come back ending in LF alone.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& dir,
                          const Environment& env = {});

}  // namespace qv20test
