#pragma once

// Rows of choices that stay together as a window grows wider.

class QBoxLayout;

namespace qv20gui {

// The row's blanks but the last become fixed gaps of two character widths, and the last takes
// all the room left (one is added where the row ends without a blank), so that its buttons and
// fields keep their places beside the row's label however wide the window is.
void keep_row_together(QBoxLayout& row);

}  // namespace qv20gui
