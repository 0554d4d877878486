// A station's results log of 100,000 lines (SDH runs of 1,000 boards, 100 each) read and
// summarised into its yield map, against a bare nlohmann-json parse of the same lines: choosing
// the runs and counting the cells should cost little beside the JSON reading itself.
//
// Prints both times and their ratio (goal: at most 1.5), and the peak resident size of each in a
// fresh process, for that log and for one of 100,000 SPI lines that are each a board of their
// own (one invocation of wendrel each): what the yield keeps grows with the boards.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/goal.h"
#include "bench/support/ratio_reporter.h"
#include "tests/yield/report_fixture.h"
#include "yield/report_reader.h"
#include "yield/run_choice.h"
#include "yield/yield_text.h"

namespace {

namespace fs = std::filesystem;

constexpr int BOARDS = 1000;
constexpr int RUNS_PER_BOARD = 100;
constexpr int SINGLE_BOARDS = 100000;

fs::path g_file;

// Every board gets a path of its own: board 0 is "1-1", board 99 is "1-100", board 100 is "2-1"
// and board 999 is "10-100".
std::string board_path(int board) {
    return std::to_string(1 + board / 100) + "-" + std::to_string(1 + board % 100);
}

// A minute apart per round, the boards' lines of one round interleaved as a station writes them.
void make_report(const fs::path& path) {
    std::ofstream file(path, std::ios::binary);
    uint64_t state = 0x9E3779B97F4A7C15;
    for (int round = 0; round < RUNS_PER_BOARD; ++round) {
        char time[32];
        // Round 99 gives 01:39. The hour comes from round / 60, so the times stay valid for up to
        // 1,440 rounds.
        std::snprintf(time, sizeof time, "2025-03-01T%02d:%02d:00Z", round / 60, round % 60);
        for (int board = 0; board < BOARDS; ++board) {
            // A xorshift step from a fixed, non-zero seed: each run of the benchmark writes the
            // same report, and a state of 0 would stay 0 for good.
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            const uint64_t bits = state;
            qv20::test::ReportLine line{time,
                                        board_path(board),
                                        "SDH",
                                        {"200", "0x1", "0x2"},
                                        "pass",
                                        qv20::test::sdh_map([&](int clk, int, int col) {
                                            // Tests three neighbouring bits, so about seven cells
                                            // in eight come out true; clk 1, col 2 looks at bits
                                            // 10 to 12. The two unnamed arguments play no part.
                                            return (bits >> (clk * 8 + col) & 7) != 0;
                                        })};
            file << qv20::test::json_line(line);
        }
    }
}

// Every line a board: one SPI run per invocation of wendrel, eight ports, one board in ten
// failing.
void make_single_boards(const fs::path& path) {
    std::ofstream file(path, std::ios::binary);
    uint64_t state = 0x2545F4914F6CDD1D;
    for (int board = 0; board < SINGLE_BOARDS; ++board) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        char session[40];
        std::snprintf(session, sizeof session, "%016llx%016llx",
                      static_cast<unsigned long long>(state),
                      static_cast<unsigned long long>(state * 0x9E3779B97F4A7C15));
        char time[32];
        std::snprintf(time, sizeof time, "2025-03-01T%02d:%02d:%02dZ", board / 3600 % 24,
                      board / 60 % 60, board % 60);
        const bool passed = state % 10 != 0;
        qv20::test::ReportLine line{
            time,
            "1-" + std::to_string(1 + board % 8),
            "SPI",
            {"100"},
            passed ? "pass" : "fail",
            passed ? qv20::test::spi_map(
                         [&](int row, int col) { return (state >> (row * 5 + col) & 7) != 0; })
                   : std::vector<int>{},
            {{"session", session}, {"host", "station-3"}, {"serial", nullptr}, {"label", nullptr}}};
        file << qv20::test::json_line(line);
    }
}

