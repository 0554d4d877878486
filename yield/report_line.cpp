#include "yield/report_line.h"

#include <nlohmann/json.hpp>

#include "base/json_brief.h"
#include "base/json_read.h"
#include "yield/map_shape.h"
#include "yield/report_time.h"

namespace qv20::yield {
namespace {

using nlohmann::json;
using Kind = LineReading::Kind;

LineReading broken(std::string problem) {
    LineReading reading;
    reading.kind = Kind::BROKEN;
    reading.problem = std::move(problem);
    return reading;
}

bool blank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The field as a string, or nullptr when it is missing or of another type.
const std::string* string_field(const json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>()
                                                       : nullptr;
}

std::string missing(const char* name, const char* what) {
    return std::string("no \"") + name + "\" " + what;
}

bool read_arguments(const json& object, std::vector<std::string>& arguments) {
    const auto found = object.find("arguments");
    if (found == object.end() || !found->is_array()) {
        return false;
    }
    for (const auto& word : *found) {
        if (!word.is_string()) {
            return false;
        }
        arguments.push_back(word.get<std::string>());
    }
    return true;
}

// Empty when the map is sound, else what is wrong with it.
std::string read_map(const json& object, const MapShape& shape, std::vector<uint8_t>& map) {
    const auto found = object.find("map");
    if (found == object.end() || !found->is_array()) {
        return missing("map", "array");
    }
    if (found->size() != shape.cells()) {
        return "\"map\" has " + std::to_string(found->size()) + " cells, not " +
               std::to_string(shape.cells());
    }
    map.reserve(shape.cells());
    for (const auto& cell : *found) {
        // One type test per cell: a log of many boards holds hundreds of thousands of them.
        const auto* value = cell.get_ptr<const json::number_unsigned_t*>();
        if (value == nullptr || *value > 255) {
            return "\"map\" cell " + std::to_string(map.size()) + " is " + json_brief(cell) +
                   ", not a byte";
        }
        map.push_back(static_cast<uint8_t>(*value));
    }
    return {};
}

// Fills `run` from an object whose operation has a map; empty when sound, else the problem.
std::string read_run(const json& object, const MapShape& shape, ReportRun& run) {
    const std::string* time = string_field(object, "time");
    if (time == nullptr) {
        return missing("time", "text");
    }
    const auto when = parse_report_time(*time);
    if (!when) {
        return "\"time\" " + json_brief(*time) + " is not an ISO 8601 time";
    }
    run.time = *when;
    const std::string* board = string_field(object, "board");
    if (board == nullptr) {
        return missing("board", "text");
    }
    run.board = *board;
    if (!read_arguments(object, run.arguments)) {
        return missing("arguments", "array of texts");
    }
    const std::string* result = string_field(object, "result");
    if (result == nullptr) {
        return missing("result", "text");
    }
    if (*result != "pass" && *result != "fail" && *result != "error") {
        return "\"result\" " + json_brief(*result) + " is not \"pass\", \"fail\" or \"error\"";
    }
    run.passed = *result == "pass";
    return run.passed ? read_map(object, shape, run.map) : std::string();
}

}  // namespace

LineReading read_report_line(std::string_view line) {
    if (blank(line)) {
        return {};
    }
    json object;
    try {
        object = read_json(line, BeyondDouble::refused);
    } catch (const JsonError& error) {
        // A number beyond a double's range, such as 1e999.
        return broken(error.out_of_range
                          ? "not JSON (a number out of range)"
                          : "not JSON (at character " + std::to_string(error.byte) + ")");
    }
    if (!object.is_object()) {
        return broken("not a JSON object");
    }
    const std::string* operation = string_field(object, "operation");
    if (operation == nullptr) {
        return broken(missing("operation", "text"));
    }
    const auto shape = shape_of(*operation);
    if (!shape) {
        return {};
    }
    LineReading reading;
    reading.kind = Kind::RUN;
    reading.run.operation = *operation;
    std::string problem = read_run(object, *shape, reading.run);
    return problem.empty() ? reading : broken(std::move(problem));
}

}  // namespace qv20::yield
