#include "gui/elided_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace qv20gui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString& text) {
    full_ = text;
    elide();
    updateGeometry();
}

void ElidedLabel::setFixedToolTip(const QString& tip) {
    tip_ = tip;
    elide();
}

// As wide as the whole text would like, but content with none: the layout shrinks it before
// its neighbours.
QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(full_) + 2 * margin() + 4, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    elide();
}

void ElidedLabel::elide() {
    // Not laid out yet, it has no width of its own to cut to.
    const int room = contentsRect().width() - 2 * margin();
    const QString shown =
        isVisible() ? fontMetrics().elidedText(full_, Qt::ElideRight, std::max(room, 0)) : full_;
    setText(shown);
    setToolTip(!tip_.isEmpty() ? tip_ : shown == full_ ? QString() : full_);
}

}  // namespace qv20gui
