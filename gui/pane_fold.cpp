/*
 * Joins the pane's last line to the new text, splits the whole at line feeds and rebuilds it
 * without superseded meter redraws and complete label-only lines. The result tells whether the
 * pane's last line still stands, and `text` is rewritten to suit either case.
 */
#include "gui/pane_fold.h"

#include <QRegularExpression>
#include <QStringList>

namespace qv20gui {
namespace {

// "[1-2]  40%|####      |" or " 40%|####      |": the label, then a meter redraw.
const QRegularExpression& meter_line() {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\[[^\\]]*\\] )?\\s*\\d{1,3}%\\|[# ]*\\|$"));
    return pattern;
}

const QRegularExpression& label_only() {
    static const QRegularExpression pattern(QStringLiteral("^\\[[^\\]]*\\]\\s*$"));
    return pattern;
}

// The meter's board, "" without a label; null for a line that is no meter redraw.
QString meter_board(const QString& line) {
    const QRegularExpressionMatch match = meter_line().match(line);
    // The added bar keeps an unlabelled meter ("|") apart from a line that is no meter (null).
    return match.hasMatch() ? match.captured(1) + QLatin1Char('|') : QString();
}

}  // namespace

bool fold_pane_text(const QString& last_line, QString& text) {
    QStringList lines = (last_line + text).split(QLatin1Char('\n'));
    const QString first = lines.first();
    QStringList kept;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // The last line has no line feed yet, so a label there may still get its meter.
        const bool complete = i + 1 < lines.size();
        if (complete && i > 0 && label_only().match(line).hasMatch()) {
            continue;
        }
        const QString board = meter_board(line);
        if (!board.isEmpty() && !kept.isEmpty() && meter_board(kept.last()) == board) {
            kept.removeLast();
        }
        kept << line;
    }
    const QString joined = kept.join(QLatin1Char('\n'));
    // With " 40%|####      |" in the pane and a line feed and " 50%|#####     |" arriving, only
    // the second is kept: the first line differs, so it replaces the pane's.
    if (!kept.isEmpty() && kept.first() == first && joined.startsWith(last_line)) {
        text = joined.mid(last_line.size());
        return false;
    }
    text = joined;
    return true;
}

}  // namespace qv20gui
