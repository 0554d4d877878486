#include "yield/report_line.h"

#include <nlohmann/json.hpp>

#include "base/board_line.h"
#include "base/json_brief.h"
#include "base/json_read.h"
#include "base/map_shape.h"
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

// A field that is text or null (or missing, in older lines): false when it is of another type.
bool read_optional_text(const json& object, const char* name, std::string& text) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) {
        return true;
    }
    if (!found->is_string()) {
        return false;
    }
    text = found->get<std::string>();
    return true;
}

// Under --watch, the board's plug-in at its port: a count from 1. Empty when sound (or
// missing), else the problem.
std::string read_plug(const json& object, ReportRun& run) {
    const auto found = object.find("plug");
    if (found == object.end() || found->is_null()) {
        return {};
    }
    const auto* count = found->get_ptr<const json::number_unsigned_t*>();
    if (count == nullptr || *count == 0 || *count > INT32_MAX) {
        return "\"plug\" " + json_brief(*found) + " is not a count of plug-ins";
    }
    run.plug = static_cast<int>(*count);
    return {};
}

// Who ran the run, on which board: empty when sound, else the problem.
std::string read_origin(const json& object, ReportRun& run) {
    for (const auto& [name, text] : {std::pair<const char*, std::string*>{"session", &run.session},
                                     {"host", &run.host},
                                     {"serial", &run.serial},
                                     {"label", &run.label}}) {
        if (!read_optional_text(object, name, *text)) {
            return std::string("\"") + name + "\" is neither text nor null";
        }
    }
    return {};
}

// The bus width of an SDH run: the "options" "bus_width" of newer lines, else the board's
// default of 4 bits. Empty when sound, else the problem.
std::string read_bus_width(const json& object, RunSettings& settings) {
    settings.bus_width = 4;
    const auto options = object.find("options");
    if (options == object.end() || options->is_null()) {
        return {};
    }
    if (!options->is_object()) {
        return "\"options\" is not an object";
    }
    const auto width = options->find("bus_width");
    if (width == options->end() || width->is_null()) {
        return {};
    }
    const auto* bits = width->get_ptr<const json::number_unsigned_t*>();
    if (bits == nullptr || (*bits != 4 && *bits != 8)) {
        return "\"options\" \"bus_width\" " + json_brief(*width) + " is not 4 or 8";
    }
    settings.bus_width = static_cast<int>(*bits);
    return {};
}

// The words as an error message shows them: ["200","zz","0x2"], the first few only.
std::string words_brief(const std::vector<std::string>& words) {
    constexpr std::size_t SHOWN = 4;
    std::string text = "[";
    for (std::size_t i = 0; i < words.size() && i < SHOWN; ++i) {
        text += (i == 0 ? "" : ",") + json_brief(words[i]);
    }
    return text + (words.size() > SHOWN ? ",...]" : "]");
}

// The settings as numbers; empty when sound, else the problem (`unread` when a run that did
// not pass has words that are no settings).
std::string read_settings(const json& object, ReportRun& run, bool& unread) {
    run.settings.operation = run.operation;
    const auto values = settings_values(run.operation, run.arguments);
    if (!values) {
        unread = !run.passed;
        return "\"arguments\" " + words_brief(run.arguments) + " are not settings of " +
               run.operation;
    }
    run.settings.values = *values;
    return run.operation == "SDH" ? read_bus_width(object, run.settings) : std::string();
}

// "\"pass\", \"fail\", \"error\", \"not started\" or \"stopped\"".
std::string result_words() {
    std::string words;
    const BoardOutcome outcomes[] = {BoardOutcome::pass, BoardOutcome::fail, BoardOutcome::error,
                                     BoardOutcome::not_started, BoardOutcome::stopped};
    for (std::size_t i = 0; i < std::size(outcomes); ++i) {
        words += i == 0 ? "" : i + 1 == std::size(outcomes) ? " or " : ", ";
        words += "\"" + std::string(result_word(outcomes[i])) + "\"";
    }
    return words;
}

// Fills `run` from an object whose operation has a map; empty when sound, else the problem.
std::string read_run(const json& object, const MapShape& shape, ReportRun& run, bool& unread) {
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
    const auto outcome = outcome_of_word(*result);
    if (!outcome) {
        return "\"result\" " + json_brief(*result) + " is not " + result_words();
    }
    run.passed = *outcome == BoardOutcome::pass;
    run.started = *outcome != BoardOutcome::not_started;
    run.stopped = *outcome == BoardOutcome::stopped;
    std::string problem = read_origin(object, run);
    if (problem.empty()) {
        problem = read_plug(object, run);
    }
    if (problem.empty()) {
        problem = read_settings(object, run, unread);
    }
    if (problem.empty() && run.passed) {
        problem = read_map(object, shape, run.map);
    }
    return problem;
}

// The operations wendrel writes lines of; only SDH and SPI have a map.
bool known_operation(const std::string& operation) {
    for (const char* name : {"attach", "convert", "DDR", "SDH", "SPI", "USBD"}) {
        if (operation == name) {
            return true;
        }
    }
    return false;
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
        LineReading reading = broken(error.out_of_range ? "not JSON (a number out of range)"
                                                        : "not JSON (at character " +
                                                              std::to_string(error.byte) + ")");
        reading.not_json = true;
        return reading;
    }
    if (!object.is_object()) {
        return broken("not a JSON object");
    }
    const std::string* operation = string_field(object, "operation");
    if (operation == nullptr) {
        return broken(missing("operation", "text"));
    }
    if (!known_operation(*operation)) {
        return broken("\"operation\" " + json_brief(*operation) + " is not one of wendrel's");
    }
    const auto shape = shape_of(*operation);
    if (!shape) {
        return {};
    }
    LineReading reading;
    reading.kind = Kind::RUN;
    reading.run.operation = *operation;
    bool unread = false;
    std::string problem = read_run(object, *shape, reading.run, unread);
    if (unread) {
        return {};
    }
    return problem.empty() ? reading : broken(std::move(problem));
}

}  // namespace qv20::yield
