#pragma once

// The closing line of every benchmark, the one `./dev bench` shows: the measured ratio against
// its baseline in the same run, and whether it met its goal. A missed goal is news, not a
// failure: timings vary with the machine's load.

#include <cstdio>

namespace qv20bench {

// `more`, when given, follows on the same line: what else the run measured ("; 1.7 s, peak
// 12.4 MiB").
inline void print_ratio(const char* name, double ratio, double goal, const char* more = "") {
    std::printf("%s: ratio %.3f (goal <= %.2f) %s%s\n", name, ratio, goal,
                ratio <= goal ? "ok" : "missed", more);
    std::fflush(stdout);
}

}  // namespace qv20bench
