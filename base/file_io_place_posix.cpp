// The opening rule on POSIX systems: the walk of a name part by part under open folders, the
// rule's refusals, and the opening of a file that is appended to.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>

#include "base/file_io_place.h"
#include "base/shown_text.h"

namespace qv20::detail {
namespace {

#ifdef O_PATH
// A folder held only to look names up under it: no read permission is needed for that.
constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif
// As many links as the kernel follows before it gives up with ELOOP.
constexpr int MAX_LINKS = 40;

[[noreturn]] void raise_errno(int error, const std::string& step, const std::string& path) {
    throw FileError({error, std::generic_category()}, step, path);
}

[[noreturn]] void refuse(int error, const std::string& step, const std::string& path,
                         const std::string& text) {
    throw FileError::sentence({error, std::generic_category()}, step, path, text);
}

// Puts the parts of `text` in front of `parts`, in order; empty parts and "." are left out.
void push_parts(std::deque<std::string>& parts, const std::string& text) {
    std::deque<std::string> own;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string part = text.substr(start, end - start);
        if (!part.empty() && part != ".") {
            own.push_back(std::move(part));
        }
        start = end + 1;
    }
    parts.insert(parts.begin(), own.begin(), own.end());
}

// The walk of one name: where it is, what is left of it, how it is named in messages.
struct Walk {
    const std::string& path;
    const std::string& step;
    Place place;
    std::deque<std::string> parts;
    // The user's own text up to the current part, while no link was followed.
    std::string named;
    // The last link's target as shown.
    std::string last_target;
    int links = 0;

    Walk(const std::string& name, const std::string& what) : path(name), step(what) {
        if (path.empty()) {
            raise_errno(ENOENT, step, path);
        }
        const bool absolute = path.front() == '/';
        place.set_folder(::open(absolute ? "/" : ".", FOLDER_FLAGS), step, path);
        named = absolute ? "/" : "";
        push_parts(parts, path);
    }

    std::string next() {
        std::string part = std::move(parts.front());
        parts.pop_front();
        if (links == 0) {
            named += (named.empty() || named.back() == '/' ? "" : "/") + part;
        }
        return part;
    }

    // The link `part` of the current folder, followed where the rule allows.
    void follow(const std::string& part, const struct stat& info) {
        if (++links > MAX_LINKS) {
            raise_errno(ELOOP, step, path);
        }
        const std::string shown_name = links == 1 ? named : part;
        if (shared_folder(place.folder_info) && info.st_uid != ::geteuid() &&
            info.st_uid != place.folder_info.st_uid) {
            refuse(EACCES, step, path,
                   shown_text(shown_name) + " is a link owned by another user; not followed");
        }
        // The last part's name comes from this link's text: messages name the target by it.
        const bool names_the_file = parts.empty();
        char buffer[4096];
        const ssize_t length = ::readlinkat(place.folder, part.c_str(), buffer, sizeof buffer);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
            raise_errno(length < 0 ? errno : ENAMETOOLONG, step, path);
        }
        const std::string target(buffer, static_cast<std::size_t>(length));
        if (target.empty()) {
            raise_errno(ENOENT, step, path);
        }
        // The target as the user would name it: a relative link is relative to its folder.
        const std::string link_text = links == 1 ? named : last_target;
        const auto slash = link_text.rfind('/');
        const std::string shown_target = target.front() == '/' || slash == std::string::npos
                                             ? target
                                             : link_text.substr(0, slash + 1) + target;
        last_target = shown_target;
        if (names_the_file) {
            place.reached_by = shown_target;
        }
        if (target.front() == '/') {
            place.set_folder(::open("/", FOLDER_FLAGS), step, path);
        }
        push_parts(parts, target);
    }

    // Into the folder `part`, created first when `create` and it is missing.
    void enter(const std::string& part, bool create) {
        struct stat info {};
        if (::fstatat(place.folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !create) {
                raise_errno(errno, step, path);
            }
            if (::mkdirat(place.folder, part.c_str(), 0777) != 0 && errno != EEXIST) {
                raise_errno(errno, step, path);
            }
        } else if (S_ISLNK(info.st_mode)) {
            follow(part, info);
            return;
        }
        // A link put in the folder's place since it was looked at is not followed (ELOOP).
        place.set_folder(::openat(place.folder, part.c_str(), FOLDER_FLAGS), step, path);
    }
};

[[noreturn]] void refuse_kind(const Place& place, mode_t mode, const std::string& path,
                              const std::string& step, bool sentence) {
    const std::string kind = kind_of(mode);
    const std::error_code code{S_ISDIR(mode) ? EISDIR : EINVAL, std::generic_category()};
    const std::string reached = shown_text(place.reached_by);
    if (sentence) {
        throw FileError::sentence(code, step, path,
                                  shown_text(path) + " is " +
                                      (reached.empty() ? "" : "a link to " + reached + ", ") +
                                      kind + ", not a regular file");
    }
    throw FileError(code, step, path,
                    reached.empty() ? kind + ", not a regular file"
                                    : reached + " is " + kind + ", not a regular file");
}

}  // namespace

