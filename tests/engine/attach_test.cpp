// Attach against virtual boards in boot mode: the wire traffic, the firmware table and every
// way out.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <ostream>

#include "tests/engine/engine_fixture.h"

namespace {

using qv20test::SimResult;

constexpr const char* ONE_BOARD = R"({"boards":[{"mode":"boot"}]})";

// Writes the value as eight hexadecimal digits, low byte first, the way the recorded transfers
// show it: 300 is 0x12C and gives "2c010000". The ninth character is the closing zero.
std::string le32(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF,
                  (v >> 16) & 0xFF, v >> 24);
    return text;
}

// A firmware size, the chunks it must be cut into, and the number of size words the board sends
// back for them, which is one less than the number of chunks.
struct ChunkCase {
    std::size_t firmware;
    std::vector<int> chunks;
    int size_words;
};

// googletest finds this by argument-dependent lookup and names the case with it in its messages;
// otherwise it would dump the struct's bytes.
void PrintTo(const ChunkCase& c, std::ostream* os) {
    *os << "firmware of " << c.firmware;
}

class AttachChunks : public BoardTest, public testing::WithParamInterface<ChunkCase> {};

INSTANTIATE_TEST_SUITE_P(
    Sizes, AttachChunks,
    testing::Values(ChunkCase{10000, {4096, 4096, 1808}, 2}, ChunkCase{8192, {4096, 4096}, 1},
                    ChunkCase{4096, {4096}, 0}, ChunkCase{100, {100}, 0}, ChunkCase{1, {1}, 0}),
    [](const auto& info) { return std::to_string(info.param.firmware) + "_bytes"; });

