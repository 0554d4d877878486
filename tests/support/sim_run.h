#pragma once

// Runs a program as the child of the virtual board host and collects what it printed and the
// board's log of the wire traffic.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qv20test {

// `status` is qv20-sim's: the child's, or 124/125 from the host.
struct SimResult : ProcessResult {
    std::vector<nlohmann::json> log;  // every line of the board log

    // The log lines of one kind ("control", "bulk_out", "bulk_in", "event", ...), in order.
    std::vector<nlohmann::json> of_kind(const std::string& kind, int board = -1) const;
    // The wire transfers (control and bulk) of one board, in order.
    std::vector<nlohmann::json> transfers(int board = 0) const;
};

struct SimRun {
    std::string script = R"({"boards":[{}]})";  // empty: none (the host's own --boards)
    std::vector<std::string> command;
    std::string workdir;  // empty: a fresh temporary directory
    std::vector<std::string> extra_sim_args;
    Environment env;
    // Off for timing runs: the log writes every byte of every transfer.
    bool log = true;
};

// Runs `run.command` as the child of qv20-sim with the script, in its working directory.
SimResult run_under_sim(const SimRun& run);

// Whether /sys is mounted. Where it is not (a package build's chroot), umockdev cannot send the
// virtual boards' uevents and says so on the standard error that the child shares: the tests
// that compare that output exactly are skipped there, with NO_SYS as the reason.
bool sys_is_mounted();
inline constexpr const char* NO_SYS =
    "no /sys mounted: umockdev's uevent errors would join the program's standard error";

// The running program's own path.
std::string self_path();
std::string hex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> pattern_bytes(std::size_t size, uint8_t seed = 1);

// A board's "plug" array: `count` plug-ins from `first_ms` on, one each `period_ms`, each
// pulled out `on_ms` after it came but the last, which stays.
std::string plug_ins(int first_ms, int period_ms, int on_ms, int count);

}  // namespace qv20test
