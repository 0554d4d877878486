// The programs as Explorer and the loader see them: the version resource, the manifest that
// makes them long-path aware, and wendrel-yield reading results logs by names in UTF-16, by
// wildcards and by folder.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qv20 {
namespace {

namespace fs = std::filesystem;

// Checks the built programs in two ways: by reading the version resource and manifest out of their
// files without running them, and by running wendrel-yield on results logs in a fresh folder. The
// two resource readers return a bracketed text when something is missing, so a failed comparison
// shows the cause by itself. The yield tests fill the folder with a station log and unusable
// files, start the program with that folder as its working directory, and compare status, output
// and error text.
std::wstring version_text(const std::string& program, const wchar_t* field) {
    const std::wstring path = fs::u8path(program).wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        return L"(no version resource)";
    }
    // This buffer owns the whole resource. VerQueryValueW only sets `value` to a place inside it,
    // so the text must be copied out before the buffer goes.
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) {
        return L"(unreadable version resource)";
    }
    wchar_t* value = nullptr;
    UINT length = 0;
    // The eight hex digits select one string table by language and code page; a field stored under
    // another pair counts as absent.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + field;
    if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) {
        return L"(no " + std::wstring(field) + L")";
    }
    // The length includes the closing zero: "0.37" is reported as 5 and gives 4 characters. The
    // test for 0 keeps an empty value from wrapping round to a huge length.
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

std::string manifest_of(const std::string& program) {
    // Opened as data, the program's file is mapped for its resources only: none of its code runs
    // and its DLLs are not loaded.
    HMODULE image = LoadLibraryExW(fs::u8path(program).wstring().c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (image == nullptr) {
        return "(cannot open)";
    }
    std::string text = "(no manifest)";
    // Type 24 is RT_MANIFEST, and 1 is the number under which an executable keeps its own
    // manifest.
    if (HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const HGLOBAL loaded = LoadResource(image, found);
        // The resource has no closing zero, so its size has to be given. The copy must come before
        // FreeLibrary, which takes the mapped bytes away.
        text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(image, found));
    }
    FreeLibrary(image);
    return text;
}

// `name` ends up in the test's name, where a hyphen is not allowed, hence wendrel_pack;
// `description` is the expected FileDescription.
struct Program {
    const char* name;
    std::string path;
    std::wstring description;
};

class ProgramResources : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramResources, NameTheProgramItsVersionAndItsLongPathAwareness) {
    const Program& p = GetParam();
    EXPECT_EQ(version_text(p.path, L"FileVersion"), L"0.37");
    EXPECT_EQ(version_text(p.path, L"ProductName"), L"QV20 calibration tool");
    EXPECT_EQ(version_text(p.path, L"CompanyName"), L"Tessaly Tools");
    EXPECT_EQ(version_text(p.path, L"FileDescription"), p.description);
    EXPECT_EQ(version_text(p.path, L"OriginalFilename"), fs::u8path(p.path).filename().wstring());
    const std::string manifest = manifest_of(p.path);
    // A plain text search, so the manifest must use this very prefix and spacing; the same setting
    // written under another namespace prefix would not be found.
    EXPECT_NE(manifest.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos)
        << manifest;
}

INSTANTIATE_TEST_SUITE_P(
    Zip, ProgramResources,
    ::testing::Values(Program{"wendrel", WENDREL_PATH, L"QV20 calibration tool command line"},
                      Program{"wendrel_pack", WENDREL_PACK_PATH, L"QV20 pack file checker"},
                      Program{"wendrel_yield", WENDREL_YIELD_PATH,
                              L"QV20 yield map of results logs"}),
    [](const auto& info) { return std::string(info.param.name); });

// Leaves the test process's own working directory alone: the folder is handed to each child
// instead, and the files are written by full path.
class YieldOnWindows : public ::testing::Test {
  protected:
    void SetUp() override { work_ = qv20test::make_temp_dir("qv20-yield"); }
    void TearDown() override {
        // With an error code, remove_all does not throw, so a file still in use leaves the folder
        // behind but does not fail the test.
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }
    fs::path work_;
};

