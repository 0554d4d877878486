// Each operation, run once on a sound board, gives its conversation; then for a sample of its
// transfers (every one with QV20_FAULTS_FULL=1) a board disconnects, stalls, goes silent or
// answers short there. The product must end in time with the status that fault calls for and a
// message saying why, its handles closed, and nothing left behind but a whole .config.
#include <gtest/gtest.h>

#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/sim_run.h"

namespace {

using qv20test::SimResult;

struct Operation {
    const char* name;
    std::string mode;  // the board's start: "boot" or "firmware"
    std::vector<std::string> words;
    bool info = false;     // ends with the information exchange: its closing word may take 5 s
    bool setinfo = false;  // with -o SETINFO: the request is filled from INFO_JSON
};

// Sets the LED port, byte 76 of the request, to 3.
constexpr const char* INFO_JSON = R"({"led": {"port": "3"}, "nand": {"blkcnt": "0x400"}})";

// What the operations read; anything else in the working directory was written by the run.
const std::set<std::string> INPUTS = {"init.bin",   "mirlo.bin",  "image.bin",
                                      "writer.bin", "trovik.bin", "info.json"};

void PrintTo(const Operation& op, std::ostream* os) {
    *os << op.name;
}

struct Case {
    uint64_t seq;
    std::string kind;  // of the transfer, as the log names it
    std::string fault;
    bool writer_load = false;  // before the board left to run the writer
};

const char* const FAULTS[] = {"disconnect", "stall", "silence", "short"};

std::string script(const Operation& op, const std::string& faults) {
    return R"({"boards":[{"mode":")" + op.mode + R"(","reenumerate_delay_ms":500,"faults":[)" +
           faults + "]}]}";
}

class FaultMatrix : public ::testing::TestWithParam<Operation> {
  protected:
    void SetUp() override { dir_ = qv20test::make_temp_dir(); }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    SimResult run(const std::string& faults, const std::string& workdir) {
        for (const auto& [name, size] : {std::pair{"init.bin", 10},
                                         {"mirlo.bin", 10},
                                         {"image.bin", 64},
                                         {"writer.bin", 5000},
                                         {"trovik.bin", 300}}) {
            const auto bytes = qv20test::pattern_bytes(size);
            qv20test::write_file(workdir + "/" + name, std::string(bytes.begin(), bytes.end()));
        }
        qv20test::write_file(workdir + "/info.json", INFO_JSON);
        qv20test::SimRun run;
        run.script = script(GetParam(), faults);
        run.workdir = workdir;
        run.command = {ENGINE_PROBE};
        run.command.insert(run.command.end(), GetParam().words.begin(), GetParam().words.end());
        run.extra_sim_args = {"--boards", "0", "--watchdog", "60"};
        return qv20test::run_under_sim(run);
    }

