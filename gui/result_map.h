#pragma once

// The result map of a passed SDH or SPI run as a picture: one cell per combination the board
// tried, green where its byte is 1, red otherwise. SDH: eight 8 x 8 blocks, one per clock
// setting ("CLK 0".."CLK 7"); SPI: one block of 12 rows of 8.

#include <QByteArray>
#include <QString>

#include "picture/map_picture.h"

namespace qv20gui {

class ResultMap {
  public:
    ResultMap() = default;
    // `media` DEV_SDH or DEV_SPI; `bytes` the map as the board sent it. An SDH map's blocks
    // go `sdh_blocks_per_row` side by side (2: four rows of two; 4: two rows of four).
    ResultMap(int media, QByteArray bytes, int sdh_blocks_per_row = 2);

    bool isEmpty() const { return picture_.isEmpty(); }
    const MapPicture& picture() const { return picture_; }
    // The byte of a cell: SDH clock i, row j, column k is byte i * 64 + j * 8 + k.
    int byteIndex(const MapCell& cell) const;
    // What the cell under the mouse says: "CLK 2, row 3, column 5: byte 157 = 1, pass".
    QString describe(const MapCell& cell) const;

  private:
    int media_ = -1;
    QByteArray bytes_;
    MapPicture picture_;
};

}  // namespace qv20gui
