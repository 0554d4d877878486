#pragma once

// The output filter of the calibration windows, piece by piece: drops cursor movements of the
// console progress meter, keeps the meter from going backwards by means of the watermark, and
// sets the summary lines apart.

#include <QString>

namespace qv20gui {

// Returns the text to append to the pane (possibly empty) and updates `bar_num`. A kept meter
// redraw loses the blanks that pad it to the console's width.
QString filter_piece(QString piece, int& bar_num);

// A meter redraw leaves its line open for the next redraw; text that is not one, such as an
// error that cut the run short, then starts on a line of its own.
class MeterLineEnd {
  public:
    // Takes the pieces as plain_line_breaks gives them, in order.
    QString next(QString piece);

  private:
    bool open_ = false;
};

// The piece with each carriage return, line feed or pair of them as one line feed: the pane
// starts a new line for each of them, and so the pieces can be joined without a carriage
// return at the end of one and a line feed at the start of the next becoming one line break.
QString plain_line_breaks(QString piece);

// The number before the first "%" of a meter redraw; text that is not a decimal number is 0.
int leading_percentage(const QString& before_percent);

}  // namespace qv20gui
