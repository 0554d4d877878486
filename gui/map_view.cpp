#include "gui/map_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace qv20gui {

MapView::MapView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

void MapView::setMap(ResultMap map) {
    map_ = std::move(map);
    setMinimumSize(map_.picture().size());
    updateGeometry();
    update();
}

QSize MapView::sizeHint() const {
    return map_.picture().size();
}

QString MapView::textAt(QPoint point) const {
    const auto cell = map_.picture().cellAt(point);
    return cell ? map_.describe(*cell) : QString();
}

void MapView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    map_.picture().paint(painter);
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
    const QString text = textAt(event->pos());
    setToolTip(text);
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPos(), text, this);
    }
}

}  // namespace qv20gui
