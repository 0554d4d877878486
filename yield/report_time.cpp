#include "yield/report_time.h"

namespace qv20::yield {
namespace {

constexpr int64_t MICROS_PER_SECOND = 1000000;

// Reads exactly `digits` decimal digits at `at` and moves past them.
std::optional<int> take_digits(std::string_view text, std::size_t& at, int digits) {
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
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400;
    const int year_of_era = y - era * 400;
    const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return int64_t{era} * 146097 + day_of_era - 719468;
}

// The fraction after the seconds, as microseconds; digits past the sixth only have to be digits.
std::optional<int64_t> take_fraction(std::string_view text, std::size_t& at) {
    if (!take(text, at, '.') && !take(text, at, ',')) {
        return 0;
    }
    int64_t micros = 0;
    int digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (digits < 6) {
            micros = micros * 10 + (text[at] - '0');
        }
        ++digits;
        ++at;
    }
    if (digits == 0) {
        return std::nullopt;
    }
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
    if (at < text.size()) {
        take(text, at, ':');
        const auto m = take_digits(text, at, 2);
        if (!m || *m > 59) {
            return std::nullopt;
        }
        minutes = *m;
    }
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
    seconds = (int64_t{*hour} * 60 + *minute) * 60 + second;
    return true;
}

}  // namespace

std::optional<int64_t> parse_report_time(std::string_view text) {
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
    if (!day || *day < 1 || *day > days_in_month(*year, *month)) {
        return std::nullopt;
    }
    int64_t seconds = days_from_civil(*year, *month, *day) * 86400;
    int64_t micros = 0;
    if (at < text.size()) {
        int64_t into_day = 0;
        if (!(take(text, at, 'T') || take(text, at, 't') || take(text, at, ' ')) ||
            !take_clock(text, at, into_day, micros)) {
            return std::nullopt;
        }
        seconds += into_day;
        const auto zone = take_zone(text, at);
        if (!zone || at != text.size()) {
            return std::nullopt;
        }
        seconds -= *zone;
    }
    return seconds * MICROS_PER_SECOND + micros;
}

}  // namespace qv20::yield