std::size_t read_and_summarise(const fs::path& path) {
    qv20::yield::RunChooser chooser({});
    qv20::yield::read_report(path.string(), chooser, [](const std::string&) {});
    const auto maps = chooser.maps();
    benchmark::DoNotOptimize(qv20::yield::yield_text(maps));
    return maps.empty() ? 0 : static_cast<std::size_t>(maps[0].boards);
}

void bare_json_read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        benchmark::DoNotOptimize(nlohmann::json::parse(line));
    }
}

// Peak resident size in MiB of this program run afresh in `mode` on `path`; -1 when it failed.
double peak_of(const char* mode, const fs::path& path) {
    const std::string self = fs::canonical("/proc/self/exe").string();
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        execl(self.c_str(), self.c_str(), mode, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss / 1024.0 : -1;
}

void BM_ReadAndSummarise(benchmark::State& state) {
    for (auto _ : state) {
        // A new chooser for each iteration, so that no runs carry over from the pass before.
        qv20::yield::RunChooser chooser({});
        const auto count =
            qv20::yield::read_report(g_file.string(), chooser, [](const std::string&) {});
        const auto maps = chooser.maps();
        // The size is tested before maps[0] is touched, so an empty result is reported rather than
        // indexed.
        if (count.skipped_lines != 0 || maps.size() != 1 || maps[0].boards != BOARDS) {
            state.SkipWithError("the report did not read as 1,000 boards");
        }
        benchmark::DoNotOptimize(qv20::yield::yield_text(maps));
    }
}

// Opens and reads the file again in each iteration, so the baseline pays for file reading as well
// as parsing.
void BM_BareJsonRead(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream file(g_file, std::ios::binary);
        std::string line;
        while (std::getline(file, line)) {
            benchmark::DoNotOptimize(nlohmann::json::parse(line));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--run-yield") == 0) {
        return read_and_summarise(argv[2]) > 0 ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--run-json") == 0) {
        bare_json_read(argv[2]);
        return 0;
    }
    std::string dir_template = (fs::temp_directory_path() / "qv20-bench-yield-XXXXXX").string();
    const fs::path dir = mkdtemp(dir_template.data());
    g_file = dir / "report.jsonl";
    make_report(g_file);

    benchmark::Initialize(&argc, argv);
    qv20bench::RatioReporter reporter;
    benchmark::RegisterBenchmark("BM_ReadAndSummarise", BM_ReadAndSummarise)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("BM_BareJsonRead", BM_BareJsonRead)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("report of %d lines, %.1f MiB\n", BOARDS * RUNS_PER_BOARD,
                static_cast<double>(fs::file_size(g_file)) / (1 << 20));
    const fs::path singles = dir / "single-boards.jsonl";
    make_single_boards(singles);
    double peaks[2] = {};
    int at = 0;
    for (const auto& [name, path] : {std::pair{"1,000 boards, 100 runs each", g_file},
                                     std::pair{"100,000 boards, a run each", singles}}) {
        peaks[at] = peak_of("--run-yield", path);
        std::printf("peak resident, %s (%.1f MiB): yield %.1f MiB, bare JSON read %.1f MiB\n", name,
                    static_cast<double>(fs::file_size(path)) / (1 << 20), peaks[at],
                    peak_of("--run-json", path));
        ++at;
    }
    fs::remove_all(dir);

    const double ratio =
        reporter.seconds["BM_ReadAndSummarise"] / reporter.seconds["BM_BareJsonRead"];
    std::printf("read+summarise / bare JSON read: %.3f\n", ratio);
    // The benchmarks are timed in milliseconds.
    char more[160];
    std::snprintf(more, sizeof more,
                  "; read+summarise %.0f ms, peak %.1f MiB (100,000 boards of a run each: %.1f "
                  "MiB)",
                  reporter.seconds["BM_ReadAndSummarise"], peaks[0], peaks[1]);
    qv20bench::print_ratio("yield", ratio, 1.5, more);
    return 0;
}
