#pragma once

// The times of a results log and of --since: ISO 8601 dates and times.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv20::yield {

// Microseconds since 1970-01-01T00:00:00 UTC for "YYYY-MM-DD", optionally followed by "T" (or a
// blank) and "HH:MM", ":SS", a fraction of a second, and "Z" or an offset "+HH:MM" / "-HHMM".
// A time without a zone is taken as UTC. Nothing for any other text or an impossible date.
std::optional<int64_t> parse_report_time(std::string_view text);

// The same, but a time without a zone (and a date alone) is the machine's local time, as ISO
// 8601 reads it: for --since, typed by a person at the machine.
std::optional<int64_t> parse_local_time(std::string_view text);

// The time in the machine's time zone, as --since reads it: "10:02", or with `date`
// "2026-12-18 10:02".
std::string local_clock_text(int64_t micros, bool date);

}  // namespace qv20::yield
