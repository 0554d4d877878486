#pragma once

// Shows a result map picture; the cell under the mouse says its row, column and byte.

#include <QWidget>

#include "gui/result_map.h"

namespace qv20gui {

class MapView : public QWidget {
    Q_OBJECT
  public:
    explicit MapView(QWidget* parent = nullptr);

    void setMap(ResultMap map);
    const ResultMap& map() const { return map_; }
    // The text for a point of the widget; empty off the cells.
    QString textAt(QPoint point) const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    ResultMap map_;
};

}  // namespace qv20gui
