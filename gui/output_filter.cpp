/*
 * Rewrites console output, piece by piece, for a text pane. Two things are remembered between
 * pieces: the caller's bar_num, the highest percentage let through so far, and open_, whether the
 * last non-empty piece left a meter line unfinished. Both are right only if the pieces come in the
 * order they were written.
 */
#include "gui/output_filter.h"

#include <climits>

namespace qv20gui {
namespace {

const QString CURSOR_UP = QStringLiteral("\x1b[A");

// Removing the line ends can join an ESC and a "[A" that were apart, so test again.
void strip_cursor_up(QString& piece) {
    // Only a piece with a cursor movement loses its line ends. In ESC "[A" ESC, line feed, "[A",
    // the first round removes the leading sequence and the line feed, which forms a second one for
    // the next round. Each round shortens the piece, so the loop ends.
    while (piece.contains(CURSOR_UP)) {
        piece.remove(CURSOR_UP);
        piece.remove(QLatin1Char('\r'));
        piece.remove(QLatin1Char('\n'));
    }
}

bool is_ascii_digit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Saturates instead of overflowing: a huge number still means "further than anything shown".
int saturating_decimal(const QString& digits, bool negative) {
    long long value = 0;
    for (QChar c : digits) {
        value = value * 10 + (c.unicode() - '0');
        // Tested after each digit, so the value is at most INT_MAX before it is multiplied, and
        // long long cannot overflow.
        if (value > INT_MAX) {
            return negative ? INT_MIN : INT_MAX;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

void apply_watermark(QString& piece, int& bar_num) {
    const int percent = piece.indexOf(QLatin1Char('%'));
    if (percent < 0) {
        return;
    }
    const int number = leading_percentage(piece.left(percent));
    // With bar_num at 40, a redraw of 35% is emptied, while 40% or 41% is kept. A percent sign
    // after other words counts as 0, so that text is dropped too once bar_num is above 0.
    if (bar_num <= number) {
        bar_num = number;
    } else {
        piece.clear();
    }
    // The end of one meter lets the next start again from 0.
    if (number == 100) {
        bar_num = 0;
    }
}

// The meter pads each redraw with blanks to the console's width; the pane has no such width.
void strip_trailing_blanks(QString& piece) {
    int end = piece.size();
    while (end > 0 && piece.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    piece.truncate(end);
}

}  // namespace

QString plain_line_breaks(QString piece) {
    // Pairs go first; otherwise each would become two line feeds.
    piece.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    piece.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return piece;
}

int leading_percentage(const QString& before_percent) {
    QString text = before_percent.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    if (text.isEmpty()) {
        return 0;
    }
    for (QChar c : text) {
        if (!is_ascii_digit(c)) {
            return 0;
        }
    }
    return saturating_decimal(text, negative);
}

QString filter_piece(QString piece, int& bar_num) {
    strip_cursor_up(piece);
    apply_watermark(piece, bar_num);
    // A percent sign is still here only if the watermark kept the piece.
    if (piece.contains(QLatin1Char('%'))) {
        strip_trailing_blanks(piece);
    }
    if (piece.startsWith(QLatin1String("Successfully")) ||
        piece.startsWith(QLatin1String("Failed"))) {
        piece.prepend(QLatin1Char('\n'));
    }
    return piece;
}

QString MeterLineEnd::next(QString piece) {
    if (piece.isEmpty()) {
        return piece;
    }
    const bool meter = piece.contains(QLatin1Char('%'));
    // After an open " 40%", the piece "Error" becomes a line feed and "Error"; a further redraw
    // gets none.
    if (open_ && !meter && !piece.startsWith(QLatin1Char('\n'))) {
        piece.prepend(QLatin1Char('\n'));
    }
    open_ = meter && !piece.endsWith(QLatin1Char('\n'));
    return piece;
}

}  // namespace qv20gui
