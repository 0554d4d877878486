// Attach of a 256 KiB firmware to 1 virtual board and to 8, every board answering each word
// 50 ms late. With the boards served in parallel the 8-board attach takes about as long as the
// 1-board one; the ratio of the two is printed.
//
//   bench_attach            runs both measurements under qv20-sim and prints the ratio
//   bench_attach --child    (run by the host) attaches every board and prints its seconds

#include <chrono>
#include <cstdio>
#include <string>

#include "base/exit_request.h"
#include "bench/support/goal.h"
#include "engine/board_select.h"
#include "engine/operations.h"
#include "tests/support/sim_run.h"

namespace {

constexpr int REPLY_DELAY_MS = 50;
constexpr std::size_t FIRMWARE_SIZE = 256 * 1024;

int child() {
    qv20::switch_mp_mode(true);
    // Only the engine's time counts, not the host's start-up.
    const auto start = std::chrono::steady_clock::now();
    try {
        qv20::do_attach("init.bin");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "attach failed: %s\n", e.what());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seconds %.3f\n", seconds);
    return 0;
}

double measure(const std::string& self, const std::string& dir, int boards) {
    std::string script = R"({"boards":[)";
    for (int i = 0; i < boards; ++i) {
        script += std::string(i ? "," : "") + R"({"mode":"boot","reply_delay_ms":)" +
                  std::to_string(REPLY_DELAY_MS) + "}";
    }
    script += "]}";
    qv20test::SimRun run;
    run.script = script;
    run.workdir = dir;
    run.command = {self, "--child"};
    qv20test::SimResult r = qv20test::run_under_sim(run);
    const auto at = r.out.find("seconds ");
    if (r.status != 0 || at == std::string::npos) {
        std::fprintf(stderr, "run with %d boards failed (%d):\n%s%s", boards, r.status,
                     r.out.c_str(), r.err.c_str());
        std::exit(1);
    }
    return std::stod(r.out.substr(at + 8));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") {
        return child();
    }
    const std::string dir = qv20test::make_temp_dir();
    auto init = qv20test::pattern_bytes(4096, 1);
    auto firmware = qv20test::pattern_bytes(FIRMWARE_SIZE, 2);
    qv20test::write_file(dir + "/init.bin", std::string(init.begin(), init.end()));
    qv20test::write_file(dir + "/mirlo.bin", std::string(firmware.begin(), firmware.end()));
    (void)argv;
    const std::string self = qv20test::self_path();

    const double one = measure(self, dir, 1);
    const double eight = measure(self, dir, 8);
    std::printf("attach of 256 KiB, words %d ms late: 1 board %.3f s, 8 boards %.3f s\n",
                REPLY_DELAY_MS, one, eight);
    qv20bench::print_ratio("attach", eight / one, 1.25);  // 8 boards against 1
    return 0;
}
