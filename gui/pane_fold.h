#pragma once

// How the pane keeps a run short: a board's meter redraws, each a line of their own once the
// line breaks are plain, fold into one line that shows the last of them (the status line's bar
// is the live value), and a line that holds only a board's label ("[1-2] ") goes.

#include <QString>

namespace qv20gui {

// `text` is about to be appended to the pane, whose last line is `last_line`. Folds the meter
// lines of `text`, and the pane's last line when `text` follows it with a meter line of the
// same board; drops complete label-only lines. True when the pane's last line is to be
// replaced by the first line of `text`; false when `text` is appended as it is then.
bool fold_pane_text(const QString& last_line, QString& text);

}  // namespace qv20gui
