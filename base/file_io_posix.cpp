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

#include "base/cancel.h"
#include "base/file_io.h"
#include "base/file_io_place.h"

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
        // Ctrl+C while a FIFO waits for its writer.
        if (fd < 0 && errno == EINTR) {
            throw_if_cancelled();
        }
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
                        std::string(detail::kind_of(info.st_mode)) + ", not a regular file");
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
    int folder = -1;
    char name[256];
};
constexpr int TEMP_SLOTS = 32;
TempSlot temp_slots[TEMP_SLOTS];
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void remove_temps() noexcept {
    for (auto& slot : temp_slots) {
        if (slot.used.load()) {
            ::unlinkat(slot.folder, slot.name, 0);
        }
    }
}

void remove_temps_and_end(int signal) {
    remove_temps();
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

// The slot that now holds `name` in `folder`, or -1 when all are taken (the file is then
// unguarded).
int guard_temp(int folder, const std::string& name) {
    if (name.size() >= sizeof temp_slots[0].name) {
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
        slot.folder = folder;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        return i;
    }
    return -1;
}

void let_go(int slot) {
    if (slot >= 0) {
        temp_slots[slot].name[0] = '\0';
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

// A new file beside `name` in `folder` that no other writer can have opened, and no link can
// redirect.
int create_temp(int folder, const std::string& name, const std::string& shown,
                std::string& temp_name_out, int& slot) {
    std::random_device seed;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp_name_out = temp_name(name, seed());
        const HeldSignals held;
        // 0666 as for any new file: the umask takes off what the user does not want.
        const int fd = ::openat(folder, temp_name_out.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            slot = guard_temp(folder, temp_name_out);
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
void keep_mode(int fd, const struct stat& old, const std::string& shown) {
    if (S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 0777) != 0) {
        raise_errno(errno, "cannot write", shown);
    }
}

// Only a regular file is replaced: a device would become a file holding the bytes (/dev/null
// for every other program), and a FIFO, a socket or a directory would be lost. A link is one
// only when the name itself is replaced. The old entry, or a zero mode when there is none.
struct stat replaceable_entry(const detail::Place& place, const std::string& path, LinkUse links) {
    struct stat info {};
    if (::fstatat(place.folder, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return {};
    }
    if (links == LinkUse::REPLACE_NAME && S_ISLNK(info.st_mode)) {
        return {};
    }
    detail::require_writable(place, info, path, "cannot replace", false);
    return info;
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
            throw_if_cancelled();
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
        throw_if_cancelled();
    }
}

void remove_temporary_files() noexcept {
    remove_temps();
}

FileReplacement::FileReplacement(const std::string& path, LinkUse links)
    : path_(path), file_(-1), guard_slot_(-1) {
    detail::Place place = detail::place_of(path, links, "cannot write");
    const struct stat old = replaceable_entry(place, path, links);
    target_ = place.name;
    folder_ = place.release();
    open_temp();
    try {
        keep_mode(static_cast<int>(file_), old, path_);
    } catch (...) {
        ::close(static_cast<int>(file_));
        file_ = -1;
        ::unlinkat(static_cast<int>(folder_), temp_path_.c_str(), 0);
        temp_path_.clear();
        let_go(guard_slot_);
        guard_slot_ = -1;
        ::close(static_cast<int>(folder_));
        throw;
    }
}

FileReplacement::FileReplacement(const OutputFolder& folder, const std::string& name)
    : path_(folder.path() + "/" + name), target_(name), file_(-1), guard_slot_(-1) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        raise_errno(EINVAL, "cannot write", path_);
    }
    folder_ = ::fcntl(static_cast<int>(folder.handle()), F_DUPFD_CLOEXEC, 0);
    if (folder_ < 0) {
        raise_errno(errno, "cannot write", path_);
    }
    detail::Place place;
    place.set_folder(static_cast<int>(folder_), "cannot write", path_);
    place.name = name;
    // No link is followed and none is replaced: the name is one of the folder's own files or
    // none. On a refusal the Place closes the folder.
    struct stat info {};
    if (::fstatat(place.folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(info.st_mode)) {
            throw FileError({EINVAL, std::generic_category()}, "cannot write", path_,
                            "not a regular file");
        }
        detail::require_writable(place, info, path_, "cannot write", false);
    }
    place.release();
    open_temp();
}

void FileReplacement::open_temp() {
    guard_ending_signals();
    int slot = -1;
    try {
        file_ = create_temp(static_cast<int>(folder_), target_, path_, temp_path_, slot);
    } catch (...) {
        ::close(static_cast<int>(folder_));
        throw;
    }
    guard_slot_ = slot;
}

FileReplacement::~FileReplacement() {
    if (file_ >= 0) {
        ::close(static_cast<int>(file_));
    }
    if (!temp_path_.empty()) {
        ::unlinkat(static_cast<int>(folder_), temp_path_.c_str(), 0);
    }
    let_go(guard_slot_);
    ::close(static_cast<int>(folder_));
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
    const int folder = static_cast<int>(folder_);
    if (::renameat(folder, temp_path_.c_str(), folder, target_.c_str()) != 0) {
        raise_errno(errno, "cannot replace", path_);
    }
    temp_path_.clear();
    let_go(guard_slot_);
    guard_slot_ = -1;
}

}  // namespace qv20
