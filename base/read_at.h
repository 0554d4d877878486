#pragma once

// Reading an open file at an offset, from several threads at once.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qv20 {

// Reads up to `size` bytes at `offset` of the open file `fd`. Answers the count, 0 at the end
// of the file, or -1 with errno set. On Windows this moves the file's position (the system has
// no read that leaves it), so a caller that goes on reading the plain way seeks first.
long long read_at(int fd, void* into, std::size_t size, uint64_t offset);

// The size of the open file when it is a regular file; nothing for a pipe, a device or a
// directory.
std::optional<uint64_t> regular_file_size(int fd);

}  // namespace qv20
