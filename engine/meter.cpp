#include "engine/meter.h"

#include <cstdio>

#include "base/console.h"
#include "base/output.h"

namespace qv20 {
namespace {

constexpr int BAR_WIDTH = 10;
// Used when standard error is not a console, so the output does not depend on where it goes.
constexpr int FIXED_WIDTH = 80;

int console_width() {
    const int width = stderr_console_width();
    return width > 0 ? width : FIXED_WIDTH;
}

}  // namespace

ProgressMeter::ProgressMeter(int line_offset)
    : ProgressMeter(line_offset,
                    enable_console_sequences() ? MeterStyle::redraw : MeterStyle::lines) {}

ProgressMeter::ProgressMeter(int line_offset, MeterStyle style)
    : offset_(line_offset), style_(style), width_(console_width()) {
    if (style_ == MeterStyle::lines) {
        draw_line();
    } else {
        draw(false);
    }
}

std::string ProgressMeter::line(unsigned value, int width) {
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3u", value);
    const int filled = static_cast<int>(value) * BAR_WIDTH / 100;
    std::string text = std::string("\r") + percent + "%|" + std::string(filled, '#') +
                       std::string(BAR_WIDTH - filled, ' ') + "|";
    // One column short of the width, so that the console never wraps the line.
    const int used = static_cast<int>(text.size()) - 1;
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

void ProgressMeter::show(unsigned value) {
    if (value > 100 || value == value_) {
        return;
    }
    value_ = value;
    if (style_ == MeterStyle::redraw) {
        draw(false);
    } else if (value_ / 10 != drawn_ / 10) {
        draw_line();
    }
}

void ProgressMeter::finish() {
    if (style_ == MeterStyle::redraw) {
        draw(true);
    } else if (value_ != drawn_) {
        draw_line();
    }
}

ProgressMeter::~ProgressMeter() {
    if (closed_) {
        return;
    }
    try {
        finish();
    } catch (...) {
        // Out of memory on the way out of another error: that error matters more.
    }
}

void ProgressMeter::close() {
    closed_ = true;
    finish();
}

}  // namespace qv20
