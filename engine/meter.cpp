/*
 * Draws a board's progress on standard error in one of four styles, fixed at construction. show()
 * stores a changed value and hands it to the drawing method of the style, and line() builds the
 * text that all of them share. In the lines and coarse styles drawn_ holds the value last printed,
 * so that small steps print nothing. The last state is drawn by close(), or by the destructor when
 * close() was not reached.
 */
#include "engine/meter.h"

#include <cstdio>
#include <utility>

#include "base/board_rows.h"
#include "base/console.h"
#include "base/output.h"

namespace qv20 {
namespace {

constexpr int BAR_WIDTH = 10;
// Used when standard error is not a console, so the output does not depend on where it goes.
constexpr int FIXED_WIDTH = 80;

// A coarse line at each quarter.
constexpr unsigned COARSE_STEP = 25;

int console_width() {
    const int width = stderr_console_width();
    return width > 0 ? width : FIXED_WIDTH;
}

// The console is asked for cursor movement only when neither a label nor the wish for whole lines
// has settled the style.
MeterStyle style_for(const std::string& label, bool lines) {
    if (!label.empty()) {
        return !lines && out::rows_open() ? MeterStyle::rows : MeterStyle::coarse;
    }
    if (lines) {
        return MeterStyle::coarse;
    }
    return enable_console_sequences() ? MeterStyle::redraw : MeterStyle::lines;
}

}  // namespace

ProgressMeter::ProgressMeter(int line_offset) : ProgressMeter(line_offset, std::string(), false) {}

ProgressMeter::ProgressMeter(int line_offset, const std::string& label, bool lines)
    : ProgressMeter(line_offset, style_for(label, lines), label) {}

ProgressMeter::ProgressMeter(int line_offset, MeterStyle style, std::string label)
    : offset_(line_offset), label_(std::move(label)), style_(style), width_(console_width()) {
    switch (style_) {
        case MeterStyle::lines:
            draw_line();
            break;
        case MeterStyle::redraw:
            draw(false);
            break;
        case MeterStyle::rows:
            draw_row();
            break;
        case MeterStyle::coarse:
            // The first line comes at the first quarter.
            break;
    }
}

// The value must not exceed 100, or the count of blanks after the bar would be negative. For 57,
// filled is 57 * 10 / 100 = 5, which gives " 57%|#####     |".
std::string ProgressMeter::line(unsigned value, int width) {
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3u", value);
    const int filled = static_cast<int>(value) * BAR_WIDTH / 100;
    std::string text = std::string("\r") + percent + "%|" + std::string(filled, '#') +
                       std::string(BAR_WIDTH - filled, ' ') + "|";
    // One column short of the width, so that the console never wraps the line.
    const int used = static_cast<int>(text.size()) - 1;
    // The carriage return takes no column, so used is 16; a width of 80 adds 63 blanks. A width of
    // 0 adds none, which the row and coarse styles rely on.
    if (width - 1 > used) {
        text.append(width - 1 - used, ' ');
    }
    return text;
}

void ProgressMeter::draw(bool end_line) {
    if (offset_ > 0) {
        out::write_err(std::string(offset_, '\n'));
    }
    out::write_err(line(value_, width_));
    if (end_line) {
        out::write_err("\n");
    } else if (offset_ > 0) {
        std::string up;
        for (int i = 0; i < offset_; ++i) {
            up += "\x1b[A";
        }
        out::write_err(up);
    }
}

void ProgressMeter::draw_line() {
    drawn_ = value_;
    out::write_err(line(value_, width_));
    out::write_err("\n");
}

// The percentage and bar without the carriage return and filler, after the label if any.
void ProgressMeter::draw_row() {
    out::show_row(label_, label_ + line(value_, 0).substr(1));
}

void ProgressMeter::draw_coarse() {
    drawn_ = value_;
    const std::string text = line(value_, 0).substr(1);
    out::write_err(label_ + text + "\n");
}

void ProgressMeter::show(unsigned value) {
    // Dropping values above 100 keeps line() within its range.
    if (value > 100 || value == value_) {
        return;
    }
    value_ = value;
    switch (style_) {
        case MeterStyle::redraw:
            draw(false);
            break;
        case MeterStyle::lines:
            // Tenths are compared, not values: 9 to 10 prints, 10 to 19 does not, and a jump from
            // 12 to 57 prints a single line.
            if (value_ / 10 != drawn_ / 10) {
                draw_line();
            }
            break;
        case MeterStyle::rows:
            draw_row();
            break;
        case MeterStyle::coarse:
            if (value_ / COARSE_STEP != drawn_ / COARSE_STEP) {
                draw_coarse();
            }
            break;
    }
}

void ProgressMeter::finish() {
    switch (style_) {
        case MeterStyle::redraw:
            draw(true);
            break;
        case MeterStyle::lines:
            if (value_ != drawn_) {
                draw_line();
            }
            break;
        case MeterStyle::rows:
            draw_row();
            break;
        case MeterStyle::coarse:
            // Prints the last value only if show() left it out: 57 after a line at 50 is printed,
            // 100 is not printed twice, and a meter still at 0 prints nothing.
            if (value_ != drawn_) {
                draw_coarse();
            }
            break;
    }
}

ProgressMeter::~ProgressMeter() {
    if (closed_) {
        return;
    }
    // An exception that leaves a destructor ends the program, so whatever finish() throws stops
    // here.
    try {
        finish();
    } catch (...) {
        // Out of memory on the way out of another error: that error matters more.
    }
}

void ProgressMeter::close() {
    // Set before finish(), so that if drawing throws, the destructor does not try the final line
    // again.
    closed_ = true;
    finish();
}

}  // namespace qv20
