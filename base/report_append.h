#pragma once

// The append of whole lines to a results log or trace that other threads and other stations
// append to as well (POSIX).

#include <string>

namespace qv20 {

// Appends `text` (one or more whole lines) to the file open for appending at `fd` in one write,
// holding an advisory lock (flock) on the file across the look at how it ends and the write:
// a file left ending inside a line (an earlier append cut short) gets a line end first, and
// another append in flight is never taken for such a cut. A write cut short is taken back.
// Raises std::system_error "cannot write the KIND 'PATH'" when the text cannot be written whole.
void append_locked(int fd, const std::string& text, const std::string& path,
                   const std::string& kind);

}  // namespace qv20
