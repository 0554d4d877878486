// Input file lookup: the working directory first, then the platform's install directory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "engine/constants.h"
#include "engine/locate.h"

namespace {

using qv20::locate_file_on;

class Locate : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv20-locate-XXXXXX";
        root = mkdtemp(pattern);
        work = root + "/work";
        install = root + "/install/";
        mkdir(work.c_str(), 0755);
        mkdir(install.c_str(), 0755);
        mkdir((install + "ddrimg").c_str(), 0755);
        ASSERT_EQ(getcwd(old_cwd, sizeof old_cwd), old_cwd);
        ASSERT_EQ(chdir(work.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(old_cwd), 0); }
    static void touch(const std::string& path) { std::ofstream(path) << "x"; }

    std::string root, work, install;
    char old_cwd[4096];
};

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
    EXPECT_EQ(locate_file_on("trovik.bin", "", "Linux", install), install + "trovik.bin");
}

TEST_F(Locate, OtherSystemsSearchOnlyTheWorkingDirectory) {
    touch(install + "ddrimg/enc_qv20_mirlo_init.bin");
    EXPECT_EQ(locate_file_on("enc_qv20_mirlo_init.bin", "ddrimg", "Darwin", install), "not found");
    EXPECT_EQ(locate_file_on("enc_qv20_mirlo_init.bin", "ddrimg", "linux", install), "not found");
}

TEST_F(Locate, ADirectoryOfThatNameCountsAsFound) {
    mkdir("init.bin", 0755);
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
