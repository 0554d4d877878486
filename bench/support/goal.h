#pragma once

// The closing line of every benchmark, the one `./dev bench` shows: the measured ratio against
// its baseline in the same run, and whether it met its goal. A missed goal is news, not a
// failure: timings vary with the machine's load.

#include <cstdio>

namespace qv20bench {

inline void print_ratio(const char* name, double ratio, double goal) {
    std::printf("%s: ratio %.3f (goal <= %.2f) %s\n", name, ratio, goal,
                ratio <= goal ? "ok" : "missed");
    std::fflush(stdout);
}

}  // namespace qv20bench
