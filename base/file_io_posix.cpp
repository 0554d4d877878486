#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "base/file_io.h"

namespace qv20 {
namespace {

[[noreturn]] void raise_errno(int error, const char* step, const std::string& path) {
    throw FileError({error, std::generic_category()}, step, path);
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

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

std::error_code error_for_kind(mode_t mode) {
    return {S_ISDIR(mode) ? EISDIR : EINVAL, std::generic_category()};
}

int open_input(const std::string& path, const InputKind& kind) {
    // A FIFO opens at once without a writer when it need not be waited for; the check below
    // then refuses it.
    const int flags = O_RDONLY | O_CLOEXEC | (kind.regular_only ? O_NONBLOCK : 0);
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        raise_errno(errno, "cannot open", path);
    }
    return fd;
}

void check_input(int fd, const std::string& path, const InputKind& kind) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        raise_errno(errno, "cannot read", path);
    }
    if (kind.regular_only && !S_ISREG(info.st_mode)) {
        throw FileError(error_for_kind(info.st_mode), "cannot read", path,
                        std::string(kind_of(info.st_mode)) + ", not a regular file");
    }
    if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > kind.max_size) {
        throw too_long(path, kind);
    }
    if (kind.regular_only) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
}

// Temporary files that a signal ending the program must take along. A handler may only look
// at lock-free flags and fixed buffers, so the names live in slots of their own.
struct TempSlot {
    std::atomic<bool> used{false};
    char path[4096];
};
constexpr int TEMP_SLOTS = 32;
TempSlot temp_slots[TEMP_SLOTS];
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void remove_temps_and_end(int signal) {
    for (auto& slot : temp_slots) {
        if (slot.used.load()) {
            ::unlink(slot.path);
        }
    }
    // The handler was reset on entry: the signal, raised again, ends the program as it would
    // have without the handler once this returns.
    ::raise(signal);
}

// Only where the program leaves the signal at its default: a program that handles it (the
// command line's Ctrl+C) or ignores it keeps its own way.
void guard_ending_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : ENDING_SIGNALS) {
            struct sigaction old {};
            if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) {
                continue;
            }
            struct sigaction action {};
            action.sa_handler = remove_temps_and_end;
            action.sa_flags = SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

// The slot that now holds `path`, or -1 when all are taken (the file is then unguarded).
int guard_temp(const std::string& path) {
    if (path.size() >= sizeof temp_slots[0].path) {
        return -1;
    }
    for (int i = 0; i < TEMP_SLOTS; ++i) {
        bool expected = false;
        TempSlot& slot = temp_slots[i];
        if (slot.used.load() || !slot.used.compare_exchange_strong(expected, true)) {
            continue;
        }
        // A handler may see the slot taken before the name is whole; unlinking a name that
        // does not exist yet does no harm, and the name was cleared when the slot was let go.
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        return i;
    }
    return -1;
}

void let_go(int slot) {
    if (slot >= 0) {
        temp_slots[slot].path[0] = '\0';
        temp_slots[slot].used.store(false);
    }
}

// The signals that end the program held back while this lives, on this thread: the moment
// between creating the temporary file and guarding its name.
class HeldSignals {
  public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : ENDING_SIGNALS) {
            sigaddset(&held, signal);
        }
        pthread_sigmask(SIG_BLOCK, &held, &old_);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t old_;
};

std::string directory_of(const std::string& name) {
    const auto slash = name.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : name.substr(0, slash);
}

// The kernel follows a link in a sticky world-writable directory only for the link's owner or
// when the link belongs to the directory's owner (fs.protected_symlinks); the replacement
// renames over the target, so the kernel never sees the link followed and the rule is kept here.
void require_followable(const std::string& link, const struct stat& info, const std::string& path) {
    struct stat directory {};
    if (::stat(directory_of(link).c_str(), &directory) != 0) {
        raise_errno(errno, "cannot replace", path);
    }
    const bool shared = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
    if (shared && info.st_uid != ::geteuid() && info.st_uid != directory.st_uid) {
        throw FileError::sentence({EACCES, std::generic_category()}, "cannot replace", path,
                                  link + " is a link owned by another user; not followed");
    }
}

// The file that `path` names: a symbolic link is followed to its last target, which need not
// exist yet, so that replacing the file leaves the user's link in place.
std::string link_target(const std::string& path) {
    std::string target = path;
    // As many links as the kernel follows before it gives up with ELOOP.
    constexpr int MAX_LINKS = 40;
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return target;
        }
        require_followable(target, info, path);
        char buffer[4096];
        const ssize_t length = ::readlink(target.c_str(), buffer, sizeof buffer);
        if (length < 0) {
            raise_errno(errno, "cannot replace", path);
        }
        const std::string next(buffer, static_cast<std::size_t>(length));
        const auto slash = target.rfind('/');
        // A relative link is relative to the directory that holds it.
        if ((!next.empty() && next.front() == '/') || slash == std::string::npos) {
            target = next;
        } else {
            target.resize(slash + 1);
            target += next;
        }
    }
    raise_errno(ELOOP, "cannot replace", path);
}

