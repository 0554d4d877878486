#pragma once

// Text from a results log made safe to show on a terminal.

#include <string>
#include <string_view>

namespace qv20::yield {

// The text with every control character but the line end, and every C1 control (U+0080 to
// U+009F, in UTF-8), written as "\xNN" of its bytes: a log's field can hold any text, and an
// escape sequence sent raw would be obeyed by the terminal (move the cursor, set its title).
std::string shown_text(std::string_view text);

}  // namespace qv20::yield
