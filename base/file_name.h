#pragma once

// File names inside the tool are UTF-8 text, whatever the system. Windows would read a narrow
// name given to fopen or std::filesystem::path in its ANSI code page, which cannot hold every
// name, so files are named through these: the wide calls there, the name as it is elsewhere.

#include <cstdio>
#include <filesystem>
#include <string>

namespace qv20 {

std::filesystem::path path_from_utf8(const std::string& name);
// The path to hand to std::filesystem's look-ups (whether it exists, its size, a folder's
// entries): on Windows in the "\\?\" form of system_name() when it is long, so that it is
// found past 260 characters too; the name as it is elsewhere. Not for showing.
std::filesystem::path system_path(const std::string& name);
std::string utf8_of(const std::filesystem::path& path);
// std::fopen for a UTF-8 name; sets errno when it fails (EISDIR for a directory, also on
// Windows).
std::FILE* open_file(const std::string& name, const char* mode);

// Whether two file names are equal as Windows compares names in its file systems, case
// ignored (Windows' own ordinal rule there; letters A to Z elsewhere).
bool same_name_ignoring_case(const std::string& a, const std::string& b);

#ifdef _WIN32
// Invalid UTF-8 becomes U+FFFD rather than an error: such a name cannot exist on Windows.
std::wstring wide_from_utf8(const std::string& text);
std::string utf8_from_wide(const std::wstring& text);
// The name to hand to Windows' file calls: as it is while its full path is short, and in the
// "\\?\" form from 248 characters on (the limit of a folder's path, which a temporary name
// beside a file also stays within), so that a long working folder works where the system does
// not allow long paths to every program.
std::wstring system_name(const std::string& name);
#endif

}  // namespace qv20
