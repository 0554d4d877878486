#pragma once

// Number texts typed by a user. Every parser accepts white space around the number, refuses
// a sign and any value above `max`, and raises ConversionError whose text names the text and
// `what` was being read ("on line 3", "for the test length").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv20 {

// Hexadecimal digits with an optional "0x"/"0X" prefix.
uint64_t parse_hex(std::string_view text, uint64_t max, std::string_view what);
// parse_hex without the error: for loops over many texts, which build the error's `what`
// only for the text that fails.
std::optional<uint64_t> try_parse_hex(std::string_view text, uint64_t max);
// Decimal digits.
uint64_t parse_dec(std::string_view text, uint64_t max, std::string_view what);
// Number text with a base prefix: 0x hexadecimal, 0o octal, 0b binary (either case), else
// decimal, where a decimal other than zero may not begin with 0.
uint64_t parse_prefixed(std::string_view text, uint64_t max, std::string_view what);

inline constexpr uint64_t MAX_U8 = 0xFF;
inline constexpr uint64_t MAX_U16 = 0xFFFF;
inline constexpr uint64_t MAX_U32 = 0xFFFFFFFF;
inline constexpr uint64_t MAX_U64 = UINT64_MAX;

}  // namespace qv20
