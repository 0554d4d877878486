// The times of a results log: which texts are times, and their order across zones.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "yield/report_time.h"

namespace qv20::yield {
namespace {

// Checks parse_report_time against a table that pairs each text with microseconds since 1970-01-01
// UTC, or with no value where the text is not a time. Rows that write one instant in several zones
// expect the same number, and a text without a zone counts as UTC.
constexpr int64_t SECOND = 1000000;

TEST(ReportTime, Texts) {
    const struct {
        const char* text;
        // Zero is a valid time, the epoch itself, and negative values lie before it; only nullopt
        // means rejected.
        std::optional<int64_t> micros;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-01", 0},
        {"2025-03-01T10:15:30Z", 1740824130 * SECOND},
        {"2025-03-01T10:15:30", 1740824130 * SECOND},
        {"2025-03-01 10:15:30z", 1740824130 * SECOND},
        {"2025-03-01T11:15:30+01:00", 1740824130 * SECOND},
        {"2025-03-01T05:15:30-0500", 1740824130 * SECOND},
        {"2025-03-01T12:15:30+02", 1740824130 * SECOND},
        {"2025-03-01T10:15Z", 1740824100 * SECOND},
        {"2025-03-01T10:15:30.5Z", 1740824130 * SECOND + 500000},
        {"2025-03-01T10:15:30,1234567Z", 1740824130 * SECOND + 123456},
        {"2024-02-29T00:00:00Z", 1709164800 * SECOND},
        {"1969-12-31T23:59:59Z", -SECOND},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2025-13-01", std::nullopt},
        {"2025-03-00", std::nullopt},
        {"2025-03-01T24:00:00Z", std::nullopt},
        {"2025-03-01T10:60Z", std::nullopt},
        {"2025-03-01T10:15:30.Z", std::nullopt},
        {"2025-03-01T10:15:30+1", std::nullopt},
        {"2025-03-01T10:15:30Zjunk", std::nullopt},
        {"2025-03-01T", std::nullopt},
        {"2025-3-1", std::nullopt},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
    };
    // For example, 11:15:30+01:00 less one hour is 10:15:30 UTC, and the fraction ,1234567 is cut
    // to 123456 microseconds, not rounded up.
    for (const auto& c : cases) {
        EXPECT_EQ(parse_report_time(c.text), c.micros) << c.text;
    }
}

}  // namespace
}  // namespace qv20::yield
