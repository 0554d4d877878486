#pragma once

// Whole-file reads and safe replacement of an output file, for the engine and the link alike.
// Every error is a std::system_error whose text names the step and the file:
// "cannot open 'init.bin': No such file or directory".

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv20 {

std::string read_text_file(const std::string& path);
std::vector<uint8_t> read_binary_file(const std::string& path);

// Writes the bytes to a new file beside `path`, flushes them to the device and renames the new
// file over `path`: a reader sees the old file or the new one, never part of one, and a failed
// write leaves the old file whole and no temporary file behind. Errors name `path`, never the
// temporary file. On POSIX systems the new file keeps the old one's permission bits, and when
// `path` is a symbolic link its target is replaced and the link stays.
void replace_file(const std::string& path, const void* data, std::size_t size);

}  // namespace qv20
