#pragma once

// Windows' error codes as the tool tells them, in UTF-8.

#include <system_error>

namespace qv20 {

#ifdef _WIN32
// The errors a user meets, in the same words as on Linux where Linux has them ("No such file or
// directory"), a sharing violation as "used by another program"; any other in Windows' own
// words, taken from FormatMessageW as UTF-16 (std::system_category gives them in the ANSI code
// page, which UTF-8 readers show garbled).
std::error_code windows_error(unsigned long code);
// The error code that says "used by another program".
std::error_code held_by_another_program();
#endif

}  // namespace qv20
