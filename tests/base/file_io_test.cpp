// Whole-file reads and the safe replacement, on the file system itself: on Linux and, cross-built,
// under wine, where replacing an existing file and non-ASCII names are what can go wrong.

#include "base/file_io.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_name.h"
#include "tests/support/work_dir.h"

namespace qv20 {
namespace {

using FileIo = testing::WorkDir;
namespace fs = std::filesystem;

const std::string OLD = "the old file, longer than the new one";
// "Kalibrierung-ü-日本.bin", as the tool holds every name: UTF-8.
const std::string NON_ASCII = "Kalibrierung-\xC3\xBC-\xE6\x97\xA5\xE6\x9C\xAC.bin";

void replace_with(const std::string& path, const std::string& text) {
    replace_file(path, text.data(), text.size());
}

std::string error_text(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::system_error& e) {
        return e.what();
    }
    return "no error";
}

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

TEST_F(FileIo, ReplacesAnExistingFileWholeAndLeavesNothingBeside) {
    write_file("ddr.bin", OLD);
    replace_with("ddr.bin", "new");
    EXPECT_EQ(read_file("ddr.bin"), "new");
    replace_with("ddr.bin", "");
    EXPECT_EQ(read_file("ddr.bin"), "");
    replace_with(".config", "{}");
    EXPECT_EQ(read_text_file(".config", input::DDR_TEXT), "{}");
    EXPECT_EQ(entries(), (std::vector<std::string>{".config", "ddr.bin"}));
}

TEST_F(FileIo, ReadsBytesAsTheyAre) {
    const std::string bytes(
        "\r\n\0\x1A\xFF"
        "end\n",
        9);
    write_file("data.bin", bytes);
    EXPECT_EQ(read_text_file("data.bin", input::DDR_TEXT), bytes);
    const std::vector<uint8_t> binary = read_binary_file("data.bin", input::BOARD_IMAGE);
    EXPECT_EQ(std::string(binary.begin(), binary.end()), bytes);
}

TEST_F(FileIo, ReadErrorsNameTheStepAndTheFile) {
    fs::create_directory("adir");
    EXPECT_EQ(error_text([] { read_text_file("missing.bin", input::DDR_TEXT); }),
              "cannot open 'missing.bin': No such file or directory");
    EXPECT_EQ(error_text([] { read_binary_file("adir", input::BOARD_IMAGE); }),
              "cannot read 'adir': Is a directory");
}

// A file longer than its kind allows is refused with the bound named, on every system; one
// just within it is read whole.
TEST_F(FileIo, AFileBeyondItsKindsBoundIsRefused) {
    constexpr InputKind SMALL{"a small test file", 4 * KIB};
    write_file("big.bin", std::string(4 * KIB + 1, 'x'));
    write_file("fits.bin", std::string(4 * KIB, 'x'));
    EXPECT_EQ(error_text([&] { read_binary_file("big.bin", SMALL); }),
              "cannot read 'big.bin': longer than 4 KiB, more than a small test file can be");
    EXPECT_EQ(read_text_file("fits.bin", SMALL).size(), 4 * KIB);
    EXPECT_EQ(
        error_text([&] { replace_with("big.bin", "keeps"), read_text_file(NON_ASCII, SMALL); }),
        "cannot open '" + NON_ASCII + "': No such file or directory");
}

// A directory in the file's place cannot be replaced: the error names the file, what was there
// stays, and the new bytes are not left behind in a temporary file.
TEST_F(FileIo, AFailedReplacementKeepsWhatWasThere) {
    fs::create_directory("ddr.bin");
    write_file("ddr.bin/keep", OLD);
    EXPECT_TRUE(starts_with(error_text([] { replace_with("ddr.bin", "new"); }),
                            "cannot replace 'ddr.bin': "));
    EXPECT_EQ(read_file("ddr.bin/keep"), OLD);
    EXPECT_EQ(entries(), (std::vector<std::string>{"ddr.bin"}));

    // The file the user knows, never the temporary one beside it.
    EXPECT_TRUE(starts_with(error_text([] { replace_with("no_dir/ddr.bin", "new"); }),
                            "cannot write 'no_dir/ddr.bin': "));
}

#ifdef _WIN32
// A file that another program holds open without sharing (an editor, a virus scanner) cannot
// be replaced on Windows; the old bytes must survive that.
TEST_F(FileIo, AFileHeldOpenOnWindowsKeepsItsOldBytes) {
    write_file("ddr.bin", OLD);
    HANDLE held = CreateFileW(L"ddr.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string error = error_text([] { replace_with("ddr.bin", "new"); });
    CloseHandle(held);
    EXPECT_TRUE(starts_with(error, "cannot replace 'ddr.bin': ")) << error;
    EXPECT_EQ(read_file("ddr.bin"), OLD);
    EXPECT_EQ(entries(), (std::vector<std::string>{"ddr.bin"}));
}
#endif

// The name reaches the file system as the characters it spells, not as bytes of a code page.
TEST_F(FileIo, NonAsciiNamesAreWrittenAndReadAsSpelled) {
    replace_with(NON_ASCII, "first");
    replace_with(NON_ASCII, "second");
    EXPECT_EQ(read_text_file(NON_ASCII, input::DDR_TEXT), "second");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
        names.push_back(utf8_of(entry.path().filename()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{NON_ASCII}));
    EXPECT_EQ(fs::file_size(path_from_utf8(NON_ASCII)), 6u);

    std::FILE* file = open_file(NON_ASCII, "rb");
    ASSERT_NE(file, nullptr);
    char first = 0;
    EXPECT_EQ(std::fread(&first, 1, 1, file), 1u);
    std::fclose(file);
    EXPECT_EQ(first, 's');
}

}  // namespace
}  // namespace qv20
