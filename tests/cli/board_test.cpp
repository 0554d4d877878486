// The command line against virtual boards: which file each step used, and which option and
// media codes reached the board.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/wendrel_under_sim.h"
#include "tests/support/sim_run.h"

// The line after "Receive ACK error".
static const std::string ACK_HINT =
    "the board may still be busy with an earlier run that was stopped: power it up and attach it "
    "again";

namespace {

using qv20test::SimResult;
using Words = std::vector<std::string>;

constexpr const char* BOOT_BOARD = R"({"boards":[{"mode":"boot"}]})";
constexpr const char* FIRMWARE_BOARD = R"({"boards":[{"mode":"firmware"}]})";

class WendrelBoard : public qv20test::WendrelUnderSim {};

std::vector<std::string> bulk_out_data(const SimResult& r) {
    std::vector<std::string> data;
    for (const auto& t : r.of_kind("bulk_out")) {
        data.push_back(t["data"].get<std::string>());
    }
    return data;
}

bool sent(const SimResult& r, const std::string& hex) {
    const auto data = bulk_out_data(r);
    return std::find(data.begin(), data.end(), hex) != data.end();
}

TEST_F(WendrelBoard, AttachesWithConfigThenConvertsTheSameFile) {
    put("init.bin", "1\n2\n");
    put("mirlo.bin", "FIRMWARE");
    const SimResult r = run(BOOT_BOARD, {"init.bin", "-a", "-c"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out,
              "load mirlo\nSuccessfully attached 1 device(s)\n"
              "Generate output image(s) in directory complete\n");
    EXPECT_TRUE(sent(r, "310a320a")) << "the init blob is init.bin";
    EXPECT_TRUE(sent(r, "4649524d57415245")) << "the firmware is mirlo.bin";
    EXPECT_EQ(qv20test::read_file(path("ddr.bin")), std::string("\x01\0\0\0\x02\0\0\0", 8));
}

TEST_F(WendrelBoard, AttachWithoutBoardKeepsTheActionFromRunning) {
    put("init.bin", "1\n2\n");
    put("mirlo.bin", "FIRMWARE");
    const SimResult r = run(R"({"boards":[]})", {"-a", "init.bin", "-c"}, {"--boards", "0"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "load mirlo\nDevice not found\n");
    EXPECT_FALSE(qv20test::file_exists(path("ddr.bin")));
}

struct VerdictCase {
    const char* name;
    const char* script;
    Words args;
    int status;
    std::string out;
};

// The status tells a failed board from a passed one, and nothing follows on a board that failed
// its attach: no media selection reaches it and no ddr.bin is written.
TEST_F(WendrelBoard, EndsWithTheBoardsVerdict) {
    put("init.bin", "1\n2\n");
    put("mirlo.bin", "FIRMWARE");
    const VerdictCase cases[] = {
        {"pass", FIRMWARE_BOARD, {"-w", "SPI", "100"}, 0, ""},
        {"test_fail",
         R"({"boards":[{"mode":"firmware","progress":[255]}]})",
         {"-w", "SPI", "100"},
         1,
         "SPI\nTest Fail\nSuccessfully programmed 0 device(s)\nFailed to program 1 device(s)\n"},
        {"not_acknowledged",
         R"({"boards":[{"mode":"firmware","command_ack_words":{"0":1}}]})",
         {"-w", "SDH", "200", "0", "0"},
         1,
         "SDH\nReceive ACK error\n" + ACK_HINT +
             "\nSuccessfully programmed 0 device(s)\nFailed to program 1 device(s)\n"},
        {"attach_failed_then_write",
         R"({"boards":[{"mode":"boot","init_length_word":3}]})",
         {"-a", "init.bin", "-w", "SPI", "100"},
         1,
         "load mirlo\nLength error\nSuccessfully attached 0 device(s)\nFailed to attach 1 "
         "device(s)\n"},
        {"attach_failed_then_convert",
         R"({"boards":[{"mode":"boot","init_ack_word":0}]})",
         {"init.bin", "-a", "-c"},
         1,
         "load mirlo\nAck error 0\nSuccessfully attached 0 device(s)\nFailed to attach 1 "
         "device(s)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SimResult r = run(c.script, c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out);
        }
        const bool attached = std::find(c.args.begin(), c.args.end(), "-a") != c.args.end();
        for (const auto& t : r.of_kind("control")) {
            if (attached) {
                EXPECT_EQ(t["request"], 0xA0) << "a media selection after a failed attach";
            }
        }
        EXPECT_FALSE(qv20test::file_exists(path("ddr.bin")));
    }
}

std::vector<nlohmann::json> command_blocks(const SimResult& r) {
    std::vector<nlohmann::json> blocks;
    for (const auto& e : r.of_kind("event")) {
        if (e.value("event", "") == "command") {
            blocks.push_back(e);
        }
    }
    return blocks;
}

struct CodeCase {
    Words args;
    std::string line;
    int media;
    long long param_c;  // the run's length or speed
    int param_d;        // the option code as the run sends it
};

TEST_F(WendrelBoard, SendsTheCodesOfTheWords) {
    put("img.bin", std::string(100, 'i'));
    put("[img,1]", std::string(100, 'j'));
    const CodeCase cases[] = {
        {{"-o", "8bit", "-w", "sdh", "200", "0", "0"}, "SDH", 2, 200, 1},
        {{"-o", "8BIT", "-w", "SDH", "200", "0", "0"}, "SDH", 2, 200, 1},
        {{"-w", "SDH", "200", "0", "0"}, "SDH", 2, 200, 0},
        // Only the first -o word counts.
        {{"-o", "800", "667", "-w", "DDR", "img.bin", "100"}, "DDR", 0, 0x100, 2},
        {{"-o", "667", "800", "-w", "ddr", "img.bin", "100"}, "DDR", 0, 0x100, 3},
        // The free word after the speed belongs to -w and is ignored.
        {{"-w", "SPI", "100", "cfg.txt"}, "SPI", 1, 100, 0},
        // An image name in brackets is read as typed: split at its comma, it would name
        // no file.
        {{"-w", "DDR", "[img,1]", "100"}, "DDR", 0, 0x100, 0},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& w : c.args) {
            shown += w + " ";
        }
        SCOPED_TRACE(shown);
        const SimResult r = run(FIRMWARE_BOARD, c.args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.rfind(c.line + "\n", 0), 0u) << r.out;
        const auto blocks = command_blocks(r);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0]["media"], c.media);
        EXPECT_EQ(blocks[0]["param_c"], c.param_c);
        EXPECT_EQ(blocks[0]["param_d"], c.param_d);
    }
}

// A speed is decimal text as typed: brackets make no list of it and no number either, and the
// board gets no command block.
TEST_F(WendrelBoard, RefusesASpeedThatIsNotDecimalText) {
    for (const std::string speed : {"0x10", "[50]", "[a,b]", "[]"}) {
        SCOPED_TRACE(speed);
        const SimResult r = run(FIRMWARE_BOARD, {"-w", "SPI", speed});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.out, "SPI\n");
        EXPECT_NE(r.err.find("'" + speed + "' for the speed"), std::string::npos) << r.err;
        EXPECT_TRUE(command_blocks(r).empty());
    }
}

}  // namespace
