#pragma once

// Lines of a results log as `wendrel --report` writes them, for the yield tests and benchmark.

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace qv20::test {

struct ReportLine {
    std::string time;
    std::string board;
    std::string operation;
    std::vector<std::string> arguments;
    std::string result;
    std::vector<int> map;  // left out of the line when empty
    // Fields of newer lines ("options", "settings", "session", "host", "serial", "label"),
    // added after the others.
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
};

inline std::string json_line(const ReportLine& line) {
    nlohmann::ordered_json object = {
        {"time", line.time},
        {"board", line.board},
        {"operation", line.operation},
        {"arguments", line.arguments},
        {"result", line.result},
        {"message", line.result == "pass" ? "Test Pass" : "Test Fail"}};
    if (!line.map.empty()) {
        object["map"] = line.map;
    }
    for (const auto& [name, value] : line.extra.items()) {
        object[name] = value;
    }
    return object.dump() + "\n";
}

// An SDH map with 1 where `passes(clock, row, column)`, else 0.
inline std::vector<int> sdh_map(const std::function<bool(int, int, int)>& passes) {
    std::vector<int> map;
    for (int cell = 0; cell < 512; ++cell) {
        map.push_back(passes(cell / 64, cell / 8 % 8, cell % 8) ? 1 : 0);
    }
    return map;
}

// An SPI map with 1 where `passes(row, column)`, else 0.
inline std::vector<int> spi_map(const std::function<bool(int, int)>& passes) {
    std::vector<int> map;
    for (int cell = 0; cell < 96; ++cell) {
        map.push_back(passes(cell / 8, cell % 8) ? 1 : 0);
    }
    return map;
}

}  // namespace qv20::test
