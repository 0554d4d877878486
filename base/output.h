#pragma once

// The engine's only way to write text. Every piece goes to one of two process-wide sinks:
// standard output for messages, standard error for the progress meter. The windowed front end
// replaces both; the pieces must stay as they were written (the window's filter works piece by
// piece), so nothing here buffers, splits or joins them.

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "base/shown_text.h"

namespace qv20::out {

using Sink = std::function<void(std::string_view)>;

// Replace a sink for every thread at once. An empty function restores the real stream.
void set_stdout_sink(Sink sink);
void set_stderr_sink(Sink sink);

enum class Stream { standard_output, standard_error };
// The first error (an errno value) of a write to the real stream, 0 while none failed. The
// program's end turns it into its status (base/program.h).
int failure(Stream stream);
void mark_failed(Stream stream, int error);
// The stream's descriptor was closed when the program started (it now leads to /dev/null): the
// first piece written to it counts as a failed write.
void mark_closed(Stream stream);

// One piece to a stream.
void write_out(std::string_view piece);
void write_err(std::string_view piece);

// While it lives, every line that its thread writes to standard output begins with `prefix`
// ("[1-2] "), and goes out whole as one piece, so that the lines of boards served at the same
// time never mix within a line. A line still open at the end is ended. Only the command line's
// station mode uses it; without it pieces go out as written.
class ThreadLinePrefix {
  public:
    explicit ThreadLinePrefix(std::string prefix);
    ~ThreadLinePrefix();
    ThreadLinePrefix(const ThreadLinePrefix&) = delete;
    ThreadLinePrefix& operator=(const ThreadLinePrefix&) = delete;
};

namespace detail {
template <class T>
void write_value(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        // A message may hold a name from outside (a file, a board's string).
        write_out(shown_text(std::string_view(value)));
    } else {
        std::ostringstream s;
        s << +value;
        write_out(s.str());
    }
}
}  // namespace detail

// Print a message: each value, each separating blank and the line end are pieces of their own.
// A value's control characters, line ends and bidirectional controls are shown escaped
// (base/shown_text.h): a message is one line, and text from outside in it is never obeyed.
template <class First, class... Rest>
void print(const First& first, const Rest&... rest) {
    detail::write_value(first);
    ((write_out(" "), detail::write_value(rest)), ...);
    write_out("\n");
}
inline void print() {
    write_out("\n");
}

}  // namespace qv20::out
