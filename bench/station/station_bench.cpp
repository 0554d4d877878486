// `wendrel --all -w DDR IMAGE LENGTH` on 8 virtual boards and on 1, every board answering each
// word 50 ms late. With the boards served in parallel the 8-board run takes about as long as
// the 1-board one; the ratio of the two is printed (the best of three runs each).
//
//   bench_station    runs both measurements under qv20-sim and prints the ratio

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/goal.h"
#include "tests/support/sim_run.h"

namespace {

constexpr int REPLY_DELAY_MS = 50;
constexpr std::size_t IMAGE_SIZE = 256 * 1024;
constexpr int ROUNDS = 3;

// Seconds of the program's own run, from a clock read by the shell around it, so that the
// host's start-up is not counted.
double measure(const std::string& dir, int boards) {
    std::string script = R"({"boards":[)";
    for (int i = 0; i < boards; ++i) {
        script += std::string(i ? "," : "") + R"({"mode":"firmware","reply_delay_ms":)" +
                  std::to_string(REPLY_DELAY_MS) + "}";
    }
    script += "]}";
    qv20test::SimRun run;
    run.script = script;
    run.workdir = dir;
    run.log = false;
    run.env = {{"W", WENDREL_PATH}};
    run.command = {"/bin/sh", "-c",
                   "start=$(date +%s.%N); \"$W\" --all -w DDR image.bin 100 >/dev/null 2>&1 || "
                   "exit $?; echo \"seconds $start $(date +%s.%N)\""};
    qv20test::SimResult r = qv20test::run_under_sim(run);
    double start = 0;
    double end = 0;
    if (r.status != 0 || std::sscanf(r.out.c_str(), "seconds %lf %lf", &start, &end) != 2) {
        std::fprintf(stderr, "run with %d boards failed (%d):\n%s%s", boards, r.status,
                     r.out.c_str(), r.err.c_str());
        std::exit(1);
    }
    return end - start;
}

}  // namespace

int main() {
    const std::string dir = qv20test::make_temp_dir();
    const auto image = qv20test::pattern_bytes(IMAGE_SIZE, 3);
    qv20test::write_file(dir + "/image.bin", std::string(image.begin(), image.end()));

    // The best of three runs each: the host serves every board from one process, so other work
    // on a shared machine lengthens single runs by chance.
    double one = 1e9;
    double eight = 1e9;
    for (int round = 0; round < ROUNDS; ++round) {
        one = std::min(one, measure(dir, 1));
        eight = std::min(eight, measure(dir, 8));
    }
    std::printf(
        "wendrel --all -w DDR of 256 KiB, words %d ms late: 1 board %.3f s, 8 boards %.3f s\n",
        REPLY_DELAY_MS, one, eight);
    qv20bench::print_ratio("station", eight / one, 1.25);  // 8 boards against 1
    return 0;
}
