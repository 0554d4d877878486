// Writer load and flash information against a board that leaves the bus after the writer and
// comes back as a new device.

#include <sys/stat.h>

#include <cstdio>

#include <ostream>

#include "tests/engine/engine_fixture.h"

namespace {

using qv20test::SimResult;

std::string le(uint64_t v, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>((v >> (8 * i)) & 0xFF));
        text += two;
    }
    return text;
}

// A reply with a value in every printed field; page size x pages per block of the NAND is
// 2^33, beyond 32 bits.
std::string scripted_reply() {
    return le(0x10000, 4) + le(0x20000, 4) + le(1024, 4) + le(3, 4) + le(64, 4) + le(1, 4) +
           le(0xEF4018, 4) + le(0, 4) + "6b050102" + le(8, 4) + le(7, 4) + le(6, 4) + le(1, 4) +
           le(0xC212, 4) + le(2048, 2) + le(64, 2) + "6b0f1f00" + le(8, 4) + le(1024, 4) +
           le(64, 4) + "090f0001";
}

const char* const PRINTOUT =
    "\n==== NAND ====\nPage per block: 65536\nPage size: 131072\nBlock per flash: 1024\n"
    "Bad block count: 3\nSpare size: 64\nIs uer config: 1\n==== SPI NOR ====\nID: 15679512\n"
    "Is uer config: 0\nQuad read cmd: 107\nRead sts cmd: 5\nWrite sts cmd: 1\nSts value: 2\n"
    "Dummy byte: 8\n==== eMMC ====\nBlock: 7\nReserved: 6\n==== SPI NAND ====\n"
    "Is uer config: 1\nID: 49682\nPage size: 2048\nSpare size: 64\nQuad read cmd: 107\n"
    "Read sts cmd: 15\nWrite sts cmd: 31\nSts value: 0\nDummy byte: 8\nBlock per flash: 1024\n"
    "Page per block: 64\n\n";

std::string board(const std::string& keys = "") {
    // The board is back well within the host's one-second wait.
    return R"({"boards":[{"mode":"firmware","reenumerate_delay_ms":500,"info_reply":")" +
           scripted_reply() + "\"" + (keys.empty() ? "" : "," + keys) + "}]}";
}

// For runs that end before the information exchange: a scripted reply would go unused.
const char* const PLAIN_BOARD = R"({"boards":[{"mode":"firmware","reenumerate_delay_ms":500}]})";

class Wendrel : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        put("writer.bin", 5000);
        put("trovik.bin", 300);
    }
    // The request record the board received in the info exchange.
    static std::string request_of(const SimResult& r) {
        auto records = out_data(r, 80);
        return records.empty() ? "" : records.back();
    }
    static int info_exchanges(const SimResult& r) {
        int count = 0;
        for (const auto& c : r.of_kind("control")) {
            count += c["request"] == 0xB0 && c["value"] == 5;
        }
        return count;
    }
};

TEST_F(Wendrel, LoadsBothPayloadsThenPrintsTheInformationAndKeepsTheAlignments) {
    // An info.json that is not even JSON: without the option it is never opened.
    put("info.json", "{broken");
    SimResult r = engine(board(), {"wendrel", "writer.bin", "2"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, std::string(PRINTOUT) + "Successfully get info from 1 device(s)\n");
    auto blocks = out_data(r, 24);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], le(0x2803C000, 8) + le(5000, 8) + le(0, 4) + le(2, 4));
    EXPECT_EQ(blocks[1], le(0x87000000, 8) + le(300, 8) + le(0, 4) + le(0, 4));
    EXPECT_EQ(lengths(r, "bulk_out"), (std::vector<int>{24, 4096, 904, 24, 300, 80}));
    EXPECT_EQ(request_of(r), std::string(152, '0') + "090f0001");
    EXPECT_EQ(qv20test::read_file(dir + "/.config"),
              R"({"nand_align": 8589934592, "spinand_align": 131072})");
}

