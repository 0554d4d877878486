// What only the Windows build has: the install directory's lookup, arguments that reach the
// program as UTF-16, and libusb-1.0.dll as a user meets it: missing, 32-bit, with a dependency
// missing, on PATH, and a board that it cannot open.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/constants.h"
#include "engine/locate.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qv20 {
namespace {

namespace fs = std::filesystem;

const std::string INIT_BLOB = "enc_qv20_mirlo_init.bin";
// "Parameter-ü-日本.txt" in UTF-8.
const std::string NON_ASCII_TEXT = "Parameter-\xC3\xBC-\xE6\x97\xA5\xE6\x9C\xAC.txt";
const std::string NOT_FOUND =
    "libusb-1.0.dll not found: put it beside wendrel.exe (see README, Windows)\n";

// Sets an environment variable of this process, and so of the programs it starts, for the
// life of the object.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const wchar_t* name, const std::wstring& value) : name_(name) {
        std::wstring old(32768, L'\0');
        const DWORD length = GetEnvironmentVariableW(name, old.data(), 32768);
        had_ = length > 0;
        old.resize(length);
        old_ = old;
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedEnvironment() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const wchar_t* name_;
    std::wstring old_;
    bool had_ = false;
};

// A working directory of its own, and temporary folders that go with it.
class OnWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = fs::current_path();
        work_ = qv20test::make_temp_dir("qv20-windows");
        fs::current_path(work_);
    }
    void TearDown() override {
        fs::current_path(old_);
        std::error_code ignored;
        for (const auto& dir : dirs_) {
            fs::remove_all(dir, ignored);
        }
        fs::remove_all(work_, ignored);
    }
    static void touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    fs::path temp_dir(const std::string& prefix) {
        dirs_.push_back(qv20test::make_temp_dir(prefix));
        return dirs_.back();
    }
    qv20test::ProcessResult run(const std::string& program, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        return qv20test::run_process(argv, work_.string());
    }
    qv20test::ProcessResult wendrel(const std::vector<std::string>& args) {
        return run(WENDREL_PATH, args);
    }
    // A copy of wendrel.exe in a folder of its own, with the stand-in libusb-1.0.dll of
    // `stand_in` beside it unless that is empty.
    std::string wendrel_beside(const std::string& stand_in) {
        const fs::path dir = temp_dir("qv20-program");
        fs::copy_file(WENDREL_PATH, dir / "wendrel.exe");
        if (!stand_in.empty()) {
            fs::copy_file(fs::path(QV20_STAND_IN) / stand_in / "libusb-1.0.dll",
                          dir / "libusb-1.0.dll");
        }
        return (dir / "wendrel.exe").string();
    }

    fs::path work_;

  private:
    fs::path old_;
    std::vector<fs::path> dirs_;
};

// The lookup runs against an install directory in a temporary folder; only the constant's
// text names the real one on drive C:, which no test may touch.
TEST_F(OnWindows, FindsInputFilesInTheInstallDirectory) {
    EXPECT_STREQ(WINDOWS_PATH, "C:\\Program Files (x86)\\Tessaly Tools\\Wendrel\\");
    const std::string install = temp_dir("qv20-install").string() + "\\";
    EXPECT_EQ(locate_file_on(INIT_BLOB, "ddrimg", "Windows", install), "not found");
    touch(install + "ddrimg\\" + INIT_BLOB);
    touch(install + "trovik.bin");
    EXPECT_EQ(locate_file_on(INIT_BLOB, "ddrimg", "Windows", install),
              install + "ddrimg\\" + INIT_BLOB);
    EXPECT_EQ(locate_file_on("trovik.bin", "", "Windows", install), install + "trovik.bin");
    EXPECT_EQ(locate_file_on("mirlo.bin", "", "Windows", install), "not found");
    // The working directory still comes first.
    touch(work_ / INIT_BLOB);
    EXPECT_EQ(locate_file_on(INIT_BLOB, "ddrimg", "Windows", install), INIT_BLOB);
}

