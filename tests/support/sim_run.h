#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qv20test {

struct SimResult {
    int status = -1;  // exit status of qv20-sim (the child's, or 124/125 from the host)
    std::string out;
    std::string err;
    double seconds = 0;
    std::vector<nlohmann::json> log;  // every line of the board log

    // The log lines of one kind ("control", "bulk_out", "bulk_in", "event", ...), in order.
    std::vector<nlohmann::json> of_kind(const std::string& kind, int board = -1) const;
    // The wire transfers (control and bulk) of one board, in order.
    std::vector<nlohmann::json> transfers(int board = 0) const;
};

struct SimRun {
    std::string script = R"({"boards":[{}]})";
    std::vector<std::string> command;
    std::string workdir;  // empty: a fresh temporary directory
    std::vector<std::string> extra_sim_args;
    std::vector<std::pair<std::string, std::string>> env;
    // Off for timing runs: the log writes every byte of every transfer.
    bool log = true;
};

// Runs `run.command` as the child of qv20-sim with the script, in its working directory.
SimResult run_under_sim(const SimRun& run);

// A fresh temporary directory, removed by the caller (or left for inspection).
std::string make_temp_dir();
// The running program's own path.
std::string self_path();
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
std::string hex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> pattern_bytes(std::size_t size, uint8_t seed = 1);

}  // namespace qv20test
