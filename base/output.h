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

// Where one board's lines go: to standard output, each beginning with the board's label
// ("[1-2] ") and sent whole as one piece, so that the lines of boards served at the same time
// never mix within a line; a line still open at its end is ended. With no label, pieces go out
// as written. A board's job gets its printer from its BoardContext (engine/board_run.h), a
// --watch plug-in's operations from their Station; one thread uses a labelled printer at a time.
class LinePrinter {
  public:
    explicit LinePrinter(std::string label = {});
    ~LinePrinter();
    LinePrinter(const LinePrinter&) = delete;
    LinePrinter& operator=(const LinePrinter&) = delete;

    // One piece, as write_out.
    void write(std::string_view piece);
    // A message, as print below.
    template <class... Values>
    void print(const Values&... values);
    // Ends a line left open.
    void end();

    const std::string& label() const { return label_; }

  private:
    std::string label_;
    std::string open_line_;
};

// The printer with no label: it keeps nothing, so every thread may share it.
LinePrinter& unlabelled();

namespace detail {
template <class Write, class T>
void write_value(Write&& write, const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        // A message may hold a name from outside (a file, a board's string).
        write(shown_text(std::string_view(value)));
    } else {
        std::ostringstream s;
        s << +value;
        write(s.str());
    }
}

template <class Write, class First, class... Rest>
void print_with(Write&& write, const First& first, const Rest&... rest) {
    write_value(write, first);
    ((write(" "), write_value(write, rest)), ...);
    write("\n");
}
template <class Write>
void print_with(Write&& write) {
    write("\n");
}
}  // namespace detail

// Print a message: each value, each separating blank and the line end are pieces of their own.
// A value's control characters, line ends and bidirectional controls are shown escaped
// (base/shown_text.h): a message is one line, and text from outside in it is never obeyed.
template <class... Values>
void print(const Values&... values) {
    detail::print_with([](std::string_view piece) { write_out(piece); }, values...);
}

template <class... Values>
void LinePrinter::print(const Values&... values) {
    detail::print_with([this](std::string_view piece) { write(piece); }, values...);
}

}  // namespace qv20::out
