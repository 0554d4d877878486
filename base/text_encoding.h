#pragma once

// What a text file's first bytes say of an encoding the tool does not read: the DDR parameter
// text is ASCII (or UTF-8, which is the same for its digits), a results log UTF-8. Windows editors
// and Windows PowerShell 5.1's ">" write UTF-16 with a byte-order mark; Notepad once wrote UTF-8
// with one.

#include <string>
#include <string_view>

namespace qv20 {

// "UTF-8 text with a byte-order mark", "UTF-16 text", "UTF-32 text", or "" for anything else.
// UTF-16 without a byte-order mark counts when every other byte is zero throughout.
std::string unreadable_encoding(std::string_view text);

}  // namespace qv20
