#include "picture/yield_picture.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "base/map_shape.h"
#include "yield/best_window.h"
#include "yield/picture_layout.h"
#include "yield/yield_palette.h"
#include "yield/yield_text.h"

namespace qv20gui {
namespace {

using qv20::yield::YieldMap;

constexpr int MARGIN = 8;
constexpr int TITLE = 20;
constexpr int TITLE_PIXELS = 13;
// A cell holds "all" or "7/8" at least; wider counts widen every cell of the picture alike.
constexpr int LEAST_CELL = 26;

// The height of one note line, which the constructor, pictureOrigin and paint have to count alike.
constexpr int NOTE = 15;
constexpr int NOTE_PIXELS = 11;

QFont note_font() {
    QFont font;
    font.setPixelSize(NOTE_PIXELS);
    return font;
}

// The lines under the heading that name the boards with no passed run and the like.
QStringList notes_of(const YieldMap& map) {
    // Splitting leaves an empty piece after a closing newline. Each entry kept costs NOTE pixels
    // of height, so empty ones are dropped.
    QStringList notes = QString::fromStdString(qv20::yield::yield_board_notes(map)).split('\n');
    notes.removeAll(QString());
    return notes;
}

QFont title_font() {
    QFont font;
    font.setPixelSize(TITLE_PIXELS);
    font.setBold(true);
    return font;
}

QString text_of(const std::string& text) {
    return QString::fromStdString(text);
}

// Builds block b of the map for MapPicture. Cells are appended row by row, the order in which
// paintBlock indexes them.
MapBlock block_of(const YieldMap& map, int b, const QString& heading) {
    MapBlock block;
    block.heading = heading;
    block.rows = map.shape.rows;
    block.columns = map.shape.columns;
    int every = 0;
    for (int row = 0; row < map.shape.rows; ++row) {
        for (int column = 0; column < map.shape.columns; ++column) {
            const std::size_t cell = map.shape.index(b, row, column);
            // The cast comes before the division, as 2 / 3 in integers would be 0. The fills below
            // cover the whole block, so paintBlock takes its colours from them and not from these
            // fractions.
            block.fractions.push_back(static_cast<double>(map.passed[cell]) / map.boards);
            block.fills.push_back(qv20::yield::yield_fill(map.passed[cell], map.boards));
            block.inks.push_back(qv20::yield::yield_ink(map.passed[cell], map.boards));
            block.labels.push_back(text_of(qv20::yield::yield_cell_text(map, cell)));
            every += map.every_board(cell) ? 1 : 0;
        }
    }
    block.count =
        QStringLiteral("%1 / %2 on every board").arg(every).arg(block.rows * block.columns);
    if (const auto best = qv20::yield::best_in_block(map, b)) {
        // Flattened the way paintBlock splits it again: row 3, column 5 of 16 columns is 3 * 16 +
        // 5 = 53. Without a best window the block has neither frame nor margin text.
        block.framed = best->row * block.columns + best->column;
        block.count += QStringLiteral(", margin %1").arg(best->margin);
    }
    return block;
}

// SDH as the window shows a board's map, two clock settings side by side; SPI one block.
MapPicture picture_of(const YieldMap& map) {
    if (map.passed_runs <= 0) {
        return MapPicture();
    }
    std::vector<MapBlock> blocks;
    std::vector<QString> labels;
    const bool clocks = map.shape.blocks > 1;
    for (int b = 0; b < map.shape.blocks; ++b) {
        blocks.push_back(
            block_of(map, b, clocks ? text_of(qv20::clock_heading(b)) : text_of(map.operation)));
        labels.insert(labels.end(), blocks.back().labels.begin(), blocks.back().labels.end());
    }
    return MapPicture(std::move(blocks), clocks ? 2 : 1, MapPicture::cellToFit(labels, LEAST_CELL));
}

}  // namespace

// The loop reads maps_, since the parameter has been moved from. Sections get their origins last,
// because the layout needs the size of each one first.
YieldPicture::YieldPicture(std::vector<YieldMap> maps) : maps_(std::move(maps)) {
    // Measured as an image draws the text: a screen's resolution may differ from an image's.
    const QImage probe(1, 1, QImage::Format_ARGB32);
    const QFontMetrics metrics(title_font(), &probe);
    const QFontMetrics note_metrics(note_font(), &probe);
    std::vector<qv20::yield::Extent> extents;
    for (const YieldMap& map : maps_) {
        Section section{
            text_of(qv20::yield::yield_heading(map)), notes_of(map), picture_of(map), {}, 0};
        // Wide enough for the picture, the title and the longest note: a title of 300 pixels needs
        // 316 with both margins.
        section.width = std::max(section.picture.size().width(),
                                 2 * MARGIN + metrics.horizontalAdvance(section.title));
        for (const QString& note : section.notes) {
            section.width =
                std::max(section.width, 2 * MARGIN + note_metrics.horizontalAdvance(note));
        }
        // With two notes and a picture 400 high this is 8 + 20 + 30 + 400 = 458. pictureOrigin
        // repeats the part above the picture, and the two must agree or sections would overlap.
        extents.push_back({section.width, MARGIN + TITLE + NOTE * int(section.notes.size()) +
                                              section.picture.size().height()});
        sections_.push_back(std::move(section));
    }
    const qv20::yield::GridLayout layout = qv20::yield::grid_layout(extents, 0, 0);
    for (std::size_t m = 0; m < sections_.size(); ++m) {
        // An origin comes as an Extent, whose width and height hold x and y here.
        sections_[m].origin = QPoint(layout.origins[m].width, layout.origins[m].height);
    }
    // Adds a margin at the bottom, which a section without cells lacks. With no maps size_ stays
    // at QSize's default of -1 by -1, which image() raises to 1 by 1.
    if (!sections_.empty()) {
        size_ = QSize(layout.size.width, layout.size.height + MARGIN);
    }
}

QRect YieldPicture::titleRect(int map) const {
    // A map number out of range throws std::out_of_range, here as in the other lookups that use
    // at().
    const Section& section = sections_.at(map);
    return {section.origin.x() + MARGIN, section.origin.y() + MARGIN, section.width - 2 * MARGIN,
            TITLE};
}

QPoint YieldPicture::pictureOrigin(int map) const {
    const Section& section = sections_.at(map);
    return section.origin + QPoint(0, MARGIN + TITLE + NOTE * int(section.notes.size()));
}

void YieldPicture::paint(QPainter& painter) const {
    painter.save();
    for (int m = 0; m < static_cast<int>(sections_.size()); ++m) {
        const Section& section = sections_[m];
        painter.setPen(Qt::black);
        painter.setFont(title_font());
        painter.drawText(titleRect(m), Qt::AlignLeft | Qt::AlignVCenter, section.title);
        painter.setFont(note_font());
        const QRect title = titleRect(m);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. In a section at y 0
        // the title covers 8 to 27, the first note starts at 28 and the second at 43.
        for (int n = 0; n < int(section.notes.size()); ++n) {
            painter.drawText(
                QRect(title.left(), title.bottom() + 1 + n * NOTE, title.width(), NOTE),
                Qt::AlignLeft | Qt::AlignVCenter, section.notes[n]);
        }
        // MapPicture paints from the painter's origin. Without the restore the next section's
        // title would be shifted by this translation.
        painter.save();
        painter.translate(pictureOrigin(m));
        section.picture.paint(painter);
        painter.restore();
    }
    painter.restore();
}

QImage YieldPicture::image() const {
    QImage picture(size_.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    paint(painter);
    return picture;
}

std::optional<YieldCell> YieldPicture::cellAt(QPoint point) const {
    for (int m = 0; m < static_cast<int>(sections_.size()); ++m) {
        const Section& section = sections_[m];
        // The point is moved into the section's own coordinates. MapPicture::cellAt rejects points
        // off its cells, so the search simply goes on to the next section.
        if (const auto cell = section.picture.cellAt(point - pictureOrigin(m))) {
            return YieldCell{m, *cell};
        }
    }
    return std::nullopt;
}

QRect YieldPicture::cellRect(const YieldCell& cell) const {
    // The reverse of cellAt's shift, giving the cell in the whole picture's coordinates.
    return sections_.at(cell.map).picture.cellRect(cell.cell).translated(pictureOrigin(cell.map));
}

QString YieldPicture::describe(const YieldCell& cell) const {
    const YieldMap& map = maps_.at(cell.map);
    QString where = text_of(qv20::yield::settings_text(map.settings));
    // The clock is named under the same condition as in the block headings, when there is more
    // than one block.
    if (map.shape.blocks > 1) {
        where += QStringLiteral(", CLK %1").arg(cell.cell.block);
    }
    where += QStringLiteral(", row %1, column %2").arg(cell.cell.row).arg(cell.cell.column);
    const int passed = map.passed_at(cell.cell.block, cell.cell.row, cell.cell.column);
    const QString boards = map.boards == 1 ? QStringLiteral("board") : QStringLiteral("boards");
    // A full count reads "all 3 boards passed", a lower one "2 of 3 boards passed".
    if (passed == map.boards) {
        return QStringLiteral("%1: all %2 %3 passed").arg(where).arg(map.boards).arg(boards);
    }
    // Each arg() replaces the lowest-numbered marker left, so the calls must follow the order of
    // the numbers.
    return QStringLiteral("%1: %2 of %3 %4 passed")
        .arg(where)
        .arg(passed)
        .arg(map.boards)
        .arg(boards);
}

}  // namespace qv20gui
