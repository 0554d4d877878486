// DDR, SDH and SPI calibration runs against boards that run the calibration firmware.

#include <sstream>

#include <ostream>

#include "tests/engine/engine_fixture.h"
#include "tests/support/case_name.h"

// The line after "Receive ACK error".
static const std::string ACK_HINT =
    "the board may still be busy with an earlier run that was stopped: power it up and attach it "
    "again";

namespace {

using qv20test::SimResult;

// `keys` is pasted in as JSON members without braces: "progress":[100] gives a board with a mode
// and that list, and no keys leave the mode alone.
std::string board(const std::string& keys = "") {
    return R"({"boards":[{"mode":"firmware")" + (keys.empty() ? "" : "," + keys) + "}]}";
}

// The percentages of the meter's redraws on standard error, in order.
std::vector<int> meter_values(const std::string& err) {
    std::vector<int> values;
    std::size_t at = 0;
    // Each '%' is followed back to the nearest '\r', and the text between them is the number;
    // std::stoi skips blanks before it. If no '\r' precedes, npos + 1 wraps to 0 and the number is
    // read from the start of the text.
    while ((at = err.find('%', at)) != std::string::npos) {
        std::size_t begin = err.rfind('\r', at);
        values.push_back(std::stoi(err.substr(begin + 1, at - begin - 1)));
        // Without this step, find would return the same '%' forever.
        ++at;
    }
    return values;
}

// The command block is recognised by its length of 24 bytes. If none was sent the result is empty,
// and the comparison fails instead of reading a missing element.
std::string block_of(const SimResult& r) {
    auto blocks = out_data(r, 24);
    return blocks.empty() ? "" : blocks.front();
}

// u64 start 0x2803C000, u64 image length, u32 test length, u32 speed code.
std::string ddr_block(const std::string& image_len, const std::string& test_len,
                      const std::string& speed) {
    // The arguments are already low byte first. The eight zeros after `image_len` are the upper
    // half of its 64 bits.
    return "00c0032800000000" + image_len + "00000000" + test_len + speed;
}

struct SpeedCase {
    std::string option;
    std::string speed_code;
};

void PrintTo(const SpeedCase& c, std::ostream* os) {
    *os << "option " << c.option;
}

class DdrSpeeds : public BoardTest, public testing::WithParamInterface<SpeedCase> {};

// 800 and 667 travel as 2 and 3; every other option word means the 1066 default, 0.
INSTANTIATE_TEST_SUITE_P(Options, DdrSpeeds,
                         testing::Values(SpeedCase{"0", "00000000"}, SpeedCase{"2", "02000000"},
                                         SpeedCase{"3", "03000000"}, SpeedCase{"1", "00000000"},
                                         SpeedCase{"8", "00000000"}),
                         [](const auto& info) { return "option_" + info.param.option; });

TEST_P(DdrSpeeds, SendsTheCommandBlockWithTheSpeedCode) {
    put("image.bin", 16);
    // The length is hexadecimal and may have blanks around it and a 0x prefix: " 0x100 " travels
    // as "00010000", and the image's 16 bytes as "10000000".
    SimResult r = engine(board(), {"ddr", "image.bin", " 0x100 ", GetParam().option});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(block_of(r), ddr_block("10000000", "00010000", GetParam().speed_code));
    auto controls = r.of_kind("control");
    ASSERT_FALSE(controls.empty());
    // Selecting the medium is the first control transfer of the run, and its value is the device
    // code.
    EXPECT_EQ(controls[0]["request"], 0xB0);
    EXPECT_EQ(controls[0]["value"], 0);  // DEV_DDR
    EXPECT_EQ(r.out, "Test Pass\nSuccessfully programmed 1 device(s)\n");
}

// An image size and the lengths of all bulk OUT transfers, the 24-byte command block included.
struct PayloadCase {
    std::size_t size;
    std::vector<int> chunks;
};

void PrintTo(const PayloadCase& c, std::ostream* os) {
    *os << "payload of " << c.size;
}

class DdrPayload : public BoardTest, public testing::WithParamInterface<PayloadCase> {};

INSTANTIATE_TEST_SUITE_P(Sizes, DdrPayload,
                         testing::Values(PayloadCase{4096, {24, 4096}},
                                         PayloadCase{4097, {24, 4096, 1}}, PayloadCase{0, {24}}),
                         [](const auto& info) {
                             return std::to_string(info.param.size) + "_bytes";
                         });

TEST_P(DdrPayload, StreamsChunksEachAnsweredThenReadsTheStatusWord) {
    put("image.bin", GetParam().size);
    SimResult r = engine(board(R"("progress":[100])"), {"ddr", "image.bin", "100"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lengths(r, "bulk_out"), GetParam().chunks);
    // ACK, a size word per chunk, the status word, then the one progress word.
    const std::size_t words = 1 + (GetParam().chunks.size() - 1) + 1 + 1;
    // For 4097 bytes that is 1 + 2 + 1 + 1 = 5 words of 4 bytes. The script's single progress
    // word, 100, ends the run at once and keeps the count fixed.
    EXPECT_EQ(lengths(r, "bulk_in"), std::vector<int>(words, 4));
}

// The board's progress words as a JSON list, the percentages the meter must draw for them, and the
// verdict with its exit status.
struct ProgressCase {
    std::string words;
    std::vector<int> shown;
    std::string verdict;
    int status;
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.words;
}

class DdrProgress : public BoardTest, public testing::WithParamInterface<ProgressCase> {};

INSTANTIATE_TEST_SUITE_P(
    Sequences, DdrProgress,
    testing::Values(ProgressCase{"[0,40,30,100]", {0, 40, 30, 100, 100}, "Test Pass", 0},
                    ProgressCase{"[20,200,255]", {0, 20, 20}, "Test Fail", 1},
                    ProgressCase{"[255]", {0, 0}, "Test Fail", 1},
                    ProgressCase{"[100]", {0, 100, 100}, "Test Pass", 0}),
    [](const auto& info) { return qv20test::test_name("progress" + info.param.words); });

TEST_P(DdrProgress, MovesTheMeterAndEndsOnTheVerdict) {
    put("image.bin", 8);
    SimResult r = engine(board(R"("progress":)" + GetParam().words), {"ddr", "image.bin", "1"});
    ASSERT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_EQ(meter_values(r.err), GetParam().shown) << r.err;
    // The verdict is the first line of standard output; the meter does not get in its way, being
    // on standard error.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), GetParam().verdict);
}

TEST_F(BoardTest, AFailingDdrRunPrintsBothSummaryLines) {
    put("image.bin", 8);
    SimResult r = engine(board(R"("progress":[10,255])"), {"ddr", "image.bin", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ExitRequest: 1"), std::string::npos) << r.err;
    EXPECT_EQ(r.out,
              "Test Fail\nSuccessfully programmed 0 device(s)\nFailed to program 1 device(s)\n");
}

// `image` tells whether image.bin exists, and `length` is the test length as typed. `out` is the
// whole standard output, `err_part` a piece of standard error.
struct DdrBadCase {
    const char* name;
    std::string script;
    bool image;
    std::string length;
    std::string out;
    std::string err_part;
    int status;
    std::size_t transfers;  // wire transfers the board saw
};

void PrintTo(const DdrBadCase& c, std::ostream* os) {
    *os << c.name;
}

class DdrBad : public BoardTest, public testing::WithParamInterface<DdrBadCase> {};

// The cases show the order of the checks. A bad length or a missing image ends the run with no
// transfer, though a board is there; with neither board nor image, the missing board is what gets
// reported. 100000000 is hexadecimal for 2^32, the first value too wide for 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DdrBad,
    testing::Values(
        DdrBadCase{"length_not_hex", board(), true, "xyz", "", "invalid hexadecimal number 'xyz'",
                   1, 0},
        DdrBadCase{"length_too_wide", board(), true, "100000000", "", "does not fit in 32 bits", 1,
                   0},
        DdrBadCase{"length_negative", board(), true, "-1", "", "-1", 1, 0},
        DdrBadCase{"image_missing", board(), false, "100", "Open image.bin failed\n",
                   "ExitRequest: cannot open 'image.bin': No such file or directory", 1, 0},
        DdrBadCase{"no_board_and_no_image", R"({"boards":[]})", false, "100", "Device not found\n",
                   "ExitRequest: 2", 2, 0},
        DdrBadCase{"command_not_acknowledged", board(R"("command_ack_words":{"0":0})"), true, "100",
                   "Receive ACK error\n" + ACK_HINT +
                       "\nSuccessfully programmed 0 device(s)\nFailed to program 1 device(s)\n",
                   "", 1, 4},
        DdrBadCase{
            "chunk_not_acknowledged", board(R"("chunk_words":{"0":7})"), true, "100",
            "Ack size error\nSuccessfully programmed 0 device(s)\nFailed to program 1 device(s)\n",
            "", 1, 7},
        DdrBadCase{"never_reaches_a_verdict",
                   board(R"("progress":[10,20],"faults":[{"at":11,"kind":"silence"}])"), true,
                   "100", "", "LIBUSB_ERROR_TIMEOUT (no answer within 1000 ms)", 1, 11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(DdrBad, EndsBeforeOrWithoutAVerdict) {
    const DdrBadCase& c = GetParam();
    if (c.image) {
        put("image.bin", 8);
    }
    SimResult r = engine(c.script, {"ddr", "image.bin", c.length});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    // The exact count proves that the run stopped at the failing step and sent nothing after it.
    EXPECT_EQ(r.transfers().size(), c.transfers);
    // A meter cut off by the error has ended its line before the error's text.
    const auto error_at = r.err.find("ExitRequest:");
    // With the message at position 0 there is no character before it to look at.
    if (error_at != std::string::npos && error_at > 0) {
        EXPECT_EQ(r.err[error_at - 1], '\n') << r.err;
    }
}

// The SDH map printed for a pass: 8 clock settings of 8 rows of 8 cells.
std::string sdh_map_text(const std::vector<int>& failed_cells) {
    std::ostringstream text;
    text << "\n";
    for (int i = 0; i < 8; ++i) {
        text << "CLK " << i << "\n";
        for (int j = 0; j < 8; ++j) {
            for (int k = 0; k < 8; ++k) {
                bool failed = false;
                for (int cell : failed_cells) {
                    // The map is one run of 512 cells, 64 to a clock setting and 8 to a row: cell
                    // 8 opens the second row of CLK 0, cell 64 opens CLK 1, and 511 is the very
                    // last.
                    failed |= cell == i * 64 + j * 8 + k;
                }
                text << (failed ? "  x " : "  o ");
            }
            text << "\n";
        }
    }
    text << "\nTest Pass\n";
    return text.str();
}

TEST_F(BoardTest, SdhPassPrintsTheMapWithEachCellInItsPlace) {
    // Only a 1 counts as a good cell: the 2 in cell 64 must show as an x just like the zeros.
    SimResult r = engine(board(R"("map":{"fill":1,"cells":{"8":0,"64":2,"511":0}})"),
                         {"sdh", "200", "0x1F", "2", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, sdh_map_text({8, 64, 511}) + "Successfully programmed 1 device(s)\n");
    // PJ_DSL 0x1f and PJ_DSH 2 as u64, speed 200, the 8-bit bus.
    EXPECT_EQ(block_of(r),
              "1f00000000000000"
              "0200000000000000"
              "c8000000"
              "01000000");
    EXPECT_EQ(r.of_kind("control")[0]["value"], 2);  // DEV_SDH
    // The map is the last thing read from the board, in one transfer of 512 bytes.
    EXPECT_EQ(lengths(r, "bulk_in").back(), 512);
}

TEST_F(BoardTest, SdhWithTheDdrOptionSendsTheFourBitBus) {
    SimResult r = engine(board(), {"sdh", "200", "0", "0", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Digit 40 is byte 20, where the last 32-bit field of the block begins, after two of 64 bits
    // and the speed.
    EXPECT_EQ(block_of(r).substr(40), "00000000");
}

TEST_F(BoardTest, SpiPassPrintsTwelveRowsWithoutHeadings) {
    // Cell 95 is 11 * 8 + 7, the last of the 96, so the x must close the twelfth row.
    SimResult r = engine(board(R"("map":{"fill":1,"cells":{"95":0}})"), {"spi", "100", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string rows;
    for (int i = 0; i < 12; ++i) {
        rows +=
            i == 11 ? "  o   o   o   o   o   o   o   x \n" : "  o   o   o   o   o   o   o   o \n";
    }
    EXPECT_EQ(r.out, rows + "\nTest Pass\nSuccessfully programmed 1 device(s)\n");
    // The option word is not sent: the same block as without it.
    EXPECT_EQ(block_of(r), std::string(32, '0') + "64000000" + "00000000");
    EXPECT_EQ(r.of_kind("control")[0]["value"], 1);  // DEV_SPI
    EXPECT_EQ(lengths(r, "bulk_in").back(), 96);
}

// The last transfer has the map's full length even though the verdict is a fail, and no cell is
// printed. SDH puts an empty line before its verdict, SPI does not.
TEST_F(BoardTest, FailingRunsReadTheMapButDoNotShowIt) {
    SimResult sdh = engine(board(R"("progress":[255])"), {"sdh", "200", "0", "0"});
    EXPECT_EQ(sdh.status, 1);
    EXPECT_EQ(sdh.out,
              "\nTest Fail\nSuccessfully programmed 0 device(s)\nFailed to program 1 device(s)\n");
    EXPECT_EQ(lengths(sdh, "bulk_in").back(), 512);
    SimResult spi = engine(board(R"("progress":[255])"), {"spi", "100"});
    EXPECT_EQ(spi.status, 1);
    EXPECT_EQ(spi.out,
              "Test Fail\nSuccessfully programmed 0 device(s)\nFailed to program 1 device(s)\n");
    EXPECT_EQ(lengths(spi, "bulk_in").back(), 96);
}

TEST_F(BoardTest, AShortMapOfAPassIsPrintedUpToItsEndThenReported) {
    // 70 bytes are the 64 cells of CLK 0 and six of CLK 1. The output breaks off there, in the
    // middle of a row, with neither verdict nor summary, and the shortage is reported on standard
    // error.
    SimResult r = engine(board(R"("map":{"fill":1,"length":70})"), {"sdh", "200", "0", "0"});
    EXPECT_EQ(r.status, 1);
    const std::string row = "  o   o   o   o   o   o   o   o \n";
    std::string expected = "\nCLK 0\n";
    for (int j = 0; j < 8; ++j) {
        expected += row;
    }
    expected += "CLK 1\n  o   o   o   o   o   o ";
    EXPECT_EQ(r.out, expected);
    EXPECT_NE(r.err.find("result map of board 1-1 is short: 70 of 512 bytes"), std::string::npos)
        << r.err;
}

TEST_F(BoardTest, SettingsThatAreNotNumbersReachNoBoard) {
    // The speed is decimal, so 0x10 is refused, while the two SDH settings after it are
    // hexadecimal and refuse zz. 4294967296 is 2^32, one more than the speed's 32 bits hold.
    for (const std::vector<std::string>& words : {std::vector<std::string>{"sdh", "0x10", "0", "0"},
                                                  {"sdh", "200", "zz", "0"},
                                                  {"sdh", "200", "0", ""},
                                                  {"spi", "-5"},
                                                  {"spi", "4294967296"}}) {
        SimResult r = engine(board(), words);
        EXPECT_EQ(r.status, 1) << words[1];
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.transfers().empty());
    }
}

TEST_F(BoardTest, ThreeBoardsWhereOneFails) {
    SimResult r = engine(
        R"({"boards":[{"mode":"firmware"},{"mode":"firmware","progress":[30,255]},{"mode":"firmware"}]})",
        {"--mp", "spi", "100"});
    // One failed board makes the whole run a failure, however many passed.
    ASSERT_EQ(r.status, 1) << r.err;
    // The boards print at the same time, so the failing board's line end may come later.
    EXPECT_NE(r.out.find("Test Fail"), std::string::npos);
    EXPECT_NE(r.out.find("Successfully programmed 2 device(s)\nFailed to program 1 device(s)\n"),
              std::string::npos)
        << r.out;
    // The failing board, number 1, also reads its 96-byte map to the end, and its failure cuts
    // none of the others short.
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(lengths(r, "bulk_in", b).back(), 96) << "board " << b;
    }
}

TEST_F(BoardTest, OneBoardsUsbErrorEndsTheRunAfterTheOtherFinished) {
    put("image.bin", 8);
    // Board 0 disappears early in its run while board 1 works through three progress words, so the
    // error is there before the other board is done.
    SimResult r = engine(
        R"({"boards":[{"mode":"firmware","faults":[{"at":3,"kind":"disconnect"}]},{"mode":"firmware","progress":[0,50,100]}]})",
        {"--mp", "ddr", "image.bin", "1"});
    EXPECT_EQ(r.status, 1);
    // The second board's verdict is printed, so its run was not cut off. No summary line follows,
    // because a USB error ends the program differently from a failed verdict.
    EXPECT_EQ(r.out, "Test Pass\n");
    EXPECT_NE(r.err.find("LIBUSB_ERROR_NO_DEVICE"), std::string::npos) << r.err;
}

}  // namespace