// "Station-ü-日本.jsonl": outside every ANSI code page at once.
TEST_F(YieldOnWindows, ReadsAResultsLogByItsUtf16Name) {
    const std::string name = "Station-\xC3\xBC-\xE6\x97\xA5\xE6\x9C\xAC.jsonl";
    // u8path reads the bytes as UTF-8 whatever the code page is, so the file gets the same name
    // that the program is then given.
    fs::copy_file(QV20_STATION_LOG, work_ / fs::u8path(name));
    const qv20test::ProcessResult r =
        qv20test::run_process({WENDREL_YIELD_PATH, name, "--operation", "SPI"}, work_.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("SPI 100: 3 boards (by port), 3 passed runs", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Passed on every board: 36 of 96"), std::string::npos) << r.out;
}

// Windows' shells hand wildcards over as they are: the program expands them itself, keeping
// names outside the ANSI code page, and a folder stands for its *.jsonl and *.jsonl.gz files.
TEST_F(YieldOnWindows, ExpandsWildcardsAndReadsAFolderAsItsLogs) {
    const std::string station = "Station-\xC3\xBC-\xE6\x97\xA5\xE6\x9C\xAC.jsonl";
    const std::string broken = "broken-\xE6\x97\xA5.jsonl";
    // The empty name stands for the working folder itself, so both places get the same three
    // files: one good log, one broken log and one text file.
    for (const char* folder : {"", "logs"}) {
        fs::create_directories(work_ / folder);
        fs::copy_file(QV20_STATION_LOG, work_ / folder / fs::u8path(station));
        std::ofstream(work_ / folder / fs::u8path(broken)) << "garbage\n";
        std::ofstream(work_ / folder / "notes.txt") << "no log\n";
    }
    // Status 1 goes with a bad file beside the readable station log, status 2 with nothing read at
    // all.
    struct Case {
        const char* word;
        int status;
        std::string err;
    };
    // "logs\\*" matches notes.txt as well, and so complains of it, while the bare folder name
    // takes only the logs. A pattern without a match is reported as it was typed.
    const Case cases[] = {
        {"*.jsonl", 1, broken + ":1: not JSON"},
        {"logs\\*", 1, "logs\\notes.txt:1: not JSON"},
        {"logs", 1, "logs\\" + broken + ":1: not JSON"},
        {"logs\\", 1, "logs\\" + broken + ":1: not JSON"},
        {"nothing*.jsonl", 2, "nothing*.jsonl: cannot open"},
    };
    for (const Case& c : cases) {
        const qv20test::ProcessResult r = qv20test::run_process(
            {WENDREL_YIELD_PATH, c.word, "--operation", "SPI"}, work_.string());
        EXPECT_EQ(r.status, c.status) << c.word << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.word << "\n" << r.err;
        // One bad file must not cost the summary of the good one: the first line is the same as
        // for the station log alone.
        if (c.status == 1) {
            EXPECT_EQ(r.out.rfind("SPI 100: 3 boards (by port), 3 passed runs", 0), 0u)
                << c.word << "\n"
                << r.out;
        }
    }
    // The folder's other files are no results logs.
    const qv20test::ProcessResult r =
        qv20test::run_process({WENDREL_YIELD_PATH, "logs", "--operation", "SPI"}, work_.string());
    // The loop looks only for what the error text contains, so the absence of notes.txt needs this
    // run of its own.
    EXPECT_EQ(r.err.find("notes.txt"), std::string::npos) << r.err;
}

// What Windows PowerShell 5.1's "type r.jsonl > u.jsonl" leaves: UTF-16 with a byte-order mark.
TEST_F(YieldOnWindows, NamesTheEncodingOfAUtf16Log) {
    const std::string text = qv20test::read_file(QV20_STATION_LOG);
    std::string utf16 = "\xFF\xFE";
    for (char c : text) {
        if (c == '\n') {
            // The explicit length keeps the zero byte. Appending the bare literal would stop after
            // "\r" and shift every later pair by one byte.
            utf16 += std::string("\r\0", 2);
        }
        // A zero high byte is right for ASCII characters only. Together with the lines above, "\n"
        // becomes 0D 00 0A 00.
        utf16 += std::string{c, '\0'};
    }
    // Text mode would put another 0D before each 0A byte and so break the two-byte units.
    std::ofstream(work_ / "u.jsonl", std::ios::binary) << utf16;
    const qv20test::ProcessResult r =
        qv20test::run_process({WENDREL_YIELD_PATH, "u.jsonl"}, work_.string());
    // The only log given is unreadable, so nothing is left to summarise: status 2, and a second
    // line after the one that names the encoding.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "u.jsonl: cannot read: UTF-16 text, not the UTF-8 of a results log; save it as "
              "UTF-8\nno passed SDH or SPI run to summarise\n");
}

}  // namespace
}  // namespace qv20
