// Replacing a file on POSIX systems: the old permission bits, symbolic links, and errors that
// name the file the user gave.

#include "base/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>

namespace qv20 {
namespace {

namespace fs = std::filesystem;

class ReplaceFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qv20-file-io-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        old_umask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(old_umask_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    static void put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string content(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    static unsigned mode_of(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    static void replace(const std::string& path, const std::string& text) {
        replace_file(path, text.data(), text.size());
    }
    // Only the named files: no temporary was left behind.
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
    mode_t old_umask_ = 0;
};

TEST_F(ReplaceFile, KeepsTheOldFilesPermissionBits) {
    for (unsigned mode : {0600u, 0640u, 0755u, 0444u}) {
        put(at("ddr.bin"), "old");
        ASSERT_EQ(::chmod(at("ddr.bin").c_str(), mode), 0);
        replace(at("ddr.bin"), "new");
        EXPECT_EQ(content(at("ddr.bin")), "new");
        EXPECT_EQ(mode_of(at("ddr.bin")), mode) << std::oct << mode;
        std::error_code ignored;
        fs::remove(at("ddr.bin"), ignored);
    }
    // A new file is made as any program makes one, under the umask.
    replace(at("fresh.bin"), "x");
    EXPECT_EQ(mode_of(at("fresh.bin")), 0644u);
}

struct LinkCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name, what it points to
    std::string given;                                       // the name replaced
    std::string target;                                      // the file that must change
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplaceLinked : public ReplaceFile, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ReplaceLinked, ReplacesTheTargetAndKeepsTheLink) {
    const LinkCase& c = GetParam();
    fs::create_directory(at("real"));
    put(at("real/config.json"), "old");
    for (const auto& [link, to] : c.links) {
        fs::create_symlink(to, at(link));
    }
    replace(at(c.given), "new");
    EXPECT_EQ(content(at(c.target)), "new");
    for (const auto& [link, to] : c.links) {
        EXPECT_TRUE(fs::is_symlink(at(link))) << link;
        EXPECT_EQ(fs::read_symlink(at(link)).string(), to) << link;
    }
    EXPECT_EQ(content(at(c.given)), "new");
}

INSTANTIATE_TEST_SUITE_P(
    Links, ReplaceLinked,
    ::testing::Values(
        LinkCase{"relative", {{".config", "real/config.json"}}, ".config", "real/config.json"},
        LinkCase{
            "chain", {{"b", "real/config.json"}, {".config", "b"}}, ".config", "real/config.json"},
        LinkCase{"relative_to_its_directory",
                 {{"real/link", "config.json"}},
                 "real/link",
                 "real/config.json"},
        LinkCase{"dangling", {{".config", "real/new.json"}}, ".config", "real/new.json"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplaceFile, AbsoluteLinkIsFollowed) {
    put(at("target"), "old");
    fs::create_symlink(at("target"), at("link"));
    replace(at("link"), "new");
    EXPECT_EQ(content(at("target")), "new");
    EXPECT_TRUE(fs::is_symlink(at("link")));
}

// Every error names the file the user gave, never the temporary one beside it.
TEST_F(ReplaceFile, ErrorsNameTheUsersFile) {
    auto error_of = [&](const std::string& path) -> std::string {
        try {
            replace(path, std::string(64, 'x'));
        } catch (const std::system_error& e) {
            return e.what();
        }
        return "no error";
    };
    const std::string missing_dir = error_of(at("nodir/ddr.bin"));
    EXPECT_NE(missing_dir.find("'" + at("nodir/ddr.bin") + "'"), std::string::npos) << missing_dir;

    fs::create_symlink("loop", at("loop"));
    const std::string loop = error_of(at("loop"));
    EXPECT_NE(loop.find("'" + at("loop") + "'"), std::string::npos) << loop;

    // A file size limit makes the write fail also for root.
    put(at("ddr.bin"), "old");
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string too_large = error_of(at("ddr.bin"));
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(too_large, "cannot write '" + at("ddr.bin") + "': File too large");
    EXPECT_EQ(content(at("ddr.bin")), "old");
    EXPECT_EQ(entries(), 2u) << "ddr.bin and the loop link only";
}

}  // namespace
}  // namespace qv20