TEST_P(AttachChunks, SendsHeadersBlobAndChunksAnsweredButTheLast) {
    const ChunkCase& c = GetParam();
    put("enc_qv20_mirlo_init.bin", 300);
    put("mirlo_ddr.bin", c.firmware);
    SimResult r = engine(ONE_BOARD, {"attach", "enc_qv20_mirlo_init.bin"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "load mirlo_ddr\nSuccessfully attached 1 device(s)\n");

    // The order on the wire is the blob's header, the blob, the firmware's header, then the
    // firmware in chunks.
    std::vector<int> expected_out = {8, 300, 8};
    expected_out.insert(expected_out.end(), c.chunks.begin(), c.chunks.end());
    EXPECT_EQ(lengths(r, "bulk_out"), expected_out);
    // The blob's length and ACK, then one size word per chunk but the last.
    EXPECT_EQ(lengths(r, "bulk_in"), std::vector<int>(2 + c.size_words, 4));
    auto headers = out_data(r, 8);
    // No blob or chunk in these cases is 8 bytes long, so the two headers are the only transfers
    // of that length.
    ASSERT_EQ(headers.size(), 2u);
    // A header is the length followed by the load address, both low byte first: "00000328" is
    // 0x28030000.
    EXPECT_EQ(headers[0], le32(300) + "00000328");
    EXPECT_EQ(headers[1], le32(static_cast<uint32_t>(c.firmware)) + "00000028");
    // Request 0xB0, with which a calibration run selects its medium, must not appear among these.
    for (const auto& t : r.of_kind("control")) {
        EXPECT_EQ(t["request"], 0xA0) << "attach sends no media selection";
    }
}

class AttachLongBlob : public BoardTest, public testing::WithParamInterface<std::size_t> {};

// The sizes lie on both sides of the 16-bit limit: 65535 is announced as itself, 65536 as 0 and
// 70000 as 4464.
INSTANTIATE_TEST_SUITE_P(Sizes, AttachLongBlob, testing::Values(20000, 65535, 65536, 70000),
                         [](const auto& info) { return std::to_string(info.param); });

// The init blob goes whole in one bulk transfer, however long; its announcement carries the low
// 16 bits of the length, and the boot loader takes the length from the header.
TEST_P(AttachLongBlob, GoesInOneTransferAnnouncedByItsLow16Bits) {
    const std::size_t size = GetParam();
    put("enc_qv20_mirlo_init.bin", size);
    put("mirlo_ddr.bin", 100);
    SimResult r = engine(ONE_BOARD, {"attach", "enc_qv20_mirlo_init.bin"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(lengths(r, "bulk_out"), (std::vector<int>{8, static_cast<int>(size), 8, 100}));
    const auto controls = r.of_kind("control");
    // The blob's announcement is the second control transfer, so there must be two before it is
    // read.
    ASSERT_GE(controls.size(), 2u);
    EXPECT_EQ(controls[1]["index"], size & 0xFFFF);
    // The header keeps all 32 bits: 70000 is 0x11170 and gives "70110100", though its announcement
    // said 4464.
    EXPECT_EQ(out_data(r, 8).at(0), le32(static_cast<uint32_t>(size)) + "00000328");
    const auto words = r.of_kind("bulk_in");
    ASSERT_GE(words.size(), 1u);
    // The board's first answer repeats the full length, not the shortened one.
    EXPECT_EQ(words[0]["data"], le32(static_cast<uint32_t>(size)));
}

// An init file name with the firmware file, the printed line and the load address that must follow
// from it. The address is written as in the header, low byte first.
struct NameCase {
    const char* name;
    std::string init_name;  // relative to the working directory, or "ABSOLUTE" for a full path
    std::string firmware;
    std::string line;
    std::string address;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class AttachFirmwareTable : public BoardTest, public testing::WithParamInterface<NameCase> {};

INSTANTIATE_TEST_SUITE_P(
    Names, AttachFirmwareTable,
    testing::Values(NameCase{"mirlo_init", "enc_qv20_mirlo_init.bin", "mirlo_ddr.bin",
                             "load mirlo_ddr", "00000028"},
                    NameCase{"wendrel", "enc_qv20_wendrel.bin", "wendrel.bin", "load wendrel",
                             "00000028"},
                    NameCase{"other", "init.bin", "mirlo.bin", "load mirlo", "00000087"},
                    // A full path, as a file dialog gives it, is never one of the fixed names.
                    NameCase{"full_path", "ABSOLUTE", "mirlo.bin", "load mirlo", "00000087"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(AttachFirmwareTable, ChoosesTheFirmwareAndItsLoadAddressByName) {
    const NameCase& c = GetParam();
    // The full path ends in one of the fixed names, yet the whole text is compared, so it gets the
    // row of any other name: mirlo.bin at 0x87000000.
    std::string init = c.init_name == "ABSOLUTE" ? dir + "/enc_qv20_mirlo_init.bin" : c.init_name;
    // The file is created under its bare name in either case, since `put` works inside the test's
    // directory.
    put(c.init_name == "ABSOLUTE" ? "enc_qv20_mirlo_init.bin" : c.init_name, 16);
    put(c.firmware, 16);
    SimResult r = engine(ONE_BOARD, {"attach", init});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, c.line + "\nSuccessfully attached 1 device(s)\n");
    auto headers = out_data(r, 8);
    ASSERT_EQ(headers.size(), 2u);
    // The first 8 digits are the length; the rest is the address.
    EXPECT_EQ(headers[1].substr(8), c.address);
}

// What to prepare, and how the run must end: `out` is the whole of standard output, `err_part`
// only a piece of standard error.
struct FailCase {
    const char* name;
    std::string script;
    // Files to create: "name:size" of pattern bytes, "name=size" sparse, "name/" a directory.
    std::vector<std::string> files;
    std::string out;
    std::string err_part;
    int status;
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class AttachFailure : public BoardTest, public testing::WithParamInterface<FailCase> {};

// The files are checked before the board is looked for: the init file first, before any "load"
// line, then the firmware. As init.bin takes the mirlo.bin row, a mirlo_ddr.bin beside it does not
// help. The two long files are one byte over their limits: 2147483648 is 2^31, more than one
// transfer holds, and 4294967296 is 2^32, more than the header's 32-bit length can express.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttachFailure,
    testing::Values(
        FailCase{"init_missing",
                 ONE_BOARD,
                 {"mirlo.bin:10"},
                 "Cannot find init.bin\n",
                 "ExitRequest: 3",
                 3},
        FailCase{"init_is_a_directory",
                 ONE_BOARD,
                 {"init.bin/", "mirlo.bin:10"},
                 "Open init.bin failed\n",
                 "ExitRequest: cannot read 'init.bin': Is a directory",
                 1},
        FailCase{"firmware_of_the_row_missing",
                 ONE_BOARD,
                 {"init.bin:10", "mirlo_ddr.bin:10"},
                 "Cannot find firmware\n",
                 "ExitRequest: 3",
                 3},
        FailCase{"firmware_is_a_directory",
                 ONE_BOARD,
                 {"init.bin:10", "mirlo.bin/"},
                 "load mirlo\nOpen firmware failed\n",
                 "Is a directory",
                 1},
        // Refused before anything is sent, as a missing file is.
        FailCase{"init_empty",
                 ONE_BOARD,
                 {"init.bin:0", "mirlo.bin:10"},
                 "init.bin is empty\n",
                 "ExitRequest: 3",
                 3},
        FailCase{"firmware_empty",
                 ONE_BOARD,
                 {"init.bin:10", "mirlo.bin:0"},
                 "load mirlo\nmirlo.bin is empty\n",
                 "ExitRequest: 3",
                 3},
        FailCase{"init_beyond_one_transfer",
                 ONE_BOARD,
                 {"init.bin=2147483648", "mirlo.bin:10"},
                 "init.bin is too long: 2147483648 bytes, at most 2147483647 fit\n",
                 "ExitRequest: 3",
                 3},
        FailCase{"firmware_beyond_32_bits",
                 ONE_BOARD,
                 {"init.bin:10", "mirlo.bin=4294967296"},
                 "load mirlo\nmirlo.bin is too long: 4294967296 bytes, at most 4294967295 fit\n",
                 "ExitRequest: 3",
                 3},
        FailCase{"no_board",
                 R"({"boards":[]})",
                 {"init.bin:10", "mirlo.bin:10"},
                 "load mirlo\nDevice not found\n",
                 "ExitRequest: 2",
                 2},
        FailCase{"wrong_length_word",
                 R"({"boards":[{"mode":"boot","init_length_word":9}]})",
                 {"init.bin:10", "mirlo.bin:10"},
                 "load mirlo\nLength error\nSuccessfully attached 0 device(s)\nFailed to attach 1 "
                 "device(s)\n",
                 "ExitRequest: 1",
                 1},
        FailCase{"wrong_ack",
                 R"({"boards":[{"mode":"boot","init_ack_word":0}]})",
                 {"init.bin:10", "mirlo.bin:10"},
                 "load mirlo\nAck error 0\nSuccessfully attached 0 device(s)\nFailed to attach 1 "
                 "device(s)\n",
                 "ExitRequest: 1",
                 1},
        FailCase{"wrong_chunk_size",
                 R"({"boards":[{"mode":"boot","chunk_words":{"0":0}}]})",
                 {"init.bin:10", "mirlo.bin:5000"},
                 "load mirlo\nAck size error 0 4096\nSuccessfully attached 0 device(s)\nFailed to "
                 "attach 1 device(s)\n",
                 "ExitRequest: 1",
                 1},
        FailCase{"silent_board",
                 R"({"boards":[{"mode":"boot","faults":[{"at":5,"kind":"silence"}]}]})",
                 {"init.bin:10", "mirlo.bin:10"},
                 "load mirlo\n",
                 "ExitRequest: bulk read on endpoint 0x81 of board 1-1 failed: "
                 "LIBUSB_ERROR_TIMEOUT (no answer within 1000 ms)",
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(AttachFailure, PrintsItsLineAndEndsWithItsStatus) {
    const FailCase& c = GetParam();
    for (const auto& f : c.files) {
        // A directory's name has neither sign and gives npos here, so the test for '/' must come
        // first: the later branches use the position as an index.
        const auto size_at = f.find_first_of(":=");
        if (f.back() == '/') {
            mkdir((dir + "/" + f).c_str(), 0755);
        } else if (f[size_at] == '=') {
            // An empty file stretched by truncate has no data blocks on file systems with sparse
            // files, so the cases of 2 and 4 GiB cost next to no space or time. ASSERT stops the
            // test where the file system refuses such a length.
            put(f.substr(0, size_at), "");
            ASSERT_EQ(truncate((dir + "/" + f.substr(0, size_at)).c_str(),
                               std::stoll(f.substr(size_at + 1))),
                      0);
        } else {
            put(f.substr(0, size_at), std::stoul(f.substr(size_at + 1)));
        }
    }
    SimResult r = engine(c.script, {"attach", "init.bin"});
    EXPECT_EQ(r.status, c.status) << r.err;
    // Standard output is compared whole, so a line too many fails as well.
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    // Status 3 stands for files found unusable beforehand, so not a single transfer may have taken
    // place.
    if (c.status == 3) {
        EXPECT_TRUE(r.transfers().empty()) << "a board was touched";
    }
    // A failed attach returns at once: the one-second wait follows a success only.
    if (c.out.find("Failed to attach") != std::string::npos) {
        // The silent board is left out by the condition above: its run prints no summary and lasts
        // at least the 1000 ms of its timeout.
        EXPECT_LT(r.seconds, 1.0);
    }
}

TEST_F(BoardTest, AttachWaitsASecondAfterASuccess) {
    put("init.bin", 10);
    put("mirlo.bin", 10);
    SimResult r = engine(ONE_BOARD, {"attach", "init.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A lower bound only: the two tiny files alone would be sent far faster.
    EXPECT_GE(r.seconds, 1.0);
}

TEST_F(BoardTest, AttachServesEveryBoardWithTheMultiDeviceFlag) {
    put("init.bin", 10);
    put("mirlo.bin", 5000);
    // The second board answers the blob with a wrong ACK, 7, while the first completes. One
    // failure makes the status 1, and the "load" line appears once for both boards.
    SimResult r = engine(R"({"boards":[{"mode":"boot"},{"mode":"boot","init_ack_word":7}]})",
                         {"--mp", "attach", "init.bin"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out,
              "load mirlo\nAck error 7\nSuccessfully attached 1 device(s)\nFailed to attach 1 "
              "device(s)\n");
}

}  // namespace
