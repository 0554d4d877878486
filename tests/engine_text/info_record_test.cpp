/*
 * Checks the 80-byte information record, its printout, the alignments computed from it and the
 * info.json that edits a request. decode_info and encode_info are held to the same offsets by a
 * record whose bytes all differ. apply_info_json changes a record in place, so its tests start
 * from default_info_request. Bad values raise ConversionError or another std::runtime_error and
 * print nothing, while a file that cannot be opened or parsed prints a line and raises
 * ExitRequest.
 */
#include "engine/info_record.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/exit_request.h"
#include "tests/support/work_dir.h"

namespace qv20 {
namespace {

using testing::WorkDir;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The byte at offset i holds i + 1, so a decoded value tells where it was read: led_port is 77 and
// sits at offset 76. With 80 bytes no value wraps or repeats, and none is zero.
Bytes counting_record() {
    Bytes record(INFO_RECORD_SIZE);
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<uint8_t>(i + 1);
    }
    return record;
}

TEST(InfoRecord, DefaultRequestIsZerosAndLedDefaults) {
    Bytes expected(76, 0);
    // Offsets 76 to 79 are the LED port, bit, on and off values, so the defaults are port 9, bit
    // 15, on 0 and off 1.
    expected.insert(expected.end(), {9, 15, 0, 1});
    EXPECT_EQ(default_info_request(), expected);
    // A default-constructed DeviceInfo must encode to the same bytes, so its LED members cannot
    // start at zero.
    EXPECT_EQ(encode_info(DeviceInfo{}), expected);
}

TEST(InfoRecord, FieldsSitAtTheirOffsetsLittleEndian) {
    const Bytes record = counting_record();
    const DeviceInfo info = decode_info(record);
    // Offsets 0 to 3 hold 1, 2, 3 and 4; with the lowest byte first they read as 0x04030201.
    EXPECT_EQ(info.page_per_blk, 0x04030201u);
    EXPECT_EQ(info.usr_cfg0, 0x18171615u);
    EXPECT_EQ(info.quad_cmd, 33);
    EXPECT_EQ(info.sts_val, 36);
    EXPECT_EQ(info.dummy_byte, 0x28272625u);
    EXPECT_EQ(info.use_cfg2, 0x34333231u);
    EXPECT_EQ(info.snand_page_size, 0x3A39);
    EXPECT_EQ(info.snand_oob, 0x3C3B);
    EXPECT_EQ(info.snand_sts_val, 64);
    EXPECT_EQ(info.snand_page_per_blk, 0x4C4B4A49u);
    EXPECT_EQ(info.led_port, 77);
    EXPECT_EQ(info.led_off, 80);
    // The round trip also covers the fields not checked above: a field left out or written to
    // another offset would change at least one byte, as no two bytes are equal.
    EXPECT_EQ(encode_info(info), record);
}

TEST(InfoRecord, ReplyOfAnyOtherLengthIsRefused) {
    // One byte less and one byte more than a record, nothing at all, and two records' worth: a
    // longer reply is not cut to its first 80 bytes.
    for (std::size_t size : {0, 79, 81, 160}) {
        EXPECT_THROW(decode_info(Bytes(size, 1)), std::runtime_error) << size;
    }
}

TEST(InfoRecord, AlignmentsAreNotNarrowed) {
    DeviceInfo info;
    // 2^16 times 2^17 is 2^33. A product taken in 32 bits would be 0, so the factors must be
    // widened before they are multiplied.
    info.page_size = 0x10000;
    info.page_per_blk = 0x20000;
    info.snand_page_size = 0xFFFF;
    info.snand_page_per_blk = 0xFFFFFFFF;
    EXPECT_EQ(nand_align(info), 0x200000000ull);
    // The largest values of the 16-bit and 32-bit fields; their product needs 48 bits. The
    // expected side is computed in unsigned long long for the same reason.
    EXPECT_EQ(spinand_align(info), 0xFFFFull * 0xFFFFFFFFull);
}

TEST(InfoRecord, PrintoutListsEverySectionButTheLed) {
    // The numbers are the fields of counting_record in decimal: 67305985 is 0x04030201 from offset
    // 0, and 14905 is 0x3A39 from offset 56. The LED bytes at offsets 76 to 79 have no line here.
    const std::string expected =
        "\n==== NAND ====\nPage per block: 67305985\nPage size: 134678021\n"
        "Block per flash: 202050057\nBad block count: 269422093\nSpare size: 336794129\n"
        "Is uer config: 404166165\n==== SPI NOR ====\nID: 471538201\n"
        "Is uer config: 538910237\nQuad read cmd: 33\nRead sts cmd: 34\nWrite sts cmd: 35\n"
        "Sts value: 36\nDummy byte: 673654309\n==== eMMC ====\nBlock: 741026345\n"
        "Reserved: 808398381\n==== SPI NAND ====\nIs uer config: 875770417\nID: 943142453\n"
        "Page size: 14905\nSpare size: 15419\nQuad read cmd: 61\nRead sts cmd: 62\n"
        "Write sts cmd: 63\nSts value: 64\nDummy byte: 1145258561\n"
        "Block per flash: 1212630597\nPage per block: 1280002633\n\n";
    EXPECT_EQ(format_info(decode_info(counting_record())), expected);
}

// An info.json and the bytes it changes in the default request.
struct Applied {
    const char* name;
    std::string json;
    // Offset and new value. Offsets not listed must keep their default, since the whole record is
    // compared.
    std::map<std::size_t, uint8_t> changed;
};

class InfoJsonApplies : public WorkDir, public ::testing::WithParamInterface<Applied> {};

TEST_P(InfoJsonApplies, SetsTheNamedBytes) {
    write_file("info.json", GetParam().json);
    Bytes expected = default_info_request();
    for (const auto& [offset, value] : GetParam().changed) {
        expected[offset] = value;
    }
    Bytes record = default_info_request();
    apply_info_json(record, "info.json");
    EXPECT_EQ(record, expected);
    EXPECT_EQ(output_.out, "");
}

// A section that is present, even empty, sets its flag to 1: offset 20 for nand, 28 for spinor, 48
// for spinand. led has no flag, so an empty one changes nothing. Numbers are stored low byte
// first: blkcnt "0x400" puts 0 at offset 8 and 4 at 9. Keys are case-sensitive and only known ones
// are read, so "LED" and the array under nand's "pagesize" are passed over, as is 1e400, which no
// double can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoJsonApplies,
    ::testing::Values(
        Applied{"empty_object", "{}", {}}, Applied{"empty_nand", R"({"nand": {}})", {{20, 1}}},
        Applied{"empty_spinor", R"({"spinor": {}})", {{28, 1}}},
        Applied{"empty_spinand", R"({"spinand": {}})", {{48, 1}}},
        Applied{"empty_led", R"({"led": {}})", {}},
        Applied{"led_port_only", R"({"led": {"port": "3"}})", {{76, 3}}},
        Applied{"led_all",
                R"({"led": {"off": "0", "on": "1", "bit": "0x0a", "port": "0"}})",
                {{76, 0}, {77, 10}, {78, 1}, {79, 0}}},
        Applied{"nand",
                R"({"nand": {"blkcnt": "0x400", "pageperblk": "64"}})",
                {{20, 1}, {8, 0x00}, {9, 0x04}, {0, 64}}},
        Applied{"spinor",
                R"({"spinor": {"quadread": "0x6B", "readsts": "5", "writests": "1",
                               "stsvalue": "0b10", "dummy": "0xFFFFFFFF"}})",
                {{28, 1},
                 {32, 0x6B},
                 {33, 5},
                 {34, 1},
                 {35, 2},
                 {36, 0xFF},
                 {37, 0xFF},
                 {38, 0xFF},
                 {39, 0xFF}}},
        Applied{"spinand",
                R"({"spinand": {"pagesize": "2048", "sparearea": "0o100", "quadread": "0x6b",
                    "readsts": "0x0F", "writests": "0x1f", "stsvalue": "0",
                    "dummy": "1", "blkcnt": "1024", "pageperblk": "0x40"}})",
                {{48, 1},
                 {57, 0x08},
                 {58, 64},
                 {60, 0x6B},
                 {61, 0x0F},
                 {62, 0x1F},
                 {64, 1},
                 {69, 4},
                 {72, 0x40}}},
        Applied{"octal", R"({"led": {"port": "0o17"}})", {{76, 15}}},
        Applied{"binary", R"({"led": {"port": "0b101"}})", {{76, 5}}},
        Applied{"upper_prefixes",
                R"({"led": {"port": "0X1F", "bit": "0B1", "on": "0O7"}})",
                {{76, 31}, {77, 1}, {78, 7}}},
        Applied{"blanks_around", R"({"led": {"port": " \t7\n"}})", {{76, 7}}},
        Applied{
            "u16_max", R"({"spinand": {"sparearea": "65535"}})", {{48, 1}, {58, 0xFF}, {59, 0xFF}}},
        Applied{"unknown_keys_ignored",
                R"({"emmc": 5, "nand": {"pagesize": [], "blkcnt": "2"}, "LED": {"port": 1}})",
                {{20, 1}, {8, 2}}},
        Applied{"number_beyond_double_under_unknown_keys",
                R"({"vendor": 1e400, "led": {"port": "1", "blink": -1e400}})",
                {{76, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Rejected {
    const char* name;
    std::string json;
    bool conversion;       // ConversionError rather than another std::runtime_error
    std::string fragment;  // part of the error text: the key and the reason
};

class InfoJsonRejects : public WorkDir, public ::testing::WithParamInterface<Rejected> {};

TEST_P(InfoJsonRejects, SaysWhichKeyAndWhy) {
    write_file("info.json", GetParam().json);
    Bytes record = default_info_request();
    // Handlers are tried in order, so ExitRequest and ConversionError must stand before
    // std::runtime_error. Placed first, the general handler would also take a ConversionError and
    // blur the difference the conversion flag checks.
    try {
        apply_info_json(record, "info.json");
        FAIL() << "accepted";
    } catch (const ExitRequest&) {
        FAIL() << "a bad value is not an ExitRequest";
    } catch (const ConversionError& e) {
        EXPECT_TRUE(GetParam().conversion) << e.what();
        EXPECT_NE(std::string(e.what()).find(GetParam().fragment), std::string::npos) << e.what();
    } catch (const std::runtime_error& e) {
        EXPECT_FALSE(GetParam().conversion) << e.what();
        EXPECT_NE(std::string(e.what()).find(GetParam().fragment), std::string::npos) << e.what();
    }
    // Only the length is checked. The bytes are not compared, so this test promises nothing about
    // the record's content after a bad value.
    EXPECT_EQ(record.size(), INFO_RECORD_SIZE);
    EXPECT_EQ(output_.out, "");
}

// Text that is no number or does not fit its field is a conversion error; a wrong JSON type is
// not. The widths are tested at the first value too large: 256 for 8 bits, 65536 for 16 and
// 0x100000000 for 32. "010" is refused because octal needs the prefix 0o. Under a key that is
// read, 1e400 gets the same complaint as any other number that is not a string.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoJsonRejects,
    ::testing::Values(
        Rejected{"json_number", R"({"led": {"port": 12}})", false,
                 "\"led\" / \"port\" must be a string holding a number, not 12"},
        Rejected{"json_bool", R"({"nand": {"blkcnt": true}})", false, "\"nand\" / \"blkcnt\""},
        Rejected{"byte_256", R"({"led": {"bit": "256"}})", true,
                 "number '256' for info.json key \"led\" / \"bit\" does not fit in 8 bits"},
        Rejected{"u16_65536", R"({"spinand": {"pagesize": "65536"}})", true,
                 "\"spinand\" / \"pagesize\" does not fit in 16 bits"},
        Rejected{"u32_33_bits", R"({"nand": {"pageperblk": "0x100000000"}})", true,
                 "\"nand\" / \"pageperblk\" does not fit in 32 bits"},
        Rejected{"leading_zero", R"({"spinor": {"dummy": "010"}})", true,
                 "invalid number '010' for info.json key \"spinor\" / \"dummy\""},
        Rejected{"negative", R"({"led": {"on": "-1"}})", true,
                 "negative number '-1' for info.json key \"led\" / \"on\" is not allowed"},
        Rejected{"empty_text", R"({"led": {"off": ""}})", true, "invalid number ''"},
        Rejected{"underscore", R"({"spinand": {"blkcnt": "1_024"}})", true, "invalid number"},
        Rejected{"section_array", R"({"nand": []})", false, "section \"nand\" must be an object"},
        Rejected{"section_string", R"({"led": "0x9"})", false, "section \"led\""},
        Rejected{"top_array", "[1, 2]", false, "info.json must hold a JSON object"},
        Rejected{"top_string", R"("nand")", false, "info.json must hold a JSON object"},
        Rejected{"number_beyond_double_under_a_key_read", R"({"led": {"port": 1e400}})", false,
                 "\"led\" / \"port\" must be a string holding a number"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FileFault {
    const char* name;
    // The printed line without its line break, which the test adds before comparing.
    std::string message;
};

class InfoJsonFile : public WorkDir, public ::testing::WithParamInterface<FileFault> {};

// Brackets nested far deeper than a recursive walk of the value could go on the stack.
std::string nested(std::size_t depth, const std::string& before, const std::string& after) {
    // Depth 3 gives "[[[]]]" between before and after. The brackets are balanced, so the text is
    // well formed and its depth is the only reason to refuse it.
    return before + std::string(depth, '[') + std::string(depth, ']') + after;
}

TEST_P(InfoJsonFile, PrintsAndRaisesExitRequestWithText) {
    // The case name selects how the file is prepared. "missing" matches no branch, so no info.json
    // is written for it.
    const std::string case_name = GetParam().name;
    if (case_name == "directory") {
        fs::create_directory("info.json");
    } else if (case_name == "truncated") {
        write_file("info.json", R"({"led": {"port": "1")");
    } else if (case_name == "not_utf8") {
        // An ordinary literal, as \xFF must become a single byte; in a raw string it would stay
        // four characters.
        write_file("info.json", "{\"led\": {\"port\": \"\xFF\"}}");
    } else if (case_name == "empty") {
        write_file("info.json", "");
    } else if (case_name == "deep_top_1e5") {
        write_file("info.json", nested(100000, "", ""));
    } else if (case_name == "deep_unknown_key_1e6") {
        // The led section before the nested value is valid, yet its port must not reach the
        // record: the depth refuses the whole file, even under a key that is otherwise ignored.
        write_file("info.json", nested(1000000, R"({"led": {"port": "1"}, "vendor": )", "}"));
    } else if (case_name == "deep_value_1e5") {
        write_file("info.json", nested(100000, R"({"nand": {"blkcnt": )", "}}"));
    } else if (case_name == "deep_section_1e6") {
        write_file("info.json", nested(1000000, R"({"led": )", "}"));
    }
    Bytes record = default_info_request();
    try {
        apply_info_json(record, "info.json");
        FAIL() << "accepted";
    } catch (const ExitRequest& e) {
        EXPECT_TRUE(e.has_message());
        // The exception carries a text of its own besides the printed line, so the reason for the
        // failure is not lost.
        EXPECT_FALSE(e.text().empty());
    }
    EXPECT_EQ(output_.out, GetParam().message + "\n");
    // When the file itself is at fault, the record must come back byte for byte as it went in.
    EXPECT_EQ(record, default_info_request());
}

// Nesting that is too deep is reported with the same line as broken JSON. An empty file is a
// parsing error too, not an empty object, and a directory counts as a file that cannot be opened.
INSTANTIATE_TEST_SUITE_P(Cases, InfoJsonFile,
                         ::testing::Values(FileFault{"missing", "Open info.json failed"},
                                           FileFault{"directory", "Open info.json failed"},
                                           FileFault{"truncated", "info.json parsing error"},
                                           FileFault{"deep_top_1e5", "info.json parsing error"},
                                           FileFault{"deep_unknown_key_1e6",
                                                     "info.json parsing error"},
                                           FileFault{"deep_value_1e5", "info.json parsing error"},
                                           FileFault{"deep_section_1e6", "info.json parsing error"},
                                           FileFault{"not_utf8", "info.json parsing error"},
                                           FileFault{"empty", "info.json parsing error"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv20
