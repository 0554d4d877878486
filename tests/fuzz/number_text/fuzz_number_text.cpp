// Fuzzes the number-text parsers over arbitrary text at several widths. Only ConversionError
// may escape a parser; a value is accepted at a width exactly when it is accepted at 64 bits
// and fits; an accepted value prints back, in every base the parser reads, to the same value;
// and an error text stays short and printable whatever bytes the text held.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/exit_request.h"
#include "engine/numtext.h"
#include "tests/fuzz/common/fuzz_support.h"

namespace {

using Parser = uint64_t (*)(std::string_view, uint64_t, std::string_view);

constexpr uint64_t WIDTHS[] = {
    0, 1, qv20::MAX_U8, 1000, qv20::MAX_U16, qv20::MAX_U32, qv20::MAX_U64};

void require_readable(const qv20::ConversionError& error, std::string_view what) {
    const std::string_view text = error.what();
    // At most 40 characters of the text, each escaped to 4 at worst; `what` as given.
    qv20fuzz::require(text.size() <= 40 * 4 + 100 + what.size());
    qv20fuzz::require(text.find(what) != std::string_view::npos);
    for (char c : text) {
        qv20fuzz::require(c >= 0x20 && c < 0x7F);
    }
}

std::optional<uint64_t> parsed(Parser parse, std::string_view text, uint64_t max) {
    const std::string_view what = "in the fuzz input";
    try {
        const uint64_t value = parse(text, max, what);
        qv20fuzz::require(value <= max);
        return value;
    } catch (const qv20::ConversionError& error) {
        require_readable(error, what);
        return std::nullopt;
    }
}

std::string in_base(uint64_t value, unsigned base) {
    static const char* const DIGITS = "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), DIGITS[value % base]);
        value /= base;
    } while (value != 0);
    return s;
}

void round_trip_hex(uint64_t v) {
    qv20fuzz::require(qv20::parse_hex(in_base(v, 16), v, "") == v);
    qv20fuzz::require(qv20::parse_hex(" 0X" + in_base(v, 16) + "\t", qv20::MAX_U64, "") == v);
}

void round_trip_dec(uint64_t v) {
    qv20fuzz::require(qv20::parse_dec(std::to_string(v), v, "") == v);
}

void round_trip_prefixed(uint64_t v) {
    qv20fuzz::require(qv20::parse_prefixed(std::to_string(v), v, "") == v);
    qv20fuzz::require(qv20::parse_prefixed("0x" + in_base(v, 16), v, "") == v);
    qv20fuzz::require(qv20::parse_prefixed("0O" + in_base(v, 8), v, "") == v);
    qv20fuzz::require(qv20::parse_prefixed("0b" + in_base(v, 2), v, "") == v);
}

void check(Parser parse, void (*round_trip)(uint64_t), std::string_view text) {
    const auto widest = parsed(parse, text, qv20::MAX_U64);
    for (uint64_t max : WIDTHS) {
        const auto value = parsed(parse, text, max);
        if (widest && *widest <= max) {
            qv20fuzz::require(value == widest);
        } else {
            qv20fuzz::require(!value);
        }
    }
    if (widest) {
        round_trip(*widest);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(qv20::parse_hex, round_trip_hex, text);
    check(qv20::parse_dec, round_trip_dec, text);
    check(qv20::parse_prefixed, round_trip_prefixed, text);
    for (uint64_t max : WIDTHS) {
        qv20fuzz::require(qv20::try_parse_hex(text, max) == parsed(qv20::parse_hex, text, max));
    }
    return 0;
}
