#pragma once

// Reading the tool's small JSON files (info.json, .config) with a bounded stack.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace qv20 {

// Neither file needs more than two levels; a few dozen leave room for anything a person
// writes by hand, while a file of brackets nested 100,000 deep never becomes a value.
inline constexpr std::size_t MAX_JSON_DEPTH = 64;

// The text is not JSON, or nests deeper than MAX_JSON_DEPTH.
class JsonError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses `text` as one JSON value. Arrays and objects nested deeper than MAX_JSON_DEPTH are
// refused before anything is built. A number beyond the range of a double (1e400) reads as
// 1e308, which is as far beyond every field of either file, so that it only matters under a
// key that is read; it keeps its sign. Objects come back with their keys sorted: a map that
// kept the file's order would search every key before adding one, and a file of many keys would
// take minutes. Raises JsonError.
nlohmann::json read_json(std::string_view text);

}  // namespace qv20
