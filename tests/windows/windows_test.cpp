// What only the Windows build has: the install directory on drive C:, arguments that reach the
// program as UTF-16, and a board command on a machine without libusb-1.0.dll.

#include <gtest/gtest.h>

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

// A working directory of its own and, for the lookup, an install directory in the prefix's
// C:\Program Files (x86), removed again afterwards unless it was there before.
class OnWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = fs::current_path();
        work_ = qv20test::make_temp_dir("qv20-windows");
        fs::current_path(work_);
        install_existed_ = fs::exists(WINDOWS_PATH);
    }
    void TearDown() override {
        fs::current_path(old_);
        std::error_code ignored;
        fs::remove_all(work_, ignored);
        if (!install_existed_) {
            fs::remove_all(fs::path(WINDOWS_PATH).parent_path().parent_path(), ignored);
        }
    }
    static void touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    qv20test::ProcessResult wendrel(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {WENDREL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return qv20test::run_process(argv, work_.string());
    }

    fs::path work_;

  private:
    fs::path old_;
    bool install_existed_ = false;
};

TEST_F(OnWindows, FindsInputFilesInTheInstallDirectoryOnDriveC) {
    ASSERT_STREQ(WINDOWS_PATH, "C:\\Program Files (x86)\\Tessaly Tools\\Wendrel\\");
    EXPECT_EQ(locate_file(INIT_BLOB, "ddrimg"), "not found");
    touch(std::string(WINDOWS_PATH) + "ddrimg\\" + INIT_BLOB);
    touch(std::string(WINDOWS_PATH) + "trovik.bin");
    EXPECT_EQ(locate_file(INIT_BLOB, "ddrimg"),
              "C:\\Program Files (x86)\\Tessaly Tools\\Wendrel\\ddrimg\\" + INIT_BLOB);
    EXPECT_EQ(locate_file("trovik.bin", ""),
              "C:\\Program Files (x86)\\Tessaly Tools\\Wendrel\\trovik.bin");
    // The working directory still comes first.
    touch(work_ / INIT_BLOB);
    EXPECT_EQ(locate_file(INIT_BLOB, "ddrimg"), INIT_BLOB);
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

TEST_F(OnWindows, ProgramsRunWithoutLibusbUntilABoardIsNeeded) {
    ASSERT_FALSE(fs::exists(fs::path(WENDREL_PATH).parent_path() / "libusb-1.0.dll"));
    const qv20test::ProcessResult version = wendrel({"-v"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("Wendrel v0.37\n", 0), 0u) << version.out;

    const qv20test::ProcessResult board = wendrel({"-w", "SPI", "100"});
    EXPECT_EQ(board.status, 1);
    EXPECT_EQ(board.out, "SPI\n");
    EXPECT_EQ(board.err,
              "libusb-1.0.dll not found: put it beside wendrel.exe (see README, Windows)\n");

    touch(work_ / "ddr_image.bin");
    const qv20test::ProcessResult ddr = wendrel({"-w", "DDR", "ddr_image.bin", "100"});
    EXPECT_EQ(ddr.status, 1);
    EXPECT_EQ(ddr.err,
              "libusb-1.0.dll not found: put it beside wendrel.exe (see README, Windows)\n");
}

}  // namespace
}  // namespace qv20
