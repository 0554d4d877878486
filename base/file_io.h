#pragma once

// Whole-file reads and safe replacement of an output file, for every layer alike, with names in
// UTF-8 (base/file_name.h). Every error is a FileError whose text names the step and the file:
// "cannot open 'init.bin': No such file or directory".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "base/input_kinds.h"

namespace qv20 {

// A file that could not be read or written. The text is "STEP 'FILE': REASON", or a sentence of
// its own where the reason is not the system's ("ddr.bin is a link owned by another user; not
// followed").
class FileError : public std::system_error {
  public:
    // The reason is the code's own message.
    FileError(std::error_code code, std::string step, std::string path);
    FileError(std::error_code code, std::string step, std::string path, std::string reason);
    // An error told as one sentence that names the file itself.
    static FileError sentence(std::error_code code, std::string step, std::string path,
                              std::string text);

    const std::string& step() const noexcept { return step_; }
    const std::string& path() const noexcept { return path_; }
    const std::string& reason() const noexcept { return reason_; }
    const char* what() const noexcept override { return text_.c_str(); }
    bool is_sentence() const noexcept { return is_sentence_; }

  private:
    std::string step_;
    std::string path_;
    std::string reason_;
    std::string text_;
    bool is_sentence_ = false;
};

// "64 MiB", "1 GiB", "17 bytes".
std::string size_text(uint64_t bytes);
// The error for a file longer than `kind` allows.
FileError too_long(const std::string& path, const InputKind& kind);

// The reads below raise ExitRequest(STATUS_INTERRUPTED) once a stop was asked for (Ctrl+C),
// between pieces and while an open or a read waits (a FIFO).
//
// The whole file. A file longer than `kind` allows is refused ("cannot read '/dev/zero': longer
// than 64 MiB, more than a DDR parameter text can be"), a regular file before any of it is read.
std::string read_text_file(const std::string& path, const InputKind& kind);
std::vector<uint8_t> read_binary_file(const std::string& path, const InputKind& kind);

// Hands the file's bytes to `take` piece by piece as they are read, under the same bound.
using PieceSink = std::function<void(const char* data, std::size_t size)>;
void read_file_pieces(const std::string& path, const InputKind& kind, const PieceSink& take);

// The one opening rule for every file written, appended to or created. On POSIX systems the
// name is walked part by part, each folder opened with O_DIRECTORY|O_NOFOLLOW and the next part
// looked up under it, so that no link or swap of a folder can move the file elsewhere once a
// part was checked:
//   - a symbolic link (a folder of the path, or the last part where it is followed) is followed
//     only where the kernel's fs.protected_symlinks would follow it, whatever the sysctl says:
//     in a sticky world-writable folder (/tmp) only a link of the user's own or of the folder's
//     owner ("d is a link owned by another user; not followed");
//   - an existing file that is not a regular file is refused by its kind, and a FIFO is never
//     opened in a way that waits;
//   - an existing regular file in a sticky world-writable folder that belongs neither to the
//     user nor to the folder's owner is refused (fs.protected_regular).
// On Windows a name whose last part is a reparse point (a junction, a symbolic link) is
// refused, and so is a folder of an --extract folder's path that is one.
// How a replacement treats a name that is a symbolic link.
enum class LinkUse {
    // The link's target is replaced and the link stays, where the rule above allows.
    FOLLOW,
    // The name itself is replaced, a link by a regular file: nothing is written through it.
    REPLACE_NAME,
};

// A folder that files are written into by name (wendrel-pack --extract): opened by the rule
// above, its last part too, and created, with the folders above it, where missing (0777 under
// the umask). Raises FileError naming the folder.
class OutputFolder {
  public:
    explicit OutputFolder(const std::string& path);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    const std::string& path() const noexcept { return path_; }
    // The open folder's descriptor (-1 on Windows, where the path is used).
    intptr_t handle() const noexcept { return handle_; }

  private:
    std::string path_;
    intptr_t handle_;
};

// Opens `path` for appending by the rule above, creating it (0666 under the umask, so that a
// group's 002 decides who may share it); the file is checked once open (a regular file, owned
// as the rule allows), so that no swap between the check and the open changes what is written.
// Returns the descriptor, or on Windows the file's handle. Errors name `path` after `step`
// ("cannot open the report").
intptr_t open_appending(const std::string& path, const std::string& step);

// Removes every temporary file of a FileReplacement still open. Safe to call from a signal
// handler, for a program that ends at once (a second Ctrl+C).
void remove_temporary_files() noexcept;

// A new file written beside `path` and renamed over it by commit(): a reader sees the old file or
// the new one, never part of one, and a failed write (or a destructor before commit) leaves the
// old file whole and no temporary file behind, also when SIGTERM, SIGHUP or SIGINT ends the
// program meanwhile. Errors name `path`, never the temporary file. A target that is not a regular
// file (a device, a FIFO, a socket, a directory) is never replaced: the error names its kind.
// On POSIX systems the new file keeps the old one's permission bits, but never the setuid,
// setgid or sticky bit.
class FileReplacement {
  public:
    explicit FileReplacement(const std::string& path, LinkUse links = LinkUse::FOLLOW);
    // The file `name` (one part, no folder) in `folder`; an entry of that name that is not a
    // regular file, a link too, is refused ("not a regular file").
    FileReplacement(const OutputFolder& folder, const std::string& name);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void write(const void* data, std::size_t size);
    // Flushes the bytes to the device and renames the new file into place.
    void commit();

  private:
    void open_temp();

    std::string path_;
    // On POSIX systems the last part's name under folder_; on Windows the whole name.
    std::string target_;
    std::string temp_path_;
    intptr_t file_;
    int guard_slot_;
    // The folder that holds the file, opened by the rule (POSIX; -1 on Windows).
    intptr_t folder_ = -1;
};

// One FileReplacement of the whole bytes.
void replace_file(const std::string& path, const void* data, std::size_t size);

}  // namespace qv20
