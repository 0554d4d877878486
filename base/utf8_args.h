#pragma once

// The program's arguments after its name, as UTF-8 text.

#include <string>
#include <vector>

namespace qv20 {

// Windows hands main() its arguments in the ANSI code page, which cannot hold every file name;
// there they are taken from the wide command line instead, and a word with * or ? in its last
// part becomes the names it matches, as a shell elsewhere does (a word that matches nothing
// stays as it is). Elsewhere they are argv as it is.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace qv20
