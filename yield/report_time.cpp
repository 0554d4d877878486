/*
 * Turns ISO 8601 text into microseconds since the epoch, and such a count back into a short local
 * clock text. Both parsers go through read_time, which walks the text from left to right with one
 * cursor, `at`, that the take functions check against and move on. A part that does not fit drops
 * the whole text, and so does anything left over at the end. The parsers differ only in what a
 * missing zone means: UTC for parse_report_time, the machine's time zone for parse_local_time.
 */
#include "yield/report_time.h"

#include <ctime>

namespace qv20::yield {
namespace {

constexpr int64_t MICROS_PER_SECOND = 1000000;

// Reads exactly `digits` decimal digits at `at` and moves past them.
std::optional<int> take_digits(std::string_view text, std::size_t& at, int digits) {
    // The cursor moves only over characters already checked, so it never passes the end and this
    // unsigned subtraction cannot wrap.
    if (text.size() - at < static_cast<std::size_t>(digits)) {
        return std::nullopt;
    }
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[at + static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    at += static_cast<std::size_t>(digits);
    return value;
}

bool take(std::string_view text, std::size_t& at, char c) {
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

bool leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int year, int month, int day) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month.
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400;
    const int year_of_era = y - era * 400;
    // March 1 gives (0 + 2) / 5 + 1 - 1 = 0, and February 29 gives (153 * 11 + 2) / 5 + 28 = 365.
    const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01:
    // that date has era 4 and day_of_era 135080, and 584388 + 135080 - 719468 is 0.
    return int64_t{era} * 146097 + day_of_era - 719468;
}

// The fraction after the seconds, as microseconds; digits past the sixth only have to be digits.
std::optional<int64_t> take_fraction(std::string_view text, std::size_t& at) {
    // Without a point or comma the cursor stays put and the fraction is zero; a separator with no
    // digit after it is an error.
    if (!take(text, at, '.') && !take(text, at, ',')) {
        return 0;
    }
    int64_t micros = 0;
    int digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Further digits are cut off, not rounded, which also keeps `micros` from overflowing:
        // ".1234567" gives 123456.
        if (digits < 6) {
            micros = micros * 10 + (text[at] - '0');
        }
        ++digits;
        ++at;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    // Short fractions are scaled up to six digits: ".5" is read as 5 and becomes 500000.
    for (; digits < 6; ++digits) {
        micros *= 10;
    }
    return micros;
}

// Seconds east of UTC: "Z", "+HH:MM", "-HHMM", "+HH", or nothing.
std::optional<int64_t> take_zone(std::string_view text, std::size_t& at) {
    if (at == text.size() || take(text, at, 'Z') || take(text, at, 'z')) {
        return 0;
    }
    const bool east = text[at] == '+';
    if (!east && text[at] != '-') {
        return std::nullopt;
    }
    ++at;
    const auto hours = take_digits(text, at, 2);
    if (!hours || *hours > 23) {
        return std::nullopt;
    }
    int minutes = 0;
    // Whatever follows the hours must be minutes, so "+05" passes but "+05:" fails for want of
    // digits.
    if (at < text.size()) {
        take(text, at, ':');
        const auto m = take_digits(text, at, 2);
        if (!m || *m > 59) {
            return std::nullopt;
        }
        minutes = *m;
    }
    // "-0530" gives (5 * 60 + 30) * 60 = 19800, returned as -19800.
    const int64_t offset = (int64_t{*hours} * 60 + minutes) * 60;
    return east ? offset : -offset;
}

// "HH:MM[:SS[.fff]]" as seconds into the day and a fraction in microseconds.
bool take_clock(std::string_view text, std::size_t& at, int64_t& seconds, int64_t& micros) {
    const auto hour = take_digits(text, at, 2);
    if (!hour || *hour > 23 || !take(text, at, ':')) {
        return false;
    }
    const auto minute = take_digits(text, at, 2);
    if (!minute || *minute > 59) {
        return false;
    }
    int second = 0;
    // Seconds may be left out, but a fraction is looked for only after them.
    if (take(text, at, ':')) {
        const auto s = take_digits(text, at, 2);
        // 60 is a leap second.
        if (!s || *s > 60) {
            return false;
        }
        second = *s;
        const auto fraction = take_fraction(text, at);
        if (!fraction) {
            return false;
        }
        micros = *fraction;
    }
    // A leap second runs on into the next day: 23:59:60 gives 86400, the same as 00:00:00 a day
    // later.
    seconds = (int64_t{*hour} * 60 + *minute) * 60 + second;
    return true;
}

// A time read, its wall clock as seconds as if in UTC, and its zone if it has one.
struct TimeReading {
    int64_t seconds = 0;
    int64_t micros = 0;
    std::optional<int64_t> zone;  // seconds east of UTC
};

std::optional<TimeReading> read_time(std::string_view text) {
    std::size_t at = 0;
    const auto year = take_digits(text, at, 4);
    if (!year || !take(text, at, '-')) {
        return std::nullopt;
    }
    const auto month = take_digits(text, at, 2);
    if (!month || *month < 1 || *month > 12 || !take(text, at, '-')) {
        return std::nullopt;
    }
    const auto day = take_digits(text, at, 2);
    // The month has to be checked before this, as days_in_month uses it as an array index.
    // "2023-02-29" is refused here, "2024-02-29" is not.
    if (!day || *day < 1 || *day > days_in_month(*year, *month)) {
        return std::nullopt;
    }
    TimeReading reading;
    reading.seconds = days_from_civil(*year, *month, *day) * 86400;
    if (at < text.size()) {
        int64_t into_day = 0;
        if (!(take(text, at, 'T') || take(text, at, 't') || take(text, at, ' ')) ||
            !take_clock(text, at, into_day, reading.micros)) {
            return std::nullopt;
        }
        reading.seconds += into_day;
        // `zone` stays empty when the text ends after the date or the clock, which is how the
        // callers tell a missing zone from "Z".
        if (at < text.size()) {
            reading.zone = take_zone(text, at);
            if (!reading.zone || at != text.size()) {
                return std::nullopt;
            }
        }
    }
    return reading;
}

// The wall clock `seconds` (as if in UTC) read in the machine's time zone (TZ), as seconds
// since the epoch; the wall clock as UTC when the system cannot place it.
int64_t local_to_utc(int64_t seconds) {
    // gmtime only splits the seconds back into the date and clock as written; mktime then reads
    // those same fields as local time.
    const auto wall = static_cast<std::time_t>(seconds);
    std::tm parts{};
#ifdef _WIN32
    if (gmtime_s(&parts, &wall) != 0) {
        return seconds;
    }
#else
    if (gmtime_r(&wall, &parts) == nullptr) {
        return seconds;
    }
#endif
    // gmtime leaves this at 0, which would make mktime take a summer time as standard time; a
    // negative value lets it work out which one applies.
    parts.tm_isdst = -1;
    const std::time_t local = std::mktime(&parts);
    return local == static_cast<std::time_t>(-1) ? seconds : static_cast<int64_t>(local);
}

}  // namespace

std::optional<int64_t> parse_report_time(std::string_view text) {
    const auto reading = read_time(text);
    if (!reading) {
        return std::nullopt;
    }
    // The offset is subtracted because a zone east of UTC is ahead of it: 12:00+02:00 is 10:00
    // UTC.
    return (reading->seconds - reading->zone.value_or(0)) * MICROS_PER_SECOND + reading->micros;
}

std::optional<int64_t> parse_local_time(std::string_view text) {
    const auto reading = read_time(text);
    if (!reading) {
        return std::nullopt;
    }
    // A zone in the text wins over the machine's own.
    const int64_t seconds =
        reading->zone ? reading->seconds - *reading->zone : local_to_utc(reading->seconds);
    return seconds * MICROS_PER_SECOND + reading->micros;
}

std::string local_clock_text(int64_t micros, bool date) {
    // Division truncates towards zero, so times before 1970 need one second less to round down: -1
    // microsecond belongs to second -1, not 0.
    const auto seconds = static_cast<std::time_t>(micros / MICROS_PER_SECOND -
                                                  (micros % MICROS_PER_SECOND < 0 ? 1 : 0));
    std::tm parts{};
#ifdef _WIN32
    const bool known = localtime_s(&parts, &seconds) == 0;
#else
    const bool known = localtime_r(&seconds, &parts) != nullptr;
#endif
    // The "?" is what the caller gets when the system cannot convert the time.
    char text[40] = "?";
    if (known) {
        std::strftime(text, sizeof text, date ? "%Y-%m-%d %H:%M" : "%H:%M", &parts);
    }
    return text;
}

}  // namespace qv20::yield
