#pragma once

// The output filter of the calibration windows, piece by piece: drops cursor movements of the
// console progress meter, keeps the meter from going backwards by means of the watermark, and
// sets the summary lines apart.

#include <QString>

namespace qv20gui {

// Returns the text to append to the pane (possibly empty) and updates `bar_num`.
QString filter_piece(QString piece, int& bar_num);

// The number before the first "%" of a meter redraw; text that is not a decimal number is 0.
int leading_percentage(const QString& before_percent);

}  // namespace qv20gui
