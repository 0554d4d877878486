#pragma once

#include <string>

namespace qv20 {

// A console progress meter from 0 to 100 on standard error, at the line offset of its board.
// Each redraw is one piece: a carriage return, the percentage right-aligned in three
// characters, "%|", a ten-character bar, "|" and blank filler up to one column short of
// standard error's console width (80 columns when it is no console), so that the line never
// wraps. A meter below the first line reaches its line with line feeds and comes back with ESC
// "[A", each movement a piece of its own, so that the text before the first "%" is always the
// percentage.
//
// A console that cannot move the cursor (a Windows console before Windows 10) gets lines
// instead: the percentage and bar as a line of its own at the start, at each new tenth and at
// the end, with no cursor movement.
//
// A board served beside others (its lines labelled "[1-1.2] ") shows its meter as its row of
// the boards' rows on a terminal (base/board_rows.h), and elsewhere, or when whole lines were
// asked for, as whole lines at a coarse step: "[1-1.2]  50%|#####     |" once the value reaches
// each next quarter, and its last value at the end. One board asked for lines gets the same
// lines without the label.
enum class MeterStyle { redraw, lines, rows, coarse };

class ProgressMeter {
  public:
    // In the style that standard error's console can show, for a board served alone.
    explicit ProgressMeter(int line_offset);
    // For the board of a BoardContext: `label` ("[1-1.2] ", base/board_label) when the board is
    // served beside others; `lines` when whole lines were asked for.
    ProgressMeter(int line_offset, const std::string& label, bool lines);
    ProgressMeter(int line_offset, MeterStyle style, std::string label = {});
    // A meter cut off by an error ends its line, so that the error's text starts on a line of
    // its own.
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;
    // Shows `value` (0..100), redrawing only when it changed.
    void show(unsigned value);
    // Draws the final line and ends it.
    void close();

    // The line for a value at a console width; exposed for tests.
    static std::string line(unsigned value, int width);

  private:
    void draw(bool end_line);
    void draw_line();
    void draw_row();
    void draw_coarse();
    void finish();

    int offset_;
    std::string label_;
    MeterStyle style_;
    int width_;
    unsigned value_ = 0;
    // The value of the last line in the lines and coarse styles.
    unsigned drawn_ = 0;
    bool closed_ = false;
};

}  // namespace qv20
