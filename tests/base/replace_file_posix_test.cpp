// Replacing a file on POSIX systems: the old permission bits, symbolic links, and errors that
// name the file the user gave.

#include "base/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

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

// The copy never keeps setuid, setgid or sticky: as root the old file may be another user's,
// who would get a setuid program of the bytes the tool wrote.
TEST_F(ReplaceFile, NeverKeepsSetuidSetgidOrSticky) {
    const std::vector<std::pair<unsigned, unsigned>> cases = {
        {04755u, 0755u}, {02755u, 0755u}, {01777u, 0777u}, {06711u, 0711u}, {07644u, 0644u}};
    for (const auto& [before, after] : cases) {
        put(at("ddr.bin"), "x");
        ASSERT_EQ(::chmod(at("ddr.bin").c_str(), before), 0);
        replace(at("ddr.bin"), "words");
        EXPECT_EQ(mode_of(at("ddr.bin")), after) << std::oct << before;
    }
}

struct OwnerCase {
    const char* name;
    unsigned dir_mode;
    // -1: the user running the test; others are numbers no user here has.
    int dir_owner;
    int link_owner;
    bool followed;
};

void PrintTo(const OwnerCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplaceOwnedLink : public ReplaceFile, public ::testing::WithParamInterface<OwnerCase> {};

// The kernel's rule for links in a shared directory (fs.protected_symlinks), kept by the
// replacement whatever the machine's setting: nothing is written through a refused link.
TEST_P(ReplaceOwnedLink, FollowsOnlyWhereTheKernelWould) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "links of other owners are made with lchown, which needs root";
    }
    const OwnerCase& c = GetParam();
    const auto uid = [](int owner) { return owner < 0 ? ::geteuid() : uid_t(owner); };
    fs::create_directory(at("home"));
    put(at("home/ddr.bin"), "theirs");
    fs::create_directory(at("shared"));
    ASSERT_EQ(::chown(at("shared").c_str(), uid(c.dir_owner), 0), 0);
    ASSERT_EQ(::chmod(at("shared").c_str(), c.dir_mode), 0);
    fs::create_symlink(at("home/ddr.bin"), at("shared/ddr.bin"));
    ASSERT_EQ(::lchown(at("shared/ddr.bin").c_str(), uid(c.link_owner), 0), 0);
    std::string error;
    try {
        replace(at("shared/ddr.bin"), "mine");
    } catch (const std::system_error& e) {
        error = e.what();
    }
    if (c.followed) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(content(at("home/ddr.bin")), "mine");
    } else {
        EXPECT_EQ(error, at("shared/ddr.bin") + " is a link owned by another user; not followed");
        EXPECT_EQ(content(at("home/ddr.bin")), "theirs");
        EXPECT_TRUE(fs::is_symlink(at("shared/ddr.bin")));
        EXPECT_EQ(std::distance(fs::directory_iterator(at("shared")), fs::directory_iterator()), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, ReplaceOwnedLink,
    ::testing::Values(OwnerCase{"sticky_other_users_link", 01777, 0, 4242, false},
                      OwnerCase{"sticky_own_link", 01777, 0, -1, true},
                      OwnerCase{"sticky_link_of_the_directorys_owner", 01777, 4242, 4242, true},
                      OwnerCase{"sticky_other_owner_in_anothers_directory", 01777, 4242, 4343,
                                false},
                      OwnerCase{"sticky_not_world_writable", 01775, 0, 4242, true},
                      OwnerCase{"world_writable_not_sticky", 0777, 0, 4242, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Anything but a regular file stays what it is, given by name or reached through a link; the
// error names its kind. (Devices: tests/cli/safe_files_test.sh, in a private /dev.)
TEST_F(ReplaceFile, ReplacesNothingButARegularFile) {
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
    fs::create_directory(at("dir"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = at("sock");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink(at("fifo"), at("to_fifo"));
    fs::create_symlink("dir", at("to_dir"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fifo", "a FIFO, not a regular file"},
        {"dir", "a directory, not a regular file"},
        {"sock", "a socket, not a regular file"},
        {"to_fifo", at("fifo") + " is a FIFO, not a regular file"},
        {"to_dir", at("dir") + " is a directory, not a regular file"},
    };
    for (const auto& [name, why] : cases) {
        std::string error;
        try {
            replace(at(name), "x");
        } catch (const std::system_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, "cannot replace '" + at(name) + "': " + why);
    }
    ::close(sock);
    struct stat info {};
    ASSERT_EQ(::lstat(at("fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(entries(), 5u) << "no temporary file beside";
}

// The temporary name beside a target whose name is near the 255-byte limit stays within it.
TEST_F(ReplaceFile, TargetNamesNearTheLimit) {
    for (std::size_t length : {240u, 250u, 255u}) {
        const std::string name = at(std::string(length, 'n'));
        replace(name, "first");
        replace(name, "second");
        EXPECT_EQ(content(name), "second") << length;
        fs::remove(name);
    }
    EXPECT_EQ(entries(), 0u);
}

// A signal that ends the program while a replacement is under way takes the temporary file
// along and leaves the old file as it was.
TEST_F(ReplaceFile, EndingSignalsLeaveNoTemporaryFile) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        put(at("ddr.bin"), "old");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FileReplacement file(at("ddr.bin"));
            file.write("new", 3);
            ::raise(signal);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(content(at("ddr.bin")), "old");
        EXPECT_EQ(entries(), 1u) << strsignal(signal);
    }
}

// Inputs without end stop at their kind's bound, with a message naming the file; a file of
// the tool's own that is a FIFO is refused at once instead of waited for.
TEST_F(ReplaceFile, ReadsStopAtTheKindsBound) {
    constexpr InputKind SMALL{"a small test file", 1000};
    auto error_of = [](const std::string& path, const InputKind& kind) -> std::string {
        try {
            read_text_file(path, kind);
        } catch (const std::system_error& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(
        error_of("/dev/zero", SMALL),
        "cannot read '/dev/zero': longer than 1000 bytes, more than a small test file can be");
    put(at("big"), std::string(1001, 'x'));
    EXPECT_EQ(error_of(at("big"), SMALL), "cannot read '" + at("big") +
                                              "': longer than 1000 bytes, more than a small test "
                                              "file can be");
    put(at("fits"), std::string(1000, 'x'));
    EXPECT_EQ(read_text_file(at("fits"), SMALL).size(), 1000u);
    ASSERT_EQ(::mkfifo(at(".config").c_str(), 0644), 0);
    EXPECT_EQ(error_of(at(".config"), input::CONFIG),
              "cannot read '" + at(".config") + "': a FIFO, not a regular file");
    EXPECT_EQ(error_of("/dev/zero", input::DDR_TEXT),
              "cannot read '/dev/zero': longer than 64 MiB, more than a DDR parameter text can be");
}

}  // namespace
}  // namespace qv20
