#pragma once

// Shows a result map picture, or the yield map of a results log; the cell under the mouse says
// what it holds (a board's byte, or how many boards passed it).

#include <QImage>
#include <QWidget>

#include "gui/result_map.h"
#include "picture/yield_picture.h"

namespace qv20gui {

class MapView : public QWidget {
    Q_OBJECT
  public:
    explicit MapView(QWidget* parent = nullptr);

    // Each replaces whatever the view showed.
    void setMap(ResultMap map);
    void setYield(YieldPicture yield);
    const ResultMap& map() const { return map_; }
    const YieldPicture& yield() const { return yield_; }
    bool showsYield() const { return showsYield_; }
    bool isEmpty() const { return showsYield_ ? yield_.isEmpty() : map_.isEmpty(); }
    // What is shown, on white, as Save map writes it.
    QImage image() const;

    // The text for a point of the widget; empty off the cells.
    QString textAt(QPoint point) const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void shown();

    ResultMap map_;
    YieldPicture yield_;
    bool showsYield_ = false;
};

}  // namespace qv20gui
