#pragma once

// What every program of the tool does first and last, whatever it was started with.

namespace qv20 {

// Opens /dev/null on any of descriptors 0-2 that is closed, so that no file the program opens
// later takes its place (a results log would get the printed text), and ignores SIGPIPE, so
// that a reader that went away fails the write instead of ending the program before its files
// and its report line are whole. Text written to a standard stream that was closed counts as
// failed output.
void start_program();

// `status`, or 1 when it was 0 and a write to standard output or error failed; the failure is
// told on standard error while that still works ("cannot write standard output: No space left
// on device").
int finish_program(int status);

}  // namespace qv20
