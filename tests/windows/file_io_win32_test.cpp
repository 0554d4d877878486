// Replacing and reading files that Windows users meet held or read-only: a virus scanner that
// opens ddr.bin for a moment, an editor that keeps it open, a file marked read-only.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "base/file_io.h"
#include "base/file_name.h"
#include "base/windows_error.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qv20 {
namespace {

namespace fs = std::filesystem;

// The file opened as a scanner opens it: for reading, sharing reads only, so that nobody may
// write, rename or delete it while the handle is open.
class Holder {
  public:
    // OPEN_EXISTING never creates the file, so a wrong name leaves the handle invalid. A share of
    // 0 shuts out readers as well.
    explicit Holder(const fs::path& path, DWORD share = FILE_SHARE_READ)
        : handle_(CreateFileW(path.wstring().c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~Holder() { release(); }
    // A copy would close the same handle a second time.
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null. Tests assert this
    // first, since with no handle open they would be working on a file that nobody holds.
    bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Resetting the handle makes a second call harmless, so a test may release early and leave the
    // destructor to run as usual.
    void release() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

  private:
    HANDLE handle_;
};

// Gives each test a fresh working folder holding only a ddr.bin with the content "old", so that
// relative names reach it. The current folder belongs to the whole process and has to be put back
// afterwards.
class HeldFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = fs::current_path();
        work_ = qv20test::make_temp_dir("qv20-held");
        fs::current_path(work_);
        std::ofstream("ddr.bin", std::ios::binary) << "old";
    }
    void TearDown() override {
        // Windows does not delete a folder that is some process's current one, so the test leaves
        // it first.
        fs::current_path(old_);
        std::error_code ignored;
        // A read-only file can refuse deletion, and some tests leave ddr.bin in that state.
        SetFileAttributesW((work_ / "ddr.bin").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(work_, ignored);
    }
    // Lists the folder so that tests can show no temporary file is left behind. The names are
    // sorted because directory_iterator promises no order.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string content(const fs::path& path) { return qv20test::read_file(path.string()); }

    fs::path work_;

  private:
    fs::path old_;
};

// The holder lets go after 300 ms, so replace_file has to keep trying at least that long before it
// gives up.
TEST_F(HeldFiles, AFileHeldForAMomentIsReplacedOnceItIsLetGo) {
    Holder scanner("ddr.bin");
    ASSERT_TRUE(scanner.holds());
    std::thread let_go([&] {
        Sleep(300);
        scanner.release();
    });
    // An ASSERT would return from the test on failure with the thread still joinable, and
    // destroying such a thread terminates the program. EXPECT lets control reach the join.
    EXPECT_NO_THROW(replace_file("ddr.bin", "new", 3));
    let_go.join();
    EXPECT_EQ(content("ddr.bin"), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"ddr.bin"});
}

TEST_F(HeldFiles, AFileThatStaysHeldIsNamedWithTheCauseAndKept) {
    Holder editor("ddr.bin");
    ASSERT_TRUE(editor.holds());
    // The try block allows the text to be checked as well as the type; FAIL covers the case where
    // nothing is thrown.
    try {
        replace_file("ddr.bin", "new", 3);
        FAIL() << "replaced a held file";
    } catch (const std::system_error& e) {
        // The whole text is compared, so no system message may be added behind the cause.
        EXPECT_STREQ(e.what(), "cannot replace 'ddr.bin': used by another program");
    }
    editor.release();
    EXPECT_EQ(content("ddr.bin"), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"ddr.bin"});
}

// With a share of 0 even a reader is turned away, unlike with the default share of the other
// tests.
TEST_F(HeldFiles, AFileOpenedWithoutSharingCannotBeReadAndSaysWhy) {
    Holder exclusive("ddr.bin", 0);
    ASSERT_TRUE(exclusive.holds());
    try {
        read_text_file("ddr.bin", qv20::input::DDR_TEXT);
        FAIL() << "read a file opened without sharing";
    } catch (const std::system_error& e) {
        EXPECT_STREQ(e.what(), "cannot open 'ddr.bin': used by another program");
    }
}

// Windows refuses to overwrite a read-only file, so the bit must not stop the replacement, yet the
// new file has to carry it too.
TEST_F(HeldFiles, AReadOnlyFileIsReplacedAndStaysReadOnly) {
    ASSERT_TRUE(SetFileAttributesW(L"ddr.bin", FILE_ATTRIBUTE_READONLY));
    EXPECT_NO_THROW(replace_file("ddr.bin", "new", 3));
    EXPECT_EQ(content("ddr.bin"), "new");
    const DWORD attributes = GetFileAttributesW(L"ddr.bin");
    // INVALID_FILE_ATTRIBUTES has all its bits set, so without this check a failed query would
    // pass the read-only test below.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(entries(), std::vector<std::string>{"ddr.bin"});
}

