/*
 * Turns a board's map bytes into blocks of pass or fail cells for the picture, and a cell back
 * into its byte index and its text. The constructor and byteIndex rely on the same byte order,
 * block by block and row by row, so they must change together. A map shorter than its layout is
 * accepted, and the cells it does not reach show as failed.
 */
#include "gui/result_map.h"

#include "base/map_shape.h"
#include "engine/constants.h"

namespace qv20gui {
namespace {

using qv20::MAP_COLUMNS;
using qv20::SDH_MAP_CLOCKS;
using qv20::SDH_MAP_ROWS;
using qv20::SPI_MAP_ROWS;

bool passed(const QByteArray& bytes, int index) {
    return index < bytes.size() && static_cast<unsigned char>(bytes[index]) == qv20::MAP_CELL_PASS;
}

MapBlock block_of(const QByteArray& bytes, int first, int rows, const QString& heading) {
    MapBlock block;
    block.heading = heading;
    block.rows = rows;
    block.columns = MAP_COLUMNS;
    int count = 0;
    for (int i = 0; i < rows * MAP_COLUMNS; ++i) {
        const bool pass = passed(bytes, first + i);
        count += pass ? 1 : 0;
        block.fractions.push_back(pass ? 1.0 : 0.0);
    }
    block.count = QStringLiteral("%1 / %2").arg(count).arg(rows * MAP_COLUMNS);
    return block;
}

}  // namespace

ResultMap::ResultMap(int media, QByteArray bytes, int sdh_blocks_per_row)
    : media_(media), bytes_(std::move(bytes)) {
    std::vector<MapBlock> blocks;
    if (media_ == qv20::DEV_SDH) {
        for (int clock = 0; clock < SDH_MAP_CLOCKS; ++clock) {
            // Reads bytes_, since the parameter was already moved from. Clock 2 starts at byte 2 *
            // 8 * 8 = 128.
            blocks.push_back(block_of(bytes_, clock * SDH_MAP_ROWS * MAP_COLUMNS, SDH_MAP_ROWS,
                                      QString::fromStdString(qv20::clock_heading(clock))));
        }
        picture_ = MapPicture(std::move(blocks), sdh_blocks_per_row);
    } else {
        blocks.push_back(block_of(bytes_, 0, SPI_MAP_ROWS, QStringLiteral("SPI")));
        picture_ = MapPicture(std::move(blocks), 1);
    }
}

int ResultMap::byteIndex(const MapCell& cell) const {
    const MapBlock& block = picture_.blocks().at(static_cast<std::size_t>(cell.block));
    // Works because the blocks of one picture are equal in size: block 2, row 3, column 5 is 128 +
    // 24 + 5 = 157.
    return cell.block * block.rows * block.columns + cell.row * block.columns + cell.column;
}

QString ResultMap::describe(const MapCell& cell) const {
    const int index = byteIndex(cell);
    // A cell past the end of the bytes gets -1, which no real byte can be, and so reads as "fail".
    // The cast keeps bytes from 128 up from turning negative where char is signed.
    const int value = index < bytes_.size() ? static_cast<unsigned char>(bytes_[index]) : -1;
    QString where = QStringLiteral("row %1, column %2").arg(cell.row).arg(cell.column);
    if (media_ == qv20::DEV_SDH) {
        where =
            QString::fromStdString(qv20::clock_heading(cell.block)) + QStringLiteral(", ") + where;
    }
    return QStringLiteral("%1: byte %2 = %3, %4")
        .arg(where)
        .arg(index)
        .arg(value)
        .arg(value == 1 ? QStringLiteral("pass") : QStringLiteral("fail"));
}

}  // namespace qv20gui
