// What file reads and replacement share on every system: the error texts, the whole-file reads
// on top of the piece reader, and the one-step replacement.

#include <utility>

#include "base/file_io.h"
#include "base/shown_text.h"

namespace qv20 {

FileError::FileError(std::error_code code, std::string step, std::string path)
    : FileError(code, std::move(step), std::move(path), code.message()) {}

FileError::FileError(std::error_code code, std::string step, std::string path, std::string reason)
    : std::system_error(code),
      step_(std::move(step)),
      path_(std::move(path)),
      reason_(std::move(reason)),
      text_(step_ + " '" + shown_text(path_) + "': " + shown_text(reason_)) {}

FileError FileError::sentence(std::error_code code, std::string step, std::string path,
                              std::string text) {
    FileError error(code, std::move(step), std::move(path), std::move(text));
    error.text_ = shown_lines(error.reason_);
    error.is_sentence_ = true;
    return error;
}

// Takes the largest unit that divides the size evenly, so nothing is rounded: one and a half MiB
// reads "1536 KiB", and 0 reads "0 GiB".
std::string size_text(uint64_t bytes) {
    if (bytes % GIB == 0) {
        return std::to_string(bytes / GIB) + " GiB";
    }
    if (bytes % MIB == 0) {
        return std::to_string(bytes / MIB) + " MiB";
    }
    if (bytes % KIB == 0) {
        return std::to_string(bytes / KIB) + " KiB";
    }
    return std::to_string(bytes) + " bytes";
}

// Builds the error without throwing it; the caller throws.
FileError too_long(const std::string& path, const InputKind& kind) {
    return FileError(
        std::make_error_code(std::errc::file_too_large), "cannot read", path,
        "longer than " + size_text(kind.max_size) + ", more than " + kind.what + " can be");
}

// When a read fails midway the exception passes through and the bytes gathered so far are dropped.
std::string read_text_file(const std::string& path, const InputKind& kind) {
    std::string data;
    read_file_pieces(path, kind,
                     [&](const char* piece, std::size_t size) { data.append(piece, size); });
    return data;
}

std::vector<uint8_t> read_binary_file(const std::string& path, const InputKind& kind) {
    std::vector<uint8_t> data;
    read_file_pieces(path, kind, [&](const char* piece, std::size_t size) {
        data.insert(data.end(), piece, piece + size);
    });
    return data;
}

void replace_file(const std::string& path, const void* data, std::size_t size) {
    FileReplacement file(path);
    file.write(data, size);
    // Without this call the destructor would remove the new file and leave the old one; an
    // exception from write() ends that way.
    file.commit();
}

}  // namespace qv20