// The failing path: whatever happens to the read-only bit during the attempt, it must be set again
// once replace_file has thrown.
TEST_F(HeldFiles, AReadOnlyFileThatStaysHeldKeepsItsContentAndItsReadOnlyBit) {
    ASSERT_TRUE(SetFileAttributesW(L"ddr.bin", FILE_ATTRIBUTE_READONLY));
    Holder editor("ddr.bin");
    ASSERT_TRUE(editor.holds());
    EXPECT_THROW(replace_file("ddr.bin", "new", 3), std::system_error);
    editor.release();
    EXPECT_EQ(content("ddr.bin"), "old");
    EXPECT_TRUE(GetFileAttributesW(L"ddr.bin") & FILE_ATTRIBUTE_READONLY);
}

// What the user sees: the conversion names ddr.bin and the cause, status 1.
TEST_F(HeldFiles, ConvertingOverAHeldDdrBinSaysSo) {
    std::ofstream("p.txt") << "1\n";
    Holder editor("ddr.bin");
    ASSERT_TRUE(editor.holds());
    // The conversion runs as a separate process in the work folder while this process keeps
    // ddr.bin open, so the two truly compete for the file.
    const qv20test::ProcessResult r =
        qv20test::run_process({WENDREL_PATH, "-c", "p.txt"}, work_.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Create convert ddr file failed\n");
    EXPECT_EQ(r.err, "cannot replace 'ddr.bin': used by another program\n");
}

// The names handed to Windows' file calls: short ones as given, long ones in their "\\?\"
// form, which needs no long-path support in the system.
TEST(SystemName, TakesTheLongFormFrom248Characters) {
    EXPECT_EQ(system_name("ddr.bin"), L"ddr.bin");
    EXPECT_EQ(system_name("C:\\work\\ddr.bin"), L"C:\\work\\ddr.bin");
    // Three characters of "C:\" and 244 more make 247, the longest name left as given; the folder
    // below has 245 more and, at 248, takes the prefix.
    EXPECT_EQ(system_name("C:\\" + std::string(244, 'a')), L"C:\\" + std::wstring(244, L'a'));
    const std::string folder = "C:\\" + std::string(245, 'a');
    EXPECT_EQ(system_name(folder), L"\\\\?\\" + fs::u8path(folder).wstring());
    // Windows does not resolve ".." in names with the "\\?\" prefix, so "sub\.." has to be gone
    // before it is added.
    EXPECT_EQ(system_name(folder + "\\sub\\..\\ddr.bin"),
              L"\\\\?\\" + fs::u8path(folder).wstring() + L"\\ddr.bin");
    // For a share, "\\?\UNC\" takes the place of the two leading backslashes.
    const std::string share = "\\\\server\\share\\" + std::string(240, 'b');
    EXPECT_EQ(system_name(share), L"\\\\?\\UNC\\server\\share\\" + std::wstring(240, L'b'));
    // A name that already has the prefix must not get a second one.
    EXPECT_EQ(system_name("\\\\?\\C:\\x"), L"\\\\?\\C:\\x");
    // A relative name in a long working folder becomes the whole path.
    const fs::path old = fs::current_path();
    // The file name used below has only 21 characters, but with this folder the path has 200 + 1 +
    // 21 = 222 even before the temporary folder's part. The length that counts is that of the
    // whole path.
    const fs::path deep = fs::path(qv20test::make_temp_dir("qv20-deep")) / std::string(200, 'c');
    fs::create_directories(deep);
    fs::current_path(deep);
    EXPECT_EQ(system_name("ddr.bin.tmp1234567890"),
              L"\\\\?\\" + deep.wstring() + L"\\ddr.bin.tmp1234567890");
    // The deep folder cannot be removed while it is the current one.
    fs::current_path(old);
    fs::remove_all(deep.parent_path());
}

// Windows' error codes in the words of the other file errors, and Windows' own texts of the rest
// as UTF-8 without the closing period and line end that FormatMessageW gives them.
TEST(WindowsError, TellsErrorsInTheFileErrorsWordsAndTheRestInWindowsOwn) {
    EXPECT_EQ(windows_error(ERROR_SHARING_VIOLATION).message(), "used by another program");
    EXPECT_EQ(windows_error(ERROR_LOCK_VIOLATION).message(), "used by another program");
    EXPECT_EQ(windows_error(ERROR_PATH_NOT_FOUND).message(), "No such file or directory");
    EXPECT_EQ(windows_error(ERROR_ACCESS_DENIED).message(), "Permission denied");
    for (const DWORD code : {ERROR_NOT_READY, ERROR_WRITE_PROTECT, ERROR_DEV_NOT_EXIST}) {
        const std::string text = windows_error(code).message();
        wchar_t wide[512] = {};
        ASSERT_NE(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, wide, 512, nullptr),
                  0u);
        std::wstring expected = wide;
        expected.erase(expected.find_last_not_of(L"\r\n. ") + 1);
        EXPECT_EQ(text, utf8_from_wide(expected)) << code;
        EXPECT_FALSE(text.empty()) << code;
    }
    EXPECT_EQ(windows_error(0x2FFFFFFF).message(), std::string("Windows error ") + "805306367");
}

}  // namespace
}  // namespace qv20