TEST_F(OnWindows, AFileNamedOutsideTheCodePageIsConverted) {
    const std::string fixtures = QV20_FIXTURES;
    fs::copy_file(fixtures + "/ddr_param.txt", work_ / fs::u8path(NON_ASCII_TEXT));
    const qv20test::ProcessResult r = wendrel({"-c", NON_ASCII_TEXT});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Generate output image(s) in directory complete\n");
    EXPECT_EQ(qv20test::read_file((work_ / "ddr.bin").string()),
              qv20test::read_file(fixtures + "/ddr_param.bin"));
}

// An MSYS2 build finds MSYS2's own libusb-1.0.dll on PATH; the cross build's tests have none.
bool libusb_on_path() {
    wchar_t found[MAX_PATH];
    return SearchPathW(nullptr, L"libusb-1.0.dll", nullptr, MAX_PATH, found, nullptr) > 0;
}

TEST_F(OnWindows, ProgramsRunWithoutLibusbUntilABoardIsNeeded) {
    if (libusb_on_path()) {
        GTEST_SKIP() << "a libusb-1.0.dll is on PATH (MSYS2): the programs would find it";
    }
    ASSERT_FALSE(fs::exists(fs::path(WENDREL_PATH).parent_path() / "libusb-1.0.dll"));
    const qv20test::ProcessResult version = wendrel({"-v"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("Wendrel v0.37\n", 0), 0u) << version.out;

    const qv20test::ProcessResult board = wendrel({"-w", "SPI", "100"});
    EXPECT_EQ(board.status, 1);
    EXPECT_EQ(board.out, "SPI\n");
    EXPECT_EQ(board.err, NOT_FOUND);

    touch(work_ / "ddr_image.bin");
    const qv20test::ProcessResult ddr = wendrel({"-w", "DDR", "ddr_image.bin", "100"});
    EXPECT_EQ(ddr.status, 1);
    EXPECT_EQ(ddr.err, NOT_FOUND);
}

// A working folder near the 260 characters of a classic Windows path: ddr.bin fits, its
// temporary file beside it would not, and both are written.
TEST_F(OnWindows, ConvertsInAWorkingFolderNear260Characters) {
    fs::path deep = work_;
    while (deep.wstring().size() < 220) {
        deep /= "a-folder-with-a-long-name";
    }
    deep /= std::string(250 - deep.wstring().size() - 1, 'b');
    fs::create_directories(deep);
    ASSERT_EQ(deep.wstring().size(), 250u);
    const std::string fixtures = QV20_FIXTURES;
    fs::copy_file(fixtures + "/ddr_param.txt", deep / "ddr_param.txt");
    const qv20test::ProcessResult r =
        qv20test::run_process({WENDREL_PATH, "-c", "ddr_param.txt"}, deep.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Generate output image(s) in directory complete\n");
    EXPECT_EQ(qv20test::read_file((deep / "ddr.bin").string()),
              qv20test::read_file(fixtures + "/ddr_param.bin"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(deep)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"ddr.bin", "ddr_param.txt"}));
}

const std::string NO_WINUSB =
    "opening board 1-1 failed: LIBUSB_ERROR_NOT_SUPPORTED (the board has no WinUSB driver). Bind "
    "WinUSB to 0416:5963, for example with Zadig (see README, Windows), and plug the board in "
    "again.\n";

struct DllCase {
    const char* name;
    const char* stand_in;
    std::string err;
};

class LibusbDll : public OnWindows, public ::testing::WithParamInterface<DllCase> {};

TEST_P(LibusbDll, BesideTheProgramSaysWhatIsWrongWithIt) {
#ifdef QV20_NO_STAND_IN_32
    if (std::string(GetParam().stand_in) == "32-bit") {
        GTEST_SKIP() << "no 32-bit compiler in this build";
    }
#endif
    const qv20test::ProcessResult r =
        run(wendrel_beside(GetParam().stand_in), {"-w", "SPI", "100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "SPI\n");
    EXPECT_EQ(r.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Stand_ins, LibusbDll,
    ::testing::Values(
        DllCase{"board_without_winusb", "one-board", NO_WINUSB},
        DllCase{"thirty_two_bit", "32-bit",
                "libusb-1.0.dll beside wendrel.exe is not a 64-bit DLL; take the 64-bit one\n"},
        DllCase{"dependency_missing", "needs-absent",
                "libusb-1.0.dll beside wendrel.exe was found but could not be loaded: it needs "
                "qv20-absent.dll, which is neither in its folder nor in System32 (see README, "
                "Windows)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnWindows, ABoardThatAnotherProgramHoldsIsNamedSo) {
    const ScopedEnvironment access(L"QV20_STAND_IN_OPEN", L"ACCESS");
    const qv20test::ProcessResult r = run(wendrel_beside("one-board"), {"-w", "SPI", "100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "opening board 1-1 failed: LIBUSB_ERROR_ACCESS (another program may hold the "
              "board). Close the other program that uses it (another wendrel, the calibration "
              "tool) and try again.\n");
}

// MSYS2 keeps its libusb-1.0.dll in a folder on PATH; a relative entry such as "." (the working
// directory, a folder of board files) is never searched.
TEST_F(OnWindows, TheDllIsFoundOnPathButNeverInTheWorkingDirectory) {
    const fs::path on_path = temp_dir("qv20-path");
    const fs::path dll = fs::path(QV20_STAND_IN) / "one-board" / "libusb-1.0.dll";
    fs::copy_file(dll, on_path / "libusb-1.0.dll");
    fs::copy_file(dll, work_ / "libusb-1.0.dll");
    const std::string program = wendrel_beside("");
    {
        const ScopedEnvironment path(L"PATH", L".;bin");
        const qv20test::ProcessResult r = run(program, {"-w", "SPI", "100"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, NOT_FOUND);
    }
    const ScopedEnvironment path(L"PATH", L".;" + on_path.wstring());
    const qv20test::ProcessResult r = run(program, {"-w", "SPI", "100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, NO_WINUSB);
}

struct TypedName {
    const char* name;
    std::string typed;
    std::string out;
    std::string note;
};

class InitBlobTyped : public OnWindows, public ::testing::WithParamInterface<TypedName> {};

// With every firmware at hand, the line printed says which one the typed name chose; the
// missing libusb-1.0.dll then stops the command before any board.
TEST_P(InitBlobTyped, ChoosesTheFirmwareAsWindowsMatchesNames) {
    touch(work_ / INIT_BLOB);
    touch(work_ / "fw" / INIT_BLOB);
    touch(work_ / "mirlo_ddr.bin");
    touch(work_ / "mirlo.bin");
    const qv20test::ProcessResult r = wendrel({"-a", GetParam().typed});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, GetParam().out);
    EXPECT_EQ(r.err, GetParam().note + NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(
    Names, InitBlobTyped,
    ::testing::Values(
        TypedName{"as_listed", INIT_BLOB, "load mirlo_ddr\n", ""},
        TypedName{"tab_completed", ".\\" + INIT_BLOB, "load mirlo_ddr\n", ""},
        TypedName{"upper_case", "ENC_QV20_MIRLO_INIT.BIN", "load mirlo_ddr\n", ""},
        TypedName{"trailing_dot", INIT_BLOB + ".", "load mirlo_ddr\n", ""},
        TypedName{"in_a_folder", "fw\\" + INIT_BLOB, "load mirlo\n",
                  "note: the init blob was given with a folder (fw\\enc_qv20_mirlo_init.bin), "
                  "so it loads mirlo.bin, the firmware of any other name; only "
                  "enc_qv20_mirlo_init.bin given alone loads mirlo_ddr.bin\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv20
