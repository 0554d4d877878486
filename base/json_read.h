#pragma once

// The one reader of the tool's JSON texts (info.json, .config, the results logs' lines, the
// virtual board's scripts), with a bounded depth.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv20 {

// No file needs more than a few levels; a few dozen leave room for anything a person writes by
// hand, while a file of brackets nested 100,000 deep never becomes a value.
inline constexpr std::size_t MAX_JSON_DEPTH = 64;

// The text is not JSON, nests deeper than MAX_JSON_DEPTH or holds a number out of range.
class JsonError : public std::runtime_error {
  public:
    JsonError(const std::string& what, std::size_t byte, bool out_of_range)
        : std::runtime_error(what), byte(byte), out_of_range(out_of_range) {}

    std::size_t byte;   // where the text stopped being readable, counted from 1
    bool out_of_range;  // a number beyond what the reader takes
};

// What a number beyond the range of a double (1e400) reads as.
enum class BeyondDouble {
    // 1e308 with its sign, which is as far beyond every field of info.json and .config, so that
    // it only matters under a key that is read.
    nearest_limit,
    // A JsonError with `out_of_range` set.
    refused,
};

// Parses `text` as one JSON value, and nothing after it but white space; a NUL byte anywhere is
// not JSON. Arrays and objects nested deeper than MAX_JSON_DEPTH are refused before they are
// built. Objects come back with their keys sorted, a key given twice keeping its last value: a
// map that kept the file's order would search every key before adding one, and a file of many
// keys would take minutes. Raises JsonError.
nlohmann::json read_json(std::string_view text,
                         BeyondDouble beyond_double = BeyondDouble::nearest_limit);

}  // namespace qv20