    std::string dir_;
};

bool full_matrix() {
    const char* full = std::getenv("QV20_FAULTS_FULL");
    return full != nullptr && std::string(full) == "1";
}

// The last transfer before the board left the bus to come back as the writer, 0 if it never did.
uint64_t writer_load_end(const SimResult& clean) {
    uint64_t last = 0;
    for (const auto& line : clean.log) {
        if (line.value("event", "") == "leave") {
            return last;
        }
        last = line.value("seq", last);
    }
    return 0;
}

std::vector<Case> cases_of(const SimResult& clean) {
    const auto transfers = clean.transfers(0);
    const uint64_t load_end = writer_load_end(clean);
    std::set<std::size_t> picked;
    if (full_matrix() || transfers.size() <= 3) {
        for (std::size_t i = 0; i < transfers.size(); ++i) {
            picked.insert(i);
        }
    } else {
        picked = {0, transfers.size() / 2, transfers.size() - 1};
    }
    std::vector<Case> cases;
    for (std::size_t i : picked) {
        for (const char* fault : FAULTS) {
            const auto seq = transfers[i].at("seq").get<uint64_t>();
            cases.push_back({seq, transfers[i].at("kind"), fault, seq <= load_end});
        }
    }
    return cases;
}

int count_events(const SimResult& r, const std::string& name, bool succeeded_only) {
    int n = 0;
    for (const auto& e : r.of_kind("event")) {
        if (e.value("event", "") == name && (!succeeded_only || e.value("errno", 0) == 0)) {
            ++n;
        }
    }
    return n;
}

// The status a fault must end with, or -1 where the board's reply decides: a short IN is no
// error to the link, and a word the host does not look at (a status word, the information
// exchange's closing word) may come short without harm.
int expected_status(const Case& c) {
    if (c.fault == "short" && c.kind == "bulk_in") {
        return -1;
    }
    // Every fault is a failed board: a USB error, a stalled request (a short control
    // transfer stalls), or an OUT the board took only part of.
    return 1;
}

// Files the run left beside its inputs.
std::vector<std::string> written_files(const std::string& workdir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(workdir)) {
        const std::string name = e.path().filename().string();
        if (INPUTS.count(name) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

void check_case(const Operation& op, const Case& c, const SimResult& r, const SimResult& clean,
                double budget, const std::string& whole_config, const std::string& workdir) {
    // 124: watchdog or a stalled host; 125: the board was driven off its conversation.
    EXPECT_TRUE(r.status >= 0 && r.status <= 2) << r.status << "\n" << r.err;
    EXPECT_LT(r.seconds, budget);
    EXPECT_EQ(count_events(r, "open", false), count_events(r, "close", false)) << "open/close";
    EXPECT_EQ(count_events(r, "claim", true), count_events(r, "release", false)) << "claim/release";
    const int expected = expected_status(c);
    if (expected >= 0) {
        EXPECT_EQ(r.status, expected) << r.out << r.err;
    }
    if (r.status == 0) {
        // Success only when the board did everything a sound one does.
        EXPECT_EQ(r.out, clean.out) << r.err;
    } else if (c.writer_load && c.fault != "short") {
        // Printed and counted as a failed board, which is asked for nothing more.
        EXPECT_NE(r.out.find("LIBUSB_ERROR"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Failed to get info from 1 device(s)"), std::string::npos) << r.out;
    } else if (c.fault != "short") {
        EXPECT_NE(r.err.find("LIBUSB_ERROR"), std::string::npos) << r.err;
    } else {
        // A protocol line, a failure summary, or an error on standard error says why.
        EXPECT_TRUE(!r.err.empty() || r.out.find("error") != std::string::npos ||
                    r.out.find("Failed") != std::string::npos)
            << r.out;
    }
    // Nothing but a whole .config may be left behind: no temporary file, no half-written store.
    for (const auto& name : written_files(workdir)) {
        EXPECT_TRUE(op.info && name == ".config") << "left behind: " << name;
        if (name == ".config") {
            EXPECT_EQ(qv20test::read_file(workdir + "/.config"), whole_config)
                << "a .config that is not whole";
        }
    }
}

TEST_P(FaultMatrix, EveryFaultAtEveryTransferEndsCleanly) {
    const Operation& op = GetParam();
    const SimResult clean = run("", dir_);
    ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
    const std::string whole_config = qv20test::read_file(dir_ + "/.config");
    if (op.setinfo) {
        // The information request was filled from info.json: byte 76 is the LED port.
        std::string request;
        for (const auto& t : clean.of_kind("bulk_out")) {
            if (t["length"] == 80) {
                request = t["data"];
            }
        }
        ASSERT_EQ(request.size(), 160u);
        EXPECT_EQ(request.substr(2 * 76, 2), "03");
        EXPECT_EQ(request.substr(2 * 8, 8), "00040000");
    }
    const double budget = clean.seconds + (op.info ? 5.0 : 1.0) + 2.0;
    const auto cases = cases_of(clean);
    ASSERT_GE(cases.size(), 12u);
    std::printf("%s: %zu transfers, %zu fault cases\n", op.name, clean.transfers(0).size(),
                cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(op.name) + ": " + c.fault + " at transfer " +
                     std::to_string(c.seq) + " (" + c.kind + ")");
        const std::string workdir = qv20test::make_temp_dir();
        const SimResult r =
            run(R"({"at":)" + std::to_string(c.seq) + R"(,"kind":")" + c.fault + "\"}", workdir);
        check_case(op, c, r, clean, budget, whole_config, workdir);
        std::error_code ignored;
        std::filesystem::remove_all(workdir, ignored);
    }
    RecordProperty("cases", static_cast<int>(cases.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FaultMatrix,
    ::testing::Values(Operation{"attach", "boot", {"attach", "init.bin"}},
                      Operation{"ddr", "firmware", {"ddr", "image.bin", "64"}},
                      Operation{"sdh", "firmware", {"sdh", "200", "0", "0"}},
                      Operation{"spi", "firmware", {"spi", "100"}},
                      Operation{"writer", "firmware", {"wendrel", "writer.bin"}, true},
                      Operation{"setinfo", "firmware", {"wendrel", "writer.bin", "8"}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
