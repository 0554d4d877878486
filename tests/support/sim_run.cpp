/*
 * Starts a command under the simulator host and turns the board log into JSON records that tests
 * can query. run_under_sim writes the script, builds the host's argument list, waits for the
 * process, and only then parses the log. The filters on SimResult copy matching records in log
 * order, while the other helpers build scripts and payloads for such runs.
 */
#include "tests/support/sim_run.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace qv20test {

bool sys_is_mounted() {
    return ::access("/sys/devices", F_OK) == 0;
}

std::string self_path() {
    char path[4096];
    // readlink adds no terminator, so the string is built from the returned length; a failure
    // gives an empty string.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// With (10, 20, 10, 2) the events are in at 10, out at 20, in at 30. Times only rise while on_ms
// stays below period_ms.
std::string plug_ins(int first_ms, int period_ms, int on_ms, int count) {
    std::string plug;
    for (int i = 0; i < count; ++i) {
        const int in = first_ms + i * period_ms;
        plug += (i == 0 ? "" : ",") + std::string(R"({"at_ms":)") + std::to_string(in) + "}";
        if (i + 1 < count) {
            plug += R"(,{"at_ms":)" + std::to_string(in + on_ms) + R"(,"out":true})";
        }
    }
    return "[" + plug + "]";
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::vector<uint8_t> pattern_bytes(std::size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        // The low bits of this generator repeat after short cycles, so a higher byte is taken.
        // Equal size and seed give equal bytes.
        b = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

std::vector<nlohmann::json> SimResult::of_kind(const std::string& kind, int board) const {
    std::vector<nlohmann::json> lines;
    for (const auto& line : log) {
        // A negative board matches every record; otherwise a record without a board field is
        // dropped.
        if (line.value("kind", "") == kind && (board < 0 || line.value("board", -1) == board)) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<nlohmann::json> SimResult::transfers(int board) const {
    std::vector<nlohmann::json> lines;
    for (const auto& line : log) {
        const std::string kind = line.value("kind", "");
        if ((kind == "control" || kind == "bulk_out" || kind == "bulk_in") &&
            line.value("board", -1) == board) {
            lines.push_back(line);
        }
    }
    return lines;
}

SimResult run_under_sim(const SimRun& run) {
    const std::string dir = run.workdir.empty() ? make_temp_dir() : run.workdir;
    // A directory of its own keeps script and log out of the command's working directory.
    const std::string meta = make_temp_dir("qv20-sim-run");
    const std::string script_path = meta + "/script.json";
    const std::string log_path = meta + "/log.jsonl";

    std::vector<std::string> words = {QV20_SIM_PATH};
    if (!run.script.empty()) {
        write_file(script_path, run.script);
        words.insert(words.end(), {"--script", script_path});
    }
    if (run.log) {
        words.insert(words.end(), {"--log", log_path});
    }
    words.insert(words.end(), run.extra_sim_args.begin(), run.extra_sim_args.end());
    words.push_back("--");
    words.insert(words.end(), run.command.begin(), run.command.end());

    SimResult result;
    // Assigns only the base part, leaving the log to be filled below.
    static_cast<ProcessResult&>(result) = run_process(words, dir, run.env);
    // With logging off the file is absent, reads as empty, and the log stays empty.
    std::istringstream lines(read_file(log_path));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            result.log.push_back(nlohmann::json::parse(line));
        }
    }
    // rmdir takes only an empty directory, so both files go first; removing one never written
    // fails harmlessly.
    std::remove(script_path.c_str());
    std::remove(log_path.c_str());
    ::rmdir(meta.c_str());
    return result;
}

}  // namespace qv20test
