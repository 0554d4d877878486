// `wendrel --watch -w SPI 100` on a virtual hub: the time from a board's plug-in to its first
// transfer, the median over 20 plug-ins (goal: at most 300 ms), and the processor time of a
// --watch that waits 10 s with no board (goal: under 1 % of one core). The closing line is the
// larger of the two measurements, each as a ratio to its goal (goal <= 1).
//
//   bench_watch    runs both measurements under qv20-sim and prints the ratio

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/goal.h"
#include "tests/support/sim_run.h"

namespace {

constexpr int PLUG_INS = 20;
constexpr int CYCLE_MS = 700;
constexpr double ARRIVAL_GOAL_MS = 300;
constexpr int IDLE_S = 10;
constexpr double IDLE_GOAL = 0.01;  // of one core

// Plugged in every CYCLE_MS and pulled out 500 ms later; the run of a virtual SPI test ends
// well within that.
std::string plug_script() {
    std::string plug;
    for (int i = 0; i < PLUG_INS; ++i) {
        const int in = 300 + i * CYCLE_MS;
        plug += std::string(i ? "," : "") + R"({"at_ms":)" + std::to_string(in) + R"(},{"at_ms":)" +
                std::to_string(in + 500) + R"(,"out":true})";
    }
    return R"({"boards":[{"mode":"firmware","plug":[)" + plug + "]}]}";
}

[[noreturn]] void fail(const char* what, const qv20test::SimResult& r) {
    std::fprintf(stderr, "%s failed (%d):\n%s%s", what, r.status, r.out.c_str(), r.err.c_str());
    std::exit(1);
}

double median_arrival_ms(const std::string& dir) {
    qv20test::SimRun run;
    run.script = plug_script();
    run.workdir = dir;
    run.env = {{"W", WENDREL_PATH}};
    const int end_ms = 300 + PLUG_INS * CYCLE_MS + 300;
    run.command = {"/bin/sh", "-c",
                   "\"$W\" --watch -w SPI 100 >/dev/null 2>&1 & pid=$!; sleep " +
                       std::to_string(end_ms / 1000.0) + "; kill -INT $pid; wait $pid"};
    const qv20test::SimResult r = qv20test::run_under_sim(run);
    std::vector<double> after;
    for (const auto& e : r.of_kind("event", 0)) {
        if (e["event"] == "first_transfer") {
            after.push_back(e["after_ms"].get<double>());
        }
    }
    if (r.status != 0 || after.size() != PLUG_INS) {
        fail("the plug-ins", r);
    }
    std::sort(after.begin(), after.end());
    std::printf(
        "plug-in to first transfer, %d plug-ins: min %.0f ms, median %.0f ms, max %.0f ms\n",
        PLUG_INS, after.front(), (after[PLUG_INS / 2 - 1] + after[PLUG_INS / 2]) / 2, after.back());
    return (after[PLUG_INS / 2 - 1] + after[PLUG_INS / 2]) / 2;
}

// The processor seconds of wendrel itself (user and system, from /proc) over IDLE_S seconds.
double idle_share(const std::string& dir) {
    qv20test::SimRun run;
    run.script = R"({"boards":[]})";
    run.extra_sim_args = {"--boards", "0"};
    run.workdir = dir;
    run.log = false;
    run.env = {{"W", WENDREL_PATH}};
    run.command = {"/bin/sh", "-c",
                   "\"$W\" --watch -w SPI 100 >/dev/null 2>&1 & pid=$!; sleep 1; "
                   "a=$(cut -d' ' -f14,15 /proc/$pid/stat); sleep " +
                       std::to_string(IDLE_S) +
                       "; b=$(cut -d' ' -f14,15 /proc/$pid/stat); kill -INT $pid; wait $pid; "
                       "echo ticks $a $b $(getconf CLK_TCK)"};
    const qv20test::SimResult r = qv20test::run_under_sim(run);
    double u0 = 0, s0 = 0, u1 = 0, s1 = 0, hz = 0;
    if (r.status != 0 ||
        std::sscanf(r.out.c_str(), "ticks %lf %lf %lf %lf %lf", &u0, &s0, &u1, &s1, &hz) != 5 ||
        hz <= 0) {
        fail("the idle watch", r);
    }
    const double cpu = (u1 + s1 - u0 - s0) / hz;
    std::printf("idle --watch: %.3f processor seconds in %d s, %.2f %% of one core\n", cpu, IDLE_S,
                100 * cpu / IDLE_S);
    return cpu / IDLE_S;
}

}  // namespace

int main() {
    const std::string dir = qv20test::make_temp_dir();
    const double arrival = median_arrival_ms(dir) / ARRIVAL_GOAL_MS;
    const double idle = idle_share(dir) / IDLE_GOAL;
    std::printf("arrival: %.3f of its goal, idle: %.3f of its goal\n", arrival, idle);
    qv20bench::print_ratio("watch", std::max(arrival, idle), 1.0);
    return 0;
}
