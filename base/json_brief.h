#pragma once

// A JSON value as an error message shows it.

#include <nlohmann/json.hpp>

#include <string>

namespace qv20 {

// Cut short to 40 characters, since a file may hold anything there. Arrays and objects are
// only named: dumping them recurses once per level, and a file of nested brackets would
// overflow the stack.
inline std::string json_brief(const nlohmann::json& value) {
    if (value.is_structured()) {
        return value.is_array() ? "an array" : "an object";
    }
    std::string text = value.dump();
    if (text.size() > 40) {
        text.resize(40);
        text += "...";
    }
    return text;
}

}  // namespace qv20
