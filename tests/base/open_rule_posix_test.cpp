// The one opening rule on POSIX systems, as a table: what lies at a name in a sticky
// world-writable folder (a file, a link, a FIFO, a socket, a folder link, each of one of three
// owners) and whether appending to it, replacing it and writing a folder under it go through.
// The owners are made with chown and lchown, so the table runs as root.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "base/file_io.h"

namespace qv20 {
namespace {

namespace fs = std::filesystem;

// Three owners: the opener (root), the shared folder's owner and another user.
constexpr uid_t SELF = 0;
// The two ids are plain numbers that need no account, since chown takes any id from root. They
// must differ from each other and from 0, or two owners in the table would fall together.
constexpr uid_t FOLDER_OWNER = 4343;
constexpr uid_t OTHER = 4242;

// Each test gets a fresh temporary folder with two parts: "shared", sticky and world-writable and
// given to FOLDER_OWNER, and "private", which stays root's and holds "target". The bytes "kept\n"
// in that target show afterwards whether a write got through a link.
class OpenRule : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip here leaves out the test body, but TearDown still runs, so dir_ and old_umask_
        // need values it can work with: an empty path removes nothing.
        if (::geteuid() != 0) {
            GTEST_SKIP()
                << "the owners of the table's entries are set with chown, which needs root";
        }
        std::string pattern = (fs::temp_directory_path() / "qv20-open-rule-XXXXXX").string();
        // mkdtemp puts the real name over the X's in the string itself, so dir_ is taken from
        // pattern only after the call has succeeded.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directory(dir_ / "shared");
        // The mode is set with chmod because a mode given at creation would be cut by the umask,
        // and the shared-folder rule depends on both the sticky and the world-writable bit.
        ASSERT_EQ(::chmod(at("shared").c_str(), 01777), 0);
        ASSERT_EQ(::chown(at("shared").c_str(), FOLDER_OWNER, 0), 0);
        fs::create_directory(dir_ / "private");
        put(at("private/target"), "kept\n");
        old_umask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(old_umask_);
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    static void put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty string, so a missing file and an empty one
    // look the same to the callers.
    static std::string content(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    // The name lies under the test's folder, while the target is stored as given, so a relative
    // target is resolved from the link's own folder. lchown changes the owner of the link itself;
    // chown would follow it and change the target's owner instead.
    void link(const std::string& target, const std::string& name, uid_t owner) const {
        fs::create_symlink(target, at(name));
        ASSERT_EQ(::lchown(at(name).c_str(), owner, 0), 0);
    }

    fs::path dir_;
    mode_t old_umask_ = 022;
};

// What a case puts at shared/x (or at the name it opens).
enum class Entry {
    NONE,
    FILE_OF_SELF,
    FILE_OF_FOLDER_OWNER,
    FILE_OF_OTHER,
    LINK_OF_SELF,
    LINK_OF_FOLDER_OWNER,
    LINK_OF_OTHER,
    RELATIVE_LINKS_OF_SELF,
    LINK_LOOP,
    LINK_TO_DEV_NULL,
    FIFO_OF_OTHER,
    SOCKET,
    FOLDER,
    FOLDER_LINK_OF_OTHER,
    FOLDER_LINK_OF_FOLDER_OWNER,
    LINK_OF_OTHER_IN_A_PRIVATE_FOLDER,
    HARD_LINK_TO_A_FILE_OF_SELF,
};

// In each row exactly one of refusal and written is empty: a refused case has no place where bytes
// land, and a written one has no message.
struct Case {
    const char* name;
    Entry entry;
    // The name opened, under the test's folder.
    const char* opened;
    // A part of the refusal's text; empty when the file is written.
    const char* refusal;
    // Where the bytes land when written.
    const char* written;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class OpenRuleTable : public OpenRule, public ::testing::WithParamInterface<Case> {
  protected:
    // This must return void because the ASSERT macros leave it with a plain return. Such a failure
    // ends only this function, not the test that called it.
    void plant(Entry entry) {
        switch (entry) {
            case Entry::NONE:
                break;
            case Entry::FILE_OF_SELF:
            case Entry::FILE_OF_FOLDER_OWNER:
            case Entry::FILE_OF_OTHER:
                put(at("shared/x"), "kept\n");
                ASSERT_EQ(::chown(at("shared/x").c_str(),
                                  entry == Entry::FILE_OF_SELF           ? SELF
                                  : entry == Entry::FILE_OF_FOLDER_OWNER ? FOLDER_OWNER
                                                                         : OTHER,
                                  0),
                          0);
                break;
            case Entry::LINK_OF_SELF:
                link(at("private/target"), "shared/x", SELF);
                break;
            case Entry::LINK_OF_FOLDER_OWNER:
                link(at("private/target"), "shared/x", FOLDER_OWNER);
                break;
            case Entry::LINK_OF_OTHER:
                link(at("private/target"), "shared/x", OTHER);
                break;
            case Entry::RELATIVE_LINKS_OF_SELF:
                // Two hops, both relative: shared/x leads to y beside it, and y leads through
                // ../private/target out of the shared folder.
                link("y", "shared/x", SELF);
                link("../private/target", "shared/y", SELF);
                break;
            case Entry::LINK_LOOP:
                // The link names itself, so following it never reaches a file and ends in the
                // system's error for too many links.
                link("x", "shared/x", SELF);
                break;
            case Entry::LINK_TO_DEV_NULL:
                link("/dev/null", "shared/x", SELF);
                break;
            case Entry::FIFO_OF_OTHER:
                ASSERT_EQ(::mkfifo(at("shared/x").c_str(), 0666), 0);
                ASSERT_EQ(::chown(at("shared/x").c_str(), OTHER, 0), 0);
                break;
            case Entry::SOCKET: {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                const std::string path = at("shared/x");
                // Strictly less leaves room for the closing zero, which the zeroed address already
                // holds, as copy adds none.
                ASSERT_LT(path.size(), sizeof address.sun_path);
                path.copy(address.sun_path, path.size());
                // bind is what creates the socket's entry in the folder; the entry stays there
                // after the descriptor is closed.
                ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                ::close(fd);
                break;
            }
            case Entry::FOLDER:
                fs::create_directory(at("shared/x"));
                break;
            case Entry::FOLDER_LINK_OF_OTHER:
                link(at("private"), "shared/d", OTHER);
                break;
            case Entry::FOLDER_LINK_OF_FOLDER_OWNER:
                link(at("private"), "shared/d", FOLDER_OWNER);
                break;
            case Entry::HARD_LINK_TO_A_FILE_OF_SELF:
                // Both names are one file owned by root, so its owner alone gives no ground for a
                // refusal; only the link count tells it from FILE_OF_SELF.
                fs::create_hard_link(at("private/target"), at("shared/x"));
                break;
            case Entry::LINK_OF_OTHER_IN_A_PRIVATE_FOLDER:
                // This folder belongs to the other user too but is not sticky and world-writable,
                // so the row shows that a foreign link is followed there.
                ASSERT_EQ(::chown(at("private").c_str(), OTHER, 0), 0);
                link(at("private/target"), "private/x", OTHER);
                break;
        }
    }

    // The refusal's text, or "" when `write` went through.
    static std::string refusal_of(const std::function<void()>& write) {
        // Only FileError counts as a refusal; an exception of another type goes on to the test and
        // fails it.
        try {
            write();
        } catch (const FileError& e) {
            return e.what();
        }
        return "";
    }

    void expect(const Case& c, const std::string& error, const std::string& want_after) {
        // An empty refusal would be found in any text, so success has its own branch, which asks
        // for no error at all. Refusals are matched by a part because the full text may hold the
        // random folder name.
        if (*c.refusal != '\0') {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            EXPECT_EQ(content(at("private/target")), "kept\n");
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(content(at(c.written)), want_after);
        }
    }
};

TEST_P(OpenRuleTable, Appending) {
    const Case c = GetParam();
    plant(c.entry);
    // Read before the write, so that appending can be told from replacing: own_file starts as
    // "kept\n" and must end as "kept\nline\n", while new_file reads as empty here and ends as
    // "line\n".
    const std::string before = *c.written != '\0' ? content(at(c.written)) : "";
    const auto start = std::chrono::steady_clock::now();
    const std::string error = refusal_of([&] {
        const intptr_t fd = open_appending(at(c.opened), "cannot open the report");
        EXPECT_EQ(::write(static_cast<int>(fd), "line\n", 5), 5);
        ::close(static_cast<int>(fd));
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
        << "nothing waits (a FIFO)";
    expect(c, error, before + "line\n");
}

TEST_P(OpenRuleTable, Replacing) {
    const Case c = GetParam();
    plant(c.entry);
    const std::string error = refusal_of([&] { replace_file(at(c.opened), "new\n", 4); });
    // The row's refusal applies to appending, which would change the bytes under both names, so
    // this case is checked here and does not reach expect.
    if (c.entry == Entry::HARD_LINK_TO_A_FILE_OF_SELF) {
        // A replacement renames over the name: the other name keeps the old file.
        EXPECT_EQ(error, "");
        EXPECT_EQ(content(at("shared/x")), "new\n");
        EXPECT_EQ(content(at("private/target")), "kept\n");
        return;
    }
    expect(c, error, "new\n");
}

// Both tests run every row, each on a fresh folder, so a refusal must be a part of the text that
// appending gives and of the one that replacing gives.
const Case CASES[] = {
    {"new_file", Entry::NONE, "shared/x", "", "shared/x"},
    {"own_file", Entry::FILE_OF_SELF, "shared/x", "", "shared/x"},
    {"folder_owners_file", Entry::FILE_OF_FOLDER_OWNER, "shared/x", "", "shared/x"},
    {"other_users_file", Entry::FILE_OF_OTHER, "shared/x",
     "x is another user's file in a shared folder; not written", ""},
    {"own_link", Entry::LINK_OF_SELF, "shared/x", "", "private/target"},
    {"folder_owners_link", Entry::LINK_OF_FOLDER_OWNER, "shared/x", "", "private/target"},
    {"other_users_link", Entry::LINK_OF_OTHER, "shared/x",
     "shared/x is a link owned by another user; not followed", ""},
    {"relative_links", Entry::RELATIVE_LINKS_OF_SELF, "shared/x", "", "private/target"},
    {"link_loop", Entry::LINK_LOOP, "shared/x", "Too many levels of symbolic links", ""},
    {"link_to_a_device", Entry::LINK_TO_DEV_NULL, "shared/x",
     "/dev/null is a character device, not a regular file", ""},
    {"fifo", Entry::FIFO_OF_OTHER, "shared/x", "a FIFO, not a regular file", ""},
    {"socket", Entry::SOCKET, "shared/x", "a socket, not a regular file", ""},
    {"folder", Entry::FOLDER, "shared/x", "a directory, not a regular file", ""},
    {"name_ends_in_a_slash", Entry::NONE, "shared/", "Is a directory", ""},
    {"other_users_folder_link", Entry::FOLDER_LINK_OF_OTHER, "shared/d/target",
     "shared/d is a link owned by another user; not followed", ""},
    {"folder_owners_folder_link", Entry::FOLDER_LINK_OF_FOLDER_OWNER, "shared/d/target", "",
     "private/target"},
    {"missing_folder", Entry::NONE, "shared/none/x", "No such file or directory", ""},
    {"hard_link", Entry::HARD_LINK_TO_A_FILE_OF_SELF, "shared/x",
     "x has other names (hard links) in a shared folder; not written", ""},
    {"other_users_link_outside_a_shared_folder", Entry::LINK_OF_OTHER_IN_A_PRIVATE_FOLDER,
     "private/x", "", "private/target"},
};

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OpenRuleTable, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// An --extract folder: opened by the same rule, its last part too, created where missing; the
// files under it are written by name and a link among them is refused, never written through.
TEST_F(OpenRule, OutputFolders) {
    link(at("private"), "shared/other", OTHER);
    link(at("private"), "shared/owners", FOLDER_OWNER);
    auto refusal_of = [](const std::string& path) -> std::string {
        try {
            OutputFolder folder(path);
            // The file is declared after its folder and so is destroyed before it, also when write
            // or commit throws.
            FileReplacement file(folder, "image-000.bin");
            file.write("img", 3);
            file.commit();
        } catch (const FileError& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_NE(refusal_of(at("shared/other")).find("shared/other is a link owned by another user"),
              std::string::npos);
    // Here the foreign link is a middle part of the path, not the last one, and "sub" must not be
    // created behind it.
    EXPECT_NE(refusal_of(at("shared/other/sub")).find("shared/other is a link owned by another"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(at("private/image-000.bin")));
    EXPECT_FALSE(fs::exists(at("private/sub")));
    // The folder owner's link is followed, and the missing a and b are created behind it, so the
    // image lands in private/a/b.
    EXPECT_EQ(refusal_of(at("shared/owners/a/b")), "");
    EXPECT_EQ(content(at("private/a/b/image-000.bin")), "img");
    EXPECT_EQ(refusal_of(at("shared/new")), "");
    EXPECT_EQ(content(at("shared/new/image-000.bin")), "img");
    put(at("shared/plain"), "");
    EXPECT_NE(refusal_of(at("shared/plain")).find("Not a directory"), std::string::npos);
    link(at("private/target"), "shared/new/image-000.bin.x", SELF);
    // The image written above has to go first, since a symlink cannot be created at a name that
    // exists.
    fs::remove(at("shared/new/image-000.bin"));
    // The link is root's own, which the table's own_link row follows for a file given by name;
    // under an output folder it is refused whoever owns it.
    link(at("private/target"), "shared/new/image-000.bin", SELF);
    EXPECT_NE(refusal_of(at("shared/new")).find("not a regular file"), std::string::npos);
    EXPECT_EQ(content(at("private/target")), "kept\n");
}

}  // namespace
}  // namespace qv20
