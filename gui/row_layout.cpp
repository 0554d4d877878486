/*
 * Turns a row's blanks into fixed gaps and leaves one stretch at its end for the spare width.
 */
#include "gui/row_layout.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QSpacerItem>
#include <QWidget>

namespace qv20gui {

void keep_row_together(QBoxLayout& row) {
    const QWidget* owner = row.parentWidget();
    const int gap = owner != nullptr ? 2 * owner->fontMetrics().averageCharWidth() : 16;
    QSpacerItem* last = nullptr;
    for (int i = 0; i < row.count(); ++i) {
        if (QSpacerItem* blank = row.itemAt(i)->spacerItem()) {
            blank->changeSize(gap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            last = blank;
        }
    }
    // A blank followed by a widget stays fixed, and the stretch goes after that widget.
    if (last != nullptr && row.itemAt(row.count() - 1)->spacerItem() == last) {
        last->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    } else {
        row.addStretch(1);
    }
    // The layout ignores resized spacers until it is invalidated.
    row.invalidate();
}

}  // namespace qv20gui
