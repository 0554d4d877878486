#pragma once

// Text from outside (a file name, a board's string, a results log's field, a message that holds
// one) made safe to show on a terminal or in a window: shown, never obeyed.

#include <string>
#include <string_view>

namespace qv20 {

// The text with every control character (C0, DEL and the C1 controls U+0080 to U+009F, the line
// end and the tab too) and every bidirectional control (U+202A to U+202E, U+2066 to U+2069)
// written as "\xNN" of its bytes: an escape sequence sent raw would be obeyed by the terminal
// (move the cursor, set its title), a line end would start a line that the program never
// printed, and a right-to-left override would show the text in another order.
std::string shown_text(std::string_view text);

// The same for a whole text of several lines that the program put together from escaped parts:
// its own line ends stay.
std::string shown_lines(std::string_view text);

}  // namespace qv20
