#pragma once

#include <string>
#include <vector>

namespace qv20sim {

struct Options {
    int boards = 1;
    std::string script_path;
    std::string log_path;
    unsigned watchdog_s = 120;
    std::vector<std::string> command;
};

// Runs the whole session: boards up, COMMAND as a preloaded child, boards down.
// Returns the process's exit status (COMMAND's, 124 watchdog, 125 script not followed).
int run_session(const Options& options);

}  // namespace qv20sim
