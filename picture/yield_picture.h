#pragma once

// The yield maps of many boards as one picture: per operation and settings a title line (as
// wendrel-yield prints it) over the map picture, the maps in a grid as near to square as they
// go. Each cell is shaded from vermilion (no board passed it) towards yellow, blue where every
// board did (yield/yield_palette.h), and shows its count ("2/3", or "all"); each block's best
// window is framed; the boards with no passed run are named under the title. SDH has a block
// per clock setting ("CLK 0".."CLK 7"), SPI one block of 12 rows. A map of settings that only
// failed has its title and no cells.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "picture/map_picture.h"
#include "yield/yield_map.h"

class QPainter;

namespace qv20gui {

struct YieldCell {
    int map = 0;  // which of the maps, in their order
    MapCell cell;
};

class YieldPicture {
  public:
    YieldPicture() = default;
    explicit YieldPicture(std::vector<qv20::yield::YieldMap> maps);

    bool isEmpty() const { return sections_.empty(); }
    QSize size() const { return size_; }
    void paint(QPainter& painter) const;
    QImage image() const;

    std::optional<YieldCell> cellAt(QPoint point) const;
    QRect cellRect(const YieldCell& cell) const;
    // What the cell under the mouse says: "SDH 200 0x1 0x2, CLK 2, row 3, column 5: 2 of 3
    // boards passed".
    QString describe(const YieldCell& cell) const;

    const std::vector<qv20::yield::YieldMap>& maps() const { return maps_; }
    const MapPicture& picture(int map) const { return sections_.at(map).picture; }
    QString title(int map) const { return sections_.at(map).title; }
    // The lines under a map's title, drawn just under titleRect.
    QStringList notes(int map) const { return sections_.at(map).notes; }
    // Where a map's title line is drawn.
    QRect titleRect(int map) const;

  private:
    struct Section {
        QString title;
        QStringList notes;  // under the title: boards with no passed run, and the like
        MapPicture picture;
        QPoint origin;  // top left corner of the section, over its title line
        int width = 0;
    };
    QPoint pictureOrigin(int map) const;

    std::vector<qv20::yield::YieldMap> maps_;
    std::vector<Section> sections_;
    QSize size_;
};

}  // namespace qv20gui
