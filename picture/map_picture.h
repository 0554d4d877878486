#pragma once

// A picture of pass/fail maps: blocks of cells, each cell shaded from red (0) to green (1) by
// a fraction, with an optional label; each block with a heading ("CLK 0"), row and column
// numbers on its axes and a count under it ("41 / 64"). It holds no window state, so it draws
// on a widget and on a QImage alike, on any platform Qt paints on, offscreen included.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

namespace qv20gui {

struct MapBlock {
    QString heading;
    int rows = 0;
    int columns = 0;
    // Row by row, rows * columns of them, each 0..1.
    std::vector<double> fractions;
    // Empty, or one per cell (empty texts allowed), drawn in the cell.
    std::vector<QString> labels;
    // Under the block; empty for none.
    QString count;
    // Empty, or one per cell: the cell's fill and its label's colour, in place of the shade.
    std::vector<QRgb> fills;
    std::vector<QRgb> inks;
    // A cell to frame (a yield map's best window), if any: row * columns + column.
    std::optional<int> framed;
};

struct MapCell {
    int block = 0;
    int row = 0;
    int column = 0;
};

class MapPicture {
  public:
    // `blocks_per_row` blocks side by side, then the next row of blocks; `cell` pixels a side.
    explicit MapPicture(std::vector<MapBlock> blocks = {}, int blocks_per_row = 1, int cell = 14);

    QSize size() const;
    // Draws the whole picture with its top left corner at the painter's origin.
    void paint(QPainter& painter) const;
    QImage image() const;

    // The cell at a point of the picture, if any.
    std::optional<MapCell> cellAt(QPoint point) const;
    QRect cellRect(const MapCell& cell) const;

    const std::vector<MapBlock>& blocks() const { return blocks_; }
    bool isEmpty() const { return blocks_.empty(); }

    // Red for 0, green for 1, through yellow between.
    static QColor shade(double fraction);
    // The cell size at which every one of `labels` fits in its cell, at least `least`.
    static int cellToFit(const std::vector<QString>& labels, int least);

  private:
    QPoint blockOrigin(int block) const;
    QSize blockSize() const;
    void paintBlock(QPainter& painter, int block) const;
    static void paintFrame(QPainter& painter, const QRect& cell);

    std::vector<MapBlock> blocks_;
    int perRow_;
    int cell_;
    int maxRows_ = 0;
    int maxColumns_ = 0;
};

}  // namespace qv20gui
