/*
 * Turns a list of blocks into a grid picture and maps points on it back to cells. The constructor
 * fixes the cell size and the largest row and column counts, and blockSize, blockOrigin and
 * cellRect derive the positions from those. Painting and hit testing both go through cellRect, so
 * a point that looks inside a cell is found in that cell. The picture does not change once built,
 * and paint can be called on any painter while image wraps it for a bitmap.
 */
#include "picture/map_picture.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace qv20gui {
namespace {

// Pixels. MARGIN surrounds the whole grid and GAP parts neighbouring blocks. Within a block
// HEADING and TOP_AXIS lie above the cells, LEFT_AXIS beside them and COUNT below.
constexpr int MARGIN = 8;
constexpr int GAP = 14;
constexpr int HEADING = 16;
constexpr int TOP_AXIS = 12;
constexpr int LEFT_AXIS = 18;
constexpr int COUNT = 16;
constexpr int TEXT_PIXELS = 10;

QFont small_font(int pixels, bool bold = false) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

// At least one block per row keeps the divisions by perRow_ valid. The largest counts give blocks
// of different shapes the same space, so the grid stays aligned.
MapPicture::MapPicture(std::vector<MapBlock> blocks, int blocks_per_row, int cell)
    : blocks_(std::move(blocks)), perRow_(std::max(1, blocks_per_row)), cell_(std::max(4, cell)) {
    for (const MapBlock& block : blocks_) {
        maxRows_ = std::max(maxRows_, block.rows);
        maxColumns_ = std::max(maxColumns_, block.columns);
    }
}

QColor MapPicture::shade(double fraction) {
    const double f = std::clamp(fraction, 0.0, 1.0);
    // The hue runs from 0 to 120 degrees, so 0.5 gives 60, yellow.
    return QColor::fromHsv(static_cast<int>(120 * f), 190, 210);
}

int MapPicture::cellToFit(const std::vector<QString>& labels, int least) {
    // Must be the font paintBlock draws labels with. A label 25 pixels wide needs a cell of 29.
    const QFontMetrics metrics(small_font(TEXT_PIXELS));
    int cell = least;
    for (const QString& label : labels) {
        // A blank pixel either side of the label, inside the cell's white frame.
        cell = std::max(cell, metrics.horizontalAdvance(label) + 4);
    }
    return cell;
}

QSize MapPicture::blockSize() const {
    return {LEFT_AXIS + maxColumns_ * cell_, HEADING + TOP_AXIS + maxRows_ * cell_ + COUNT};
}

QSize MapPicture::size() const {
    if (blocks_.empty()) {
        return {0, 0};
    }
    const int count = static_cast<int>(blocks_.size());
    const int across = std::min(perRow_, count);
    // Rounds up so that a part-filled last row counts: 5 blocks at 2 per row give (5 + 1) / 2 = 3.
    const int down = (count + perRow_ - 1) / perRow_;
    const QSize block = blockSize();
    return {2 * MARGIN + across * block.width() + (across - 1) * GAP,
            2 * MARGIN + down * block.height() + (down - 1) * GAP};
}

QPoint MapPicture::blockOrigin(int block) const {
    const QSize size = blockSize();
    // Blocks fill a row from the left: with 2 per row, block 3 lands in column 1 of row 1.
    return {MARGIN + (block % perRow_) * (size.width() + GAP),
            MARGIN + (block / perRow_) * (size.height() + GAP)};
}

QRect MapPicture::cellRect(const MapCell& cell) const {
    const QPoint origin = blockOrigin(cell.block);
    return {origin.x() + LEFT_AXIS + cell.column * cell_,
            origin.y() + HEADING + TOP_AXIS + cell.row * cell_, cell_, cell_};
}

std::optional<MapCell> MapPicture::cellAt(QPoint point) const {
    for (int b = 0; b < static_cast<int>(blocks_.size()); ++b) {
        const MapBlock& block = blocks_[b];
        // The grid uses this block's own rows and columns, not the largest, so axes, gaps and the
        // blank space beside a smaller block give no cell. The division is reached only for points
        // inside, which keeps row and column in range.
        const QRect first = cellRect({b, 0, 0});
        const QRect grid(first.topLeft(), QSize(block.columns * cell_, block.rows * cell_));
        if (grid.contains(point)) {
            return MapCell{b, (point.y() - grid.top()) / cell_, (point.x() - grid.left()) / cell_};
        }
    }
    return std::nullopt;
}

void MapPicture::paintBlock(QPainter& painter, int b) const {
    const MapBlock& block = blocks_[b];
    const QPoint origin = blockOrigin(b);
    // The same offsets as in cellRect; if they differed, the axis numbers would drift away from
    // the cells.
    const int gridLeft = origin.x() + LEFT_AXIS;
    const int gridTop = origin.y() + HEADING + TOP_AXIS;
    painter.setPen(Qt::black);
    painter.setFont(small_font(TEXT_PIXELS + 2, true));
    painter.drawText(QRect(gridLeft, origin.y(), block.columns * cell_, HEADING), Qt::AlignCenter,
                     block.heading);
    painter.setFont(small_font(TEXT_PIXELS));
    for (int column = 0; column < block.columns; ++column) {
        painter.drawText(QRect(gridLeft + column * cell_, gridTop - TOP_AXIS, cell_, TOP_AXIS),
                         Qt::AlignCenter, QString::number(column));
    }
    for (int row = 0; row < block.rows; ++row) {
        painter.drawText(QRect(origin.x(), gridTop + row * cell_, LEFT_AXIS - 3, cell_),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(row));
    }
    for (int row = 0; row < block.rows; ++row) {
        for (int column = 0; column < block.columns; ++column) {
            const std::size_t index = static_cast<std::size_t>(row) * block.columns + column;
            const QRect rect = cellRect({b, row, column});
            // The vectors may be shorter than the grid: a missing fraction counts as 0, and a
            // missing fill falls back to the shade.
            const double fraction = index < block.fractions.size() ? block.fractions[index] : 0;
            painter.fillRect(
                rect, index < block.fills.size() ? QColor(block.fills[index]) : shade(fraction));
            painter.setPen(QColor(255, 255, 255));
            // A one-pixel outline covers one pixel more than the rectangle's size, so the
            // rectangle shrinks by one to stay inside the cell.
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            if (index < block.labels.size() && !block.labels[index].isEmpty()) {
                painter.setPen(index < block.inks.size() ? QColor(block.inks[index])
                                                         : QColor(Qt::black));
                painter.drawText(rect, Qt::AlignCenter, block.labels[index]);
            }
        }
    }
    // Drawn after the cells so that no fill covers it. With 16 columns, index 35 is row 2, column
    // 3. An index past the last cell draws no frame.
    if (block.framed && *block.framed < block.rows * block.columns) {
        paintFrame(painter,
                   cellRect({b, *block.framed / block.columns, *block.framed % block.columns}));
    }
    // The loop leaves the pen white or in a label's ink.
    painter.setPen(Qt::black);
    painter.drawText(QRect(gridLeft, gridTop + block.rows * cell_, block.columns * cell_, COUNT),
                     Qt::AlignCenter, block.count);
}

// Black with a white line inside: it shows on every fill and over the cells' white frames.
void MapPicture::paintFrame(QPainter& painter, const QRect& cell) {
    // In a cell of 14 pixels the black line covers pixels 0 to 2 and 11 to 13, and the white one
    // pixels 3 and 10, so neither spills into a neighbour.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawRect(cell.adjusted(1, 1, -2, -2));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(cell.adjusted(3, 3, -4, -4));
    painter.restore();
}

void MapPicture::paint(QPainter& painter) const {
    painter.save();
    for (int b = 0; b < static_cast<int>(blocks_.size()); ++b) {
        paintBlock(painter, b);
    }
    painter.restore();
}

QImage MapPicture::image() const {
    // A QImage of no size is null and cannot be painted on, so an empty picture becomes one white
    // pixel. New image memory is uninitialised, hence the fill.
    QImage picture(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    paint(painter);
    return picture;
}

}  // namespace qv20gui
