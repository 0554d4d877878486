// Input file lookup: the working directory first, then the platform's install directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/constants.h"
#include "engine/locate.h"
#include "tests/support/kept_dir.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qv20::locate_file_on;

class Locate : public testing::Test {
  protected:
    void SetUp() override {
        root = qv20test::make_temp_dir("qv20-locate");
        work = root + "/work";
        install = root + "/install/";
        fs::create_directories(work);
        fs::create_directories(install + "ddrimg");
        old_cwd = fs::current_path();
        fs::current_path(work);
    }
    void TearDown() override {
        fs::current_path(old_cwd);
        qv20test::remove_unless_failed(root);
    }
    static void touch(const std::string& path) { std::ofstream(path) << "x"; }

    std::string root, work, install;
    fs::path old_cwd;
};

// Both copies exist here, and the bare name in the result shows that the working directory's copy
// was chosen.
TEST_F(Locate, TheWorkingDirectoryWinsOverTheInstallDirectory) {
    touch("enc_qv20_mirlo_init.bin");
    touch(install + "ddrimg/enc_qv20_mirlo_init.bin");
    EXPECT_EQ(locate_file_on("enc_qv20_mirlo_init.bin", "ddrimg", "Linux", install),
              "enc_qv20_mirlo_init.bin");
}

TEST_F(Locate, FallsBackToTheInstallDirectoryOfThePlatform) {
    touch(install + "ddrimg/enc_qv20_mirlo_init.bin");
    touch(install + "trovik.bin");
    // The Windows branch joins with backslashes; on this file system that is one file name.
    touch(install + "ddrimg\\enc_qv20_mirlo_init.bin");
    EXPECT_EQ(locate_file_on("enc_qv20_mirlo_init.bin", "ddrimg", "Linux", install),
              install + "ddrimg/enc_qv20_mirlo_init.bin");
    EXPECT_EQ(locate_file_on("enc_qv20_mirlo_init.bin", "ddrimg", "Windows", install),
              install + "ddrimg\\enc_qv20_mirlo_init.bin");
    // With an empty subfolder the name follows the install directory directly, with no second
    // separator.
    EXPECT_EQ(locate_file_on("trovik.bin", "", "Linux", install), install + "trovik.bin");
}

TEST_F(Locate, OtherSystemsSearchOnlyTheWorkingDirectory) {
    touch(install + "ddrimg/enc_qv20_mirlo_init.bin");
    EXPECT_EQ(locate_file_on("enc_qv20_mirlo_init.bin", "ddrimg", "Darwin", install), "not found");
    // The platform name is matched by case, so "linux" finds nothing where "Linux" would.
    EXPECT_EQ(locate_file_on("enc_qv20_mirlo_init.bin", "ddrimg", "linux", install), "not found");
}

// The lookup asks whether the name exists, not whether it is a regular file.
TEST_F(Locate, ADirectoryOfThatNameCountsAsFound) {
    fs::create_directory("init.bin");
    EXPECT_EQ(locate_file_on("init.bin", "ddrimg", "Linux", install), "init.bin");
}

TEST_F(Locate, NothingAnywhereIsNotFound) {
    EXPECT_EQ(locate_file_on("missing.bin", "ddrimg", "Linux", install), "not found");
    EXPECT_EQ(locate_file_on("/abs/missing.bin", "", "Linux", install), "not found");
}

TEST(LocatePublic, UsesTheLinuxInstallDirectoryHere) {
    EXPECT_EQ(qv20::locate_file("/nonexistent/x.bin", ""), "not found");
    EXPECT_STREQ(qv20::LINUX_PATH, "/usr/share/wendrel/");
}

}  // namespace