Place::~Place() {
    if (folder >= 0) {
        ::close(folder);
    }
}

Place::Place(Place&& other) noexcept
    : folder(other.release()),
      folder_info(other.folder_info),
      name(std::move(other.name)),
      reached_by(std::move(other.reached_by)) {}

Place& Place::operator=(Place&& other) noexcept {
    if (this != &other) {
        if (folder >= 0) {
            ::close(folder);
        }
        folder = other.release();
        folder_info = other.folder_info;
        name = std::move(other.name);
        reached_by = std::move(other.reached_by);
    }
    return *this;
}

int Place::release() noexcept {
    const int fd = folder;
    folder = -1;
    return fd;
}

void Place::set_folder(int fd, const std::string& step, const std::string& path) {
    if (fd < 0) {
        raise_errno(errno, step, path);
    }
    if (folder >= 0) {
        ::close(folder);
    }
    folder = fd;
    if (::fstat(folder, &folder_info) != 0) {
        raise_errno(errno, step, path);
    }
}

bool shared_folder(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

const char* kind_of(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR:
            return "a directory";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        case S_IFIFO:
            return "a FIFO";
        case S_IFSOCK:
            return "a socket";
        case S_IFLNK:
            return "a symbolic link";
        default:
            return "not a regular file";
    }
}

Place place_of(const std::string& path, LinkUse links, const std::string& step) {
    if (path.back() == '/') {
        raise_errno(EISDIR, step, path);
    }
    Walk walk(path, step);
    while (!walk.parts.empty()) {
        const std::string part = walk.next();
        if (!walk.parts.empty() || part == "..") {
            walk.enter(part, false);
            continue;
        }
        struct stat info {};
        if (links == LinkUse::FOLLOW &&
            ::fstatat(walk.place.folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode)) {
            walk.follow(part, info);
            continue;
        }
        walk.place.name = part;
        return std::move(walk.place);
    }
    // The name ends in a folder ("..", or a link to "/").
    raise_errno(EISDIR, step, path);
}

Place folder_of(const std::string& path, const std::string& step) {
    Walk walk(path, step);
    while (!walk.parts.empty()) {
        walk.enter(walk.next(), true);
    }
    return std::move(walk.place);
}

void require_writable(const Place& place, const struct stat& info, const std::string& path,
                      const std::string& step, bool sentence) {
    if (!S_ISREG(info.st_mode)) {
        refuse_kind(place, info.st_mode, path, step, sentence);
    }
    if (shared_folder(place.folder_info) && info.st_uid != ::geteuid() &&
        info.st_uid != place.folder_info.st_uid) {
        refuse(EACCES, step, path,
               shown_text(path) + " is another user's file in a shared folder; not written");
    }
}

}  // namespace qv20::detail

namespace qv20 {
namespace {

// Read access lets an append see how the file ends; a file that may only be written is still
// appended to. O_NONBLOCK: a FIFO put in the name's place since it was looked at opens at once
// or fails, and is then refused by the check of the open file.
int open_entry(const detail::Place& place, int access) {
    int fd;
    do {
        fd = ::openat(place.folder, place.name.c_str(),
                      access | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

intptr_t open_appending(const std::string& path, const std::string& step) {
    const detail::Place place = detail::place_of(path, LinkUse::FOLLOW, step);
    struct stat info {};
    if (::fstatat(place.folder, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        detail::require_writable(place, info, path, step, false);
    }
    int fd = open_entry(place, O_RDWR);
    if (fd < 0 && errno == EACCES) {
        fd = open_entry(place, O_WRONLY);
    }
    if (fd < 0 && errno == ELOOP) {
        throw FileError::sentence(
            {ELOOP, std::generic_category()}, step, path,
            shown_text(path) + " became a link while it was opened; not followed");
    }
    if (fd < 0) {
        throw FileError({errno, std::generic_category()}, step, path);
    }
    try {
        if (::fstat(fd, &info) != 0) {
            throw FileError({errno, std::generic_category()}, step, path);
        }
        detail::require_writable(place, info, path, step, false);
        // Appended to, another name of the file (a hard link another user made to a file of
        // the opener's, where fs.protected_hardlinks is 0) would take the bytes along.
        if (detail::shared_folder(place.folder_info) && info.st_nlink > 1) {
            throw FileError::sentence({EACCES, std::generic_category()}, step, path,
                                      shown_text(path) +
                                          " has other names (hard links) in a shared folder; "
                                          "not written");
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

OutputFolder::OutputFolder(const std::string& path)
    : path_(path), handle_(detail::folder_of(path, "cannot create the folder").release()) {}

OutputFolder::~OutputFolder() {
    ::close(static_cast<int>(handle_));
}

}  // namespace qv20
