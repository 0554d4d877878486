// Conversion of a 1,000,000-line parameter file against the least work that could do it
// (one read, strtoul per line, one write that is on the disk before it is done, as ddr.bin's
// is), and the peak memory of each in a fresh process.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/output.h"
#include "bench/support/goal.h"
#include "engine/operations.h"

namespace {

namespace fs = std::filesystem;

constexpr int LINES = 1000000;
constexpr const char* PARAMS = "params.txt";
constexpr const char* LONG_LINE = "long_line.txt";
// Just under the 64 MiB that the reader takes of a parameter text.
constexpr std::size_t LONG_LINE_BYTES = std::size_t{60} << 20;

// The generator has a fixed seed, so each run of the benchmark converts the same text and its
// results can be compared with earlier ones.
void write_params() {
    std::mt19937 random(7);
    std::string text;
    // The longest form, "0x%08X\r\n", makes 12 characters and a terminator, so 16 bytes hold any
    // of the three; a longer form needs a larger buffer, or snprintf cuts off the line end.
    char line[16];
    for (int i = 0; i < LINES; ++i) {
        // Both spellings of the prefix and both line ends appear in real parameter files.
        const char* form = i % 3 == 0 ? "0x%08X\r\n" : i % 3 == 1 ? "%x\n" : "0X%X\n";
        std::snprintf(line, sizeof line, form, static_cast<unsigned>(random()));
        text += line;
    }
    std::FILE* f = std::fopen(PARAMS, "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// One value of 60 MiB: leading zeros and a final 1.
void write_long_line() {
    std::string text(LONG_LINE_BYTES, '0');
    text.back() = '1';
    std::FILE* f = std::fopen(LONG_LINE, "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Leaves its result in baseline.bin in the current directory. A short read aborts, so a partly
// read input can't pass as a fast run.
void baseline(const char* path) {
    std::FILE* in = std::fopen(path, "rb");
    std::string text(fs::file_size(path), '\0');
    if (std::fread(text.data(), 1, text.size(), in) != text.size()) {
        std::abort();
    }
    std::fclose(in);
    std::vector<uint8_t> words;
    // Half the text is enough for the parameter file: its lines average about 10.7 characters and
    // give 4 bytes each, so the vector doesn't have to grow while it is being timed.
    words.reserve(text.size() / 2);
    const char* p = text.c_str();
    char* next = nullptr;
    // strtoul in base 16 takes 0x, 0X or no prefix and skips the line ends before a number. When
    // no digits are left it sets next back to p, which ends the loop.
    for (unsigned long v = std::strtoul(p, &next, 16); next != p; v = std::strtoul(p, &next, 16)) {
        // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
        for (int b = 0; b < 4; ++b) {
            words.push_back(static_cast<uint8_t>(v >> (8 * b)));
        }
        p = next;
    }
    std::FILE* out = std::fopen("baseline.bin", "wb");
    std::fwrite(words.data(), 1, words.size(), out);
    // fsync acts only on what the kernel already has, so stdio's buffer must be flushed before it.
    std::fflush(out);
    fsync(fileno(out));
    std::fclose(out);
}

void convert(const char* path) {
    qv20::do_txt_convert(path);
}

void BM_Baseline(benchmark::State& state) {
    for (auto _ : state) {
        baseline(PARAMS);
    }
}
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);

void BM_Convert(benchmark::State& state) {
    for (auto _ : state) {
        convert(PARAMS);
    }
}
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond);

class Recorder : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            // With repetitions the mean stands for the benchmark.
            if (run.run_type == Run::RT_Iteration ? times.count(run.run_name.function_name) == 0
                                                  : run.aggregate_name == "mean") {
                // The first iteration run fills the entry, further repetitions leave it alone, and
                // a mean overwrites it. Both benchmarks report in milliseconds, so main can divide
                // one time by the other.
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        // The base class prints the usual table; without this call the times would be recorded but
        // not shown.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// Peak resident size in bytes of `self` run afresh for one conversion of `path`.
long peak_of(const char* self, const char* mode, const char* path) {
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "measurement %s %s: fork failed: %s\n", mode, path,
                     std::strerror(errno));
        return -1;
    }
    if (pid == 0) {
        // The mode argument sends the new process into one of main's early branches, so it does
        // one conversion and runs no benchmarks.
        execl(self, self, mode, path, static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied from
        // the parent, and the non-zero status makes the parent return -1.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child. A signal can interrupt the wait, so EINTR tries
    // again.
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "measurement %s %s: wait4 failed: %s\n", mode, path,
                         std::strerror(errno));
            return -1;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "measurement %s %s failed\n", mode, path);
        return -1;
    }
    // Linux gives ru_maxrss in KiB.
    return usage.ru_maxrss * 1024;
}

void report_memory(const char* self, const char* path, std::size_t output) {
    const long input = static_cast<long>(fs::file_size(path));
    const long limit = input + static_cast<long>(output) + (16L << 20);
    const long base = peak_of(self, "--run-baseline", path);
    const long ours = peak_of(self, "--run-convert", path);
    std::printf(
        "%s: input %.1f MiB, output %.1f MiB; peak baseline %.1f MiB, convert %.1f MiB, "
        "limit %.1f MiB: %s\n",
        path, input / 1048576.0, output / 1048576.0, base / 1048576.0, ours / 1048576.0,
        limit / 1048576.0, ours >= 0 && ours <= limit ? "within" : "ABOVE");
}

}  // namespace

int main(int argc, char** argv) {
    // Set before the mode checks, so text sent through qv20::out is dropped in the measured child
    // processes as well as in the timed runs.
    qv20::out::set_stdout_sink([](std::string_view) {});
    if (argc == 3 && std::strcmp(argv[1], "--run-convert") == 0) {
        convert(argv[2]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--run-baseline") == 0) {
        baseline(argv[2]);
        return 0;
    }
    // Resolved to an absolute path here because the program changes directory below and still has
    // to start itself from there.
    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path old = fs::current_path();
    // mkdtemp replaces the six X's in place, so the name must be in a writable string.
    std::string dir = (fs::temp_directory_path() / "qv20-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        return 1;
    }
    fs::current_path(dir);
    write_params();

    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    // Each line becomes one 4-byte word, so 4,000,000 bytes of output are expected.
    report_memory(self.c_str(), PARAMS, std::size_t{4} * LINES);
    write_long_line();
    report_memory(self.c_str(), LONG_LINE, 4);

    // Step out of the temporary directory before deleting it.
    fs::current_path(old);
    fs::remove_all(dir);
    benchmark::Shutdown();
    // A benchmark filter on the command line can leave either one out. Checked before the
    // division, since operator[] would insert a time of 0 for a missing name.
    if (recorder.times.count("BM_Baseline") == 0 || recorder.times.count("BM_Convert") == 0) {
        std::fprintf(stderr, "convert: a measurement did not run\n");
        return 1;
    }
    qv20bench::print_ratio("convert", recorder.times["BM_Convert"] / recorder.times["BM_Baseline"],
                           1.5);
    return 0;
}
