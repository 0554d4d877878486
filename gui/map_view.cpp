/*
 * Draws either a result map or a yield map and tells in a tooltip what the cell under the mouse
 * holds. showsYield_ says which of the two counts: size, image, text and painting all follow it.
 * Setting one picture empties the other and ends in shown(), which fits the widget to the new
 * picture.
 */
#include "gui/map_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace qv20gui {

MapView::MapView(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt reports mouse moves only while a button is held down.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

void MapView::setMap(ResultMap map) {
    map_ = std::move(map);
    yield_ = YieldPicture();
    showsYield_ = false;
    shown();
}

void MapView::setYield(YieldPicture yield) {
    yield_ = std::move(yield);
    map_ = ResultMap();
    showsYield_ = true;
    shown();
}

void MapView::shown() {
    setMinimumSize(sizeHint());
    updateGeometry();
    // A new picture of the same size causes no resize, so the repaint has to be asked for.
    update();
}

QSize MapView::sizeHint() const {
    return showsYield_ ? yield_.size() : map_.picture().size();
}

QImage MapView::image() const {
    return showsYield_ ? yield_.image() : map_.picture().image();
}

QString MapView::textAt(QPoint point) const {
    if (showsYield_) {
        const auto cell = yield_.cellAt(point);
        return cell ? yield_.describe(*cell) : QString();
    }
    const auto cell = map_.picture().cellAt(point);
    return cell ? map_.describe(*cell) : QString();
}

void MapView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (showsYield_) {
        yield_.paint(painter);
    } else {
        map_.picture().paint(painter);
    }
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
    const QString text = textAt(event->pos());
    // Stored as well as shown, so Qt's own tooltip after a pause gives the same text; off the
    // cells it is cleared.
    setToolTip(text);
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPos(), text, this);
    }
}

}  // namespace qv20gui
