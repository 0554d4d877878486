#pragma once

// How an init blob's name as typed meets the names of the firmware table. On Linux the whole
// text must be the table's name, case included. On Windows it matches as Windows matches file
// names: case ignored, a leading ".\" or "./" (what PowerShell's Tab completion types) and
// trailing dots and spaces left out. A name with a folder never matches:
// "/opt/fw/enc_qv20_mirlo_init.bin" is any other name.

#include <string>

namespace qv20 {

enum class NameRule { as_typed, windows };

#ifdef _WIN32
inline constexpr NameRule SYSTEM_NAME_RULE = NameRule::windows;
#else
inline constexpr NameRule SYSTEM_NAME_RULE = NameRule::as_typed;
#endif

// Whether `typed` is the table's `table_name`.
bool is_table_name(const std::string& typed, const std::string& table_name,
                   NameRule rule = SYSTEM_NAME_RULE);

// Whether `typed` is a folder and then the table's `table_name` ("sub/enc_qv20_wendrel.bin"):
// a name that looks like a table entry but does not select its firmware.
bool is_table_name_in_folder(const std::string& typed, const std::string& table_name,
                             NameRule rule = SYSTEM_NAME_RULE);

}  // namespace qv20
