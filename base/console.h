#pragma once

// What the progress meter needs to know about standard error.

namespace qv20 {

// The width in columns of the console that standard error writes to; 0 when it is not a
// console (a file, a pipe) or the width is unknown.
int stderr_console_width();

// Lets the console of standard error move the cursor on ESC "[A", as the meter of a board
// below the first line needs. Terminals on Linux always do; a Windows console does once its
// virtual terminal processing is on. Later calls do nothing.
void enable_console_sequences();

}  // namespace qv20
