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

// The whole file. A file longer than `kind` allows is refused ("cannot read '/dev/zero': longer
// than 64 MiB, more than a DDR parameter text can be"), a regular file before any of it is read.
std::string read_text_file(const std::string& path, const InputKind& kind);
std::vector<uint8_t> read_binary_file(const std::string& path, const InputKind& kind);

// Hands the file's bytes to `take` piece by piece as they are read, under the same bound.
using PieceSink = std::function<void(const char* data, std::size_t size)>;
void read_file_pieces(const std::string& path, const InputKind& kind, const PieceSink& take);

// How a replacement treats a name that is a symbolic link.
enum class LinkUse {
    // The link's target is replaced and the link stays, where the kernel would follow the link
    // for this user: in a sticky world-writable directory (/tmp) only a link of the user's own
    // or of the directory's owner; any other is refused and nothing is written.
    FOLLOW,
    // The name itself is replaced, a link by a regular file: nothing is written through it.
    REPLACE_NAME,
};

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
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void write(const void* data, std::size_t size);
    // Flushes the bytes to the device and renames the new file into place.
    void commit();

  private:
    std::string path_;
    std::string target_;
    std::string temp_path_;
    intptr_t file_;
    int guard_slot_;
};

// One FileReplacement of the whole bytes.
void replace_file(const std::string& path, const void* data, std::size_t size);

}  // namespace qv20
