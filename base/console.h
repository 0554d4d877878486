#pragma once

// What the output layer and the progress meter need to know about the console.

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace qv20 {

// The width in columns of the console that standard error writes to; 0 when it is not a
// console (a file, a pipe) or the width is unknown.
int stderr_console_width();

// Whether standard output shows on a console (a terminal), not a file or a pipe.
bool stdout_is_console();

// Lets the console of standard error move the cursor on ESC "[A", as the meter of a board
// below the first line needs. Terminals on Linux always do; a Windows console does once its
// virtual terminal processing is on, and gets its old mode back when the program ends. Returns
// false only when standard error is a console that cannot (before Windows 10): the meter then
// writes lines. Later calls return the first answer.
bool enable_console_sequences();

// On Windows, writes the UTF-8 `piece` as UTF-16 to the console that `stream` (stdout or
// stderr) shows on, whatever the console's code page, and returns true. Returns false when the
// stream goes to a file or a pipe, or on other systems: then the caller writes the bytes.
bool write_to_console(std::FILE* stream, std::string_view piece);

// How much of `text` ends on a whole UTF-8 character: a character cut between two pieces is
// written with the next one.
std::size_t whole_utf8_prefix(std::string_view text);

}  // namespace qv20