// Only a regular file is replaced: a device would become a file holding the bytes (/dev/null
// for every other program), and a FIFO, a socket or a directory would be lost. A link is one
// only when the name itself is replaced.
void require_replaceable(const std::string& target, const std::string& path, LinkUse links) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || S_ISREG(info.st_mode) ||
        (links == LinkUse::REPLACE_NAME && S_ISLNK(info.st_mode))) {
        return;
    }
    const std::string kind = kind_of(info.st_mode);
    throw FileError(error_for_kind(info.st_mode), "cannot replace", path,
                    target == path ? kind + ", not a regular file"
                                   : target + " is " + kind + ", not a regular file");
}

// "NAME.tmpNNN" beside the target, its last part cut so that it stays within the 255 bytes a
// file name may have.
std::string temp_name(const std::string& target, unsigned number) {
    constexpr std::size_t NAME_MAX_BYTES = 255;
    const std::string suffix = ".tmp" + std::to_string(number);
    const auto slash = target.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = target;
    if (name.size() - start + suffix.size() > NAME_MAX_BYTES) {
        name.resize(start + NAME_MAX_BYTES - suffix.size());
    }
    return name + suffix;
}

// A new file beside `target` that no other writer can have opened, and no link can redirect.
int create_temp(const std::string& target, const std::string& shown, std::string& temp_path,
                int& slot) {
    std::random_device seed;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp_path = temp_name(target, seed());
        const HeldSignals held;
        // 0666 as for any new file: the umask takes off what the user does not want.
        const int fd =
            ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            slot = guard_temp(temp_path);
            return fd;
        }
        if (errno != EEXIST) {
            raise_errno(errno, "cannot write", shown);
        }
    }
    raise_errno(EEXIST, "cannot write", shown);
}

// The replacement keeps the old file's permission bits, never setuid, setgid or sticky: the old
// file may belong to another user who would otherwise get a setuid copy of bytes the tool wrote
// (as root). A new file keeps those it was made with.
void keep_mode(int fd, const std::string& target, const std::string& shown) {
    struct stat old {};
    if (::lstat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
        return;
    }
    if (::fchmod(fd, old.st_mode & 0777) != 0) {
        raise_errno(errno, "cannot write", shown);
    }
}

}  // namespace

void read_file_pieces(const std::string& path, const InputKind& kind, const PieceSink& take) {
    Fd file{open_input(path, kind)};
    check_input(file.fd, path, kind);
    // The size is only checked: a file that grows while it is read is still read to its end,
    // or to the bound.
    uint64_t total = 0;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            raise_errno(errno, "cannot read", path);
        }
        if (got == 0) {
            return;
        }
        total += static_cast<uint64_t>(got);
        if (total > kind.max_size) {
            throw too_long(path, kind);
        }
        take(chunk, static_cast<std::size_t>(got));
    }
}

FileReplacement::FileReplacement(const std::string& path, LinkUse links)
    : path_(path),
      target_(links == LinkUse::FOLLOW ? link_target(path) : path),
      file_(-1),
      guard_slot_(-1) {
    require_replaceable(target_, path_, links);
    guard_ending_signals();
    int slot = -1;
    file_ = create_temp(target_, path_, temp_path_, slot);
    guard_slot_ = slot;
    try {
        keep_mode(static_cast<int>(file_), target_, path_);
    } catch (...) {
        ::close(static_cast<int>(file_));
        ::unlink(temp_path_.c_str());
        let_go(guard_slot_);
        throw;
    }
}

FileReplacement::~FileReplacement() {
    if (file_ >= 0) {
        ::close(static_cast<int>(file_));
    }
    if (!temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
    }
    let_go(guard_slot_);
}

void FileReplacement::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(static_cast<int>(file_), bytes, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            raise_errno(errno, "cannot write", path_);
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

void FileReplacement::commit() {
    // A full disk may only show when the data goes to the device.
    if (::fsync(static_cast<int>(file_)) != 0) {
        raise_errno(errno, "cannot write", path_);
    }
    const int fd = static_cast<int>(file_);
    file_ = -1;
    if (::close(fd) != 0) {
        raise_errno(errno, "cannot write", path_);
    }
    // The target may have become something else since it was checked; a rename never writes
    // into it, and a directory is still refused by the kernel.
    if (std::rename(temp_path_.c_str(), target_.c_str()) != 0) {
        raise_errno(errno, "cannot replace", path_);
    }
    temp_path_.clear();
    let_go(guard_slot_);
    guard_slot_ = -1;
}

}  // namespace qv20