TEST_F(Wendrel, SetinfoFillsTheRequestFromInfoJson) {
    put("info.json",
        R"({"nand":{"blkcnt":"0x400","pageperblk":"64"},"led":{"port":"3"},"spinor":{}})");
    SimResult r = engine(board(), {"wendrel", "writer.bin", "8"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string expected = le(64, 4) + le(0, 4) + le(0x400, 4) + le(0, 8) + le(1, 4) + le(0, 4) +
                           le(1, 4) + std::string(2 * (76 - 32), '0') + "030f0001";
    EXPECT_EQ(request_of(r), expected);
}

struct InfoJsonCase {
    const char* name;
    std::string info_json;  // empty: no file
    std::string out;
    std::string err_part;
};

void PrintTo(const InfoJsonCase& c, std::ostream* os) {
    *os << c.name;
}

class WendrelInfoJson : public Wendrel, public testing::WithParamInterface<InfoJsonCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, WendrelInfoJson,
    testing::Values(InfoJsonCase{"missing", "", "Open info.json failed\n", "ExitRequest: "},
                    InfoJsonCase{"not_json", "{", "info.json parsing error\n", "ExitRequest: "},
                    // Nested far beyond what a recursive walk could take on the stack.
                    InfoJsonCase{"nested_1e5", std::string(100000, '[') + std::string(100000, ']'),
                                 "info.json parsing error\n", "nested deeper than 64 levels"},
                    InfoJsonCase{"nested_1e6_under_unknown_key",
                                 R"({"led":{"port":"3"},"vendor":)" + std::string(1000000, '[') +
                                     std::string(1000000, ']') + "}",
                                 "info.json parsing error\n", "nested deeper than 64 levels"},
                    InfoJsonCase{"json_number", R"({"led":{"port":3}})", "", "port"},
                    InfoJsonCase{"too_wide", R"({"led":{"bit":"256"}})", "", "bit"}),
    [](const auto& info) { return std::string(info.param.name); });

// info.json is read after the writer load and before any information request.
TEST_P(WendrelInfoJson, EndsAfterTheWriterLoadAndBeforeTheInformation) {
    const InfoJsonCase& c = GetParam();
    if (!c.info_json.empty()) {
        put("info.json", c.info_json);
    }
    SimResult r = engine(PLAIN_BOARD, {"wendrel", "writer.bin", "8"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    EXPECT_EQ(out_data(r, 24).size(), 2u);
    EXPECT_EQ(info_exchanges(r), 0);
}

class WendrelReturn : public Wendrel, public testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Delays, WendrelReturn, testing::Values(200, 1300, 3000),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

// The writer takes its time to come back; the host waits a second whatever, then looks again.
TEST_P(WendrelReturn, FindsTheWriterWhenItIsBack) {
    const std::string script = R"({"boards":[{"mode":"firmware","reenumerate_delay_ms":)" +
                               std::to_string(GetParam()) + "}]}";
    SimResult r = engine(script, {"wendrel", "writer.bin"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Successfully get info from 1 device(s)\n"), std::string::npos) << r.out;
    EXPECT_EQ(info_exchanges(r), 1);
    EXPECT_GE(r.seconds, std::max(1.0, GetParam() / 1000.0));
}

// A .config nested too deep to be a store is no store: it is written anew.
TEST_F(Wendrel, ConfigNestedTooDeepIsWrittenAnew) {
    put(".config", R"({"vendor": )" + std::string(1000000, '[') + std::string(1000000, ']') + "}");
    SimResult r = engine(board(), {"wendrel", "writer.bin"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(qv20test::read_file(dir + "/.config"),
              R"({"nand_align": 8589934592, "spinand_align": 131072})");
}

// A board whose writer load failed keeps its device number: it is never taken for the
// returning writer, so it is asked for nothing and nothing of it reaches .config.
TEST_F(Wendrel, AFailedWriterLoadGetsNoInformationExchange) {
    const struct {
        const char* name;
        const char* board;
        std::size_t blocks;  // command blocks the board saw
    } cases[] = {
        {"first block not acknowledged", R"("command_ack_words":{"0":0})", 1},
        {"trovik block not acknowledged", R"("command_ack_words":{"1":0})", 2},
        {"a chunk of the image refused", R"("chunk_words":{"0":7})", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir + "/.config");
        SimResult r =
            engine(std::string(R"({"boards":[{"mode":"firmware","reenumerate_delay_ms":500,)") +
                       c.board + "}]}",
                   {"wendrel", "writer.bin"});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.out.find("Page size"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Successfully get info from 0 device(s)\nFailed to get info from 1 "
                             "device(s)\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(out_data(r, 24).size(), c.blocks);
        EXPECT_EQ(info_exchanges(r), 0);
        EXPECT_FALSE(qv20test::file_exists(dir + "/.config"));
    }
}

struct WendrelFailCase {
    const char* name;
    std::string script;
    std::vector<std::string> remove;  // files removed before the run
    std::string out;
    int status;
};

void PrintTo(const WendrelFailCase& c, std::ostream* os) {
    *os << c.name;
}

class WendrelFailure : public Wendrel, public testing::WithParamInterface<WendrelFailCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, WendrelFailure,
    testing::Values(
        WendrelFailCase{"no_board", R"({"boards":[]})", {}, "Device not found\n", 2},
        WendrelFailCase{
            "image_missing", PLAIN_BOARD, {"writer.bin"}, "Open writer.bin failed\n", 1},
        WendrelFailCase{
            "trovik_missing", PLAIN_BOARD, {"trovik.bin"}, "Cannot find trovik.bin\n", 3},
        WendrelFailCase{"board_does_not_come_back",
                        R"({"boards":[{"mode":"firmware","reenumerate_delay_ms":null}]})",
                        {},
                        "Device not found\n",
                        2},
        WendrelFailCase{
            "reply_of_the_wrong_length",
            R"({"boards":[{"mode":"firmware","info_reply":")" + std::string(158, '0') + "\"}]}",
            {},
            "",
            1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(WendrelFailure, EndsWithItsStatusAndNoSummary) {
    const WendrelFailCase& c = GetParam();
    for (const auto& f : c.remove) {
        std::remove((dir + "/" + f).c_str());
    }
    SimResult r = engine(c.script, {"wendrel", "writer.bin"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_FALSE(qv20test::file_exists(dir + "/.config"));
    if (std::string(c.name) == "board_does_not_come_back") {
        // One second for the writer to start, then ten more of looking.
        EXPECT_GE(r.seconds, 11.0);
    }
}

}  // namespace
