#pragma once

// wendrel on a test station under the virtual board host: a shell around it, the report read
// back, the lines of an output.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/wendrel_under_sim.h"
#include "tests/support/sim_run.h"

namespace qv20test {

// The line after "Receive ACK error".
inline constexpr const char* ACK_HINT =
    "the board may still be busy with an earlier run that was stopped: power it up and attach it "
    "again";

class StationFixture : public WendrelUnderSim {
  protected:
    // Runs a shell script under the host; $W is the program.
    SimResult shell(const std::string& script, const std::string& commands,
                    const std::vector<std::string>& sim_args = {}) {
        SimRun sim;
        sim.script = script;
        sim.workdir = dir_;
        sim.command = {"/bin/sh", "-c", commands};
        sim.env = {{"W", WENDREL_PATH}};
        sim.extra_sim_args = sim_args;
        return run_under_sim(sim);
    }
    // `size` bytes of the test pattern.
    void put(const std::string& name, std::size_t size) {
        const auto bytes = pattern_bytes(size);
        WendrelUnderSim::put(name, std::string(bytes.begin(), bytes.end()));
    }
};

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The boards' verdict lines ("[1-2] pass", "[1-3] fail: TEXT", "[1-4] not started"), in the
// order they came.
inline std::vector<std::string> verdict_lines(const std::string& text) {
    const std::regex verdict(R"(\[[0-9][0-9.-]*\] (pass|fail|error|not started)(: .*|; .*)?)");
    std::vector<std::string> found;
    for (const auto& line : lines_of(text)) {
        if (std::regex_match(line, verdict)) {
            found.push_back(line);
        }
    }
    return found;
}

inline bool has_line(const std::string& text, const std::string& line) {
    const auto lines = lines_of(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The host's events of one board ("open", "claim", ...).
inline std::vector<std::string> events(const SimResult& r, int board) {
    std::vector<std::string> names;
    for (const auto& e : r.of_kind("event", board)) {
        names.push_back(e["event"].get<std::string>());
    }
    return names;
}

inline std::vector<nlohmann::json> report_lines(const std::string& file) {
    std::vector<nlohmann::json> lines;
    for (const auto& line : lines_of(read_file(file))) {
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

}  // namespace qv20test
