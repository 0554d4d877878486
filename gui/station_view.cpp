#include "gui/station_view.h"

#include <QCollator>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "base/board_line.h"
#include "engine/constants.h"
#include "gui/elided_label.h"
#include "gui/failure_hint.h"
#include "gui/map_view.h"

namespace qv20gui {
namespace {

// Up to eight boards show without scrolling: a row of eight where the width allows.
constexpr int MOST_COLUMNS = 8;
constexpr int ROWS_IN_VIEW = 2;
// The small map's box, in lines of the tile's font; a tile is as wide as its map at least.
constexpr int THUMBNAIL_LINES = 5;
constexpr int TILE_WIDTH_CHARS = 12;
constexpr int TILE_MARGIN = 6;

QString outcome_text(const BoardEnd& end) {
    return QString::fromStdString(qv20::outcome_text(end.outcome, end.message.toStdString()));
}

// ended() relies on this test when it takes an operation other than SDH for SPI.
bool is_map_run(const BoardEnd& end) {
    return end.outcome == qv20::BoardOutcome::pass && end.verdict &&
           (end.operation == QLatin1String("SDH") || end.operation == QLatin1String("SPI"));
}

// Green for a pass, red for a failure or an error, grey for a board that gave no verdict.
QString tone_colour(qv20::BoardOutcome outcome) {
    switch (qv20::outcome_tone(outcome)) {
        case qv20::out::Tone::good:
            return QStringLiteral("#1a7f37");
        case qv20::out::Tone::bad:
            return QStringLiteral("#cf222e");
        default:
            break;
    }
    return QStringLiteral("#6e7781");
}

// The why after the word ("Receive ACK error"), with the hint its kind calls for.
QString why_text(const BoardEnd& end) {
    const QString text = outcome_text(end);
    const QString word = QString::fromLatin1(qv20::result_word(end.outcome));
    QString why = text.mid(word.size());
    if (why.startsWith(QLatin1String(": "))) {
        why = why.mid(2);
    }
    const QString hint = failure_hint(end.result.failure);
    if (!hint.isEmpty()) {
        why += (why.isEmpty() ? QString() : QStringLiteral(": ")) + hint;
    }
    return why;
}

// The tile's frame in its verdict's colour; the same width while it runs, so that its size
// does not change at the end.
QString frame_style(const QString& tile, const QString& colour) {
    return QStringLiteral("QFrame#%1 { border: 3px solid %2; border-radius: 4px; }")
        .arg(tile, colour);
}

QSize thumbnail_box(const QFontMetrics& metrics) {
    const int height = metrics.lineSpacing() * THUMBNAIL_LINES;
    return {height * 4 / 3, height};
}

}  // namespace

BoardTile::BoardTile(const QString& board, bool maps, QWidget* parent)
    : QFrame(parent),
      board_(board),
      state_(new QStackedWidget(this)),
      progress_(new QProgressBar),
      word_(new QLabel),
      why_(new ElidedLabel(this)),
      map_(new QLabel(this)) {
    setObjectName(QStringLiteral("tile_") + board);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(TILE_MARGIN, TILE_MARGIN, TILE_MARGIN, TILE_MARGIN);
    auto* path = new QLabel(board, this);
    path->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    layout->addWidget(path);
    // Busy until the board's first progress word; the verdict takes its place at the end.
    progress_->setRange(0, 0);
    QFont large = font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    large.setBold(true);
    word_->setFont(large);
    word_->setObjectName(QStringLiteral("label_verdict"));
    state_->addWidget(progress_);
    state_->addWidget(word_);
    state_->setFixedHeight(QFontMetrics(large).lineSpacing() + 4);
    layout->addWidget(state_);
    why_->setObjectName(QStringLiteral("label_why"));
    layout->addWidget(why_);
    // The map's place is kept when there is none, so that every tile has one size.
    map_->setFixedSize(thumbnail_box(fontMetrics()));
    map_->setAlignment(Qt::AlignCenter);
    map_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(map_, 0, Qt::AlignHCenter);
    map_->setVisible(maps);
    setMinimumWidth(std::max(map_->width(), fontMetrics().averageCharWidth() * TILE_WIDTH_CHARS) +
                    layout->contentsMargins().left() + layout->contentsMargins().right());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(frame_style(objectName(), QStringLiteral("#d0d7de")));
}

void BoardTile::progress(int percent) {
    // percent() returns the value as it was told, while the bar gets it clamped: 120 is kept as
    // 120 and shown as 100. The range 0 to 100 ends the busy display set up by the constructor.
    percent_ = percent;
    progress_->setRange(0, 100);
    progress_->setValue(qBound(0, percent, 100));
}

void BoardTile::ended(const BoardEnd& end) {
    end_ = end;
    progress_->setRange(0, 100);
    progress_->setValue(100);
    const QString colour = tone_colour(end.outcome);
    word_->setText(QString::fromLatin1(qv20::result_word(end.outcome)));
    word_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(colour));
    state_->setCurrentWidget(word_);
    why_->setFullText(why_text(end));
    setStyleSheet(frame_style(objectName(), colour));
    const QString why = why_text(end);
    setToolTip(why.isEmpty() ? outcome_text(end) : word_->text() + QStringLiteral(": ") + why);
    hasMap_ = is_map_run(end) && map_->isVisibleTo(this);
    if (hasMap_) {
        MapView view;
        view.setMap(ResultMap(end.operation == QLatin1String("SDH") ? qv20::DEV_SDH : qv20::DEV_SPI,
                              end.map));
        map_->setPixmap(QPixmap::fromImage(
            view.image().scaled(map_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        map_->setToolTip(QStringLiteral("Click for the map of %1").arg(board_));
    }
}

QString BoardTile::verdict() const {
    return hasEnded() ? outcome_text(end_) : QString();
}

QString BoardTile::verdictWord() const {
    return hasEnded() ? word_->text() : QString();
}

void BoardTile::mousePressEvent(QMouseEvent* event) {
    // The whole tile reacts, not just the thumbnail: its labels leave a press unhandled, and Qt
    // then offers it to the parent.
    if (hasMap_ && event->button() == Qt::LeftButton) {
        emit mapClicked(end_);
    }
    QFrame::mousePressEvent(event);
}

// Past eight boards the tiles scroll; the count under them stays in view.
StationView::StationView(QWidget* parent)
    : QWidget(parent),
      grid_(new QGridLayout),
      scroll_(new QScrollArea(this)),
      summary_(new QLabel(this)) {
    setObjectName(QStringLiteral("stationView"));
    summary_->setObjectName(QStringLiteral("label_station_summary"));
    summary_->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    auto* tiles = new QWidget;
    auto* tilesLayout = new QVBoxLayout(tiles);
    tilesLayout->setContentsMargins(0, 0, 0, 0);
    tilesLayout->addLayout(grid_);
    tilesLayout->addStretch(1);
    scroll_->setObjectName(QStringLiteral("scrollArea_tiles"));
    scroll_->setWidget(tiles);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_, 1);
    layout->addWidget(summary_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StationView::start(bool maps) {
    maps_ = maps;
    for (BoardTile* tile : std::as_const(tiles_)) {
        delete tile;
    }
    tiles_.clear();
    columns_ = 0;
    summary_->clear();
    layOut();
}

BoardTile* StationView::tile(const QString& board) {
    BoardTile*& tile = tiles_[board];
    if (tile == nullptr) {
        tile = new BoardTile(board, maps_);
        connect(tile, &BoardTile::mapClicked, this, &StationView::mapClicked);
        columns_ = 0;
        layOut();
    }
    return tile;
}

void StationView::boardStarted(const QString& board) {
    tile(board);
    count();
}

void StationView::boardProgress(const QString& board, int percent) {
    tile(board)->progress(percent);
}

void StationView::boardEnded(const BoardEnd& end) {
    tile(end.board)->ended(end);
    count();
    fitRows();
}

// "1-1.10" after "1-1.9": paths in the order of their numbers.
QList<BoardTile*> StationView::tiles() const {
    // The map sorts its keys by character, which would put "1-1.10" before "1-1.9", hence the
    // second sort.
    QList<BoardTile*> list = tiles_.values();
    QCollator order;
    order.setNumericMode(true);
    std::sort(list.begin(), list.end(), [&order](const BoardTile* a, const BoardTile* b) {
        return order.compare(a->board(), b->board()) < 0;
    });
    return list;
}

int StationView::progress() const {
    if (tiles_.isEmpty()) {
        return -1;
    }
    int sum = 0;
    for (const BoardTile* tile : std::as_const(tiles_)) {
        sum += tile->hasEnded() ? 100 : qBound(0, tile->percent(), 100);
    }
    return sum / tiles_.size();
}

// As many tiles in a row as the width holds, no more than there are boards; rows of equal
// length where the count allows (8 boards in two rows of four rather than 6 and 2).
int StationView::columnsFor(int width) const {
    const int boards = std::max(1, static_cast<int>(tiles_.size()));
    if (tiles_.isEmpty()) {
        return 1;
    }
    const int tileWidth =
        std::max(tiles_.first()->minimumWidth() + std::max(grid_->horizontalSpacing(), 0), 1);
    const int fit = std::clamp(width / tileWidth, 1, MOST_COLUMNS);
    const int rows = (boards + fit - 1) / fit;
    return std::min(fit, (boards + rows - 1) / rows);
}

void StationView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (columnsFor(width()) != columns_) {
        layOut();
    } else {
        evenOut();
    }
}

// The grid hands out the pixels that do not divide evenly one by one; a tile's largest width
// keeps them all the same.
void StationView::evenOut() {
    const int spacing = std::max(grid_->horizontalSpacing(), 0);
    const int each = (width() - spacing * (columns_ - 1)) / std::max(columns_, 1);
    for (BoardTile* tile : std::as_const(tiles_)) {
        tile->setMaximumWidth(std::max(each, tile->minimumWidth()));
    }
}

// The view asks for the height of the rows that up to eight boards take, so that they show
// without scrolling; more rows scroll.
void StationView::layOut() {
    const QList<BoardTile*> list = tiles();
    columns_ = columnsFor(width());
    for (BoardTile* tile : list) {
        grid_->removeWidget(tile);
    }
    for (int i = 0; i < list.size(); ++i) {
        grid_->addWidget(list[i], i / columns_, i % columns_);
    }
    for (int c = 0; c < MOST_COLUMNS; ++c) {
        grid_->setColumnStretch(c, c < columns_ ? 1 : 0);
    }
    fitRows();
    evenOut();
}

// The tiles' height is known once their style sheets have been applied (a tile's frame).
void StationView::fitRows() {
    const QList<BoardTile*> list = tiles();
    const int rows = std::min(
        ROWS_IN_VIEW, (static_cast<int>(list.size()) + columns_ - 1) / std::max(columns_, 1));
    int tileHeight = 0;
    if (!list.isEmpty()) {
        list.first()->ensurePolished();
        tileHeight =
            std::max(list.first()->sizeHint().height(), list.first()->minimumSizeHint().height());
    }
    const int spacing = std::max(grid_->verticalSpacing(), 0);
    const auto height = [&](int count) {
        return count * tileHeight + std::max(count - 1, 0) * spacing;
    };
    // What the grid adds around its rows.
    const int allRows = (static_cast<int>(list.size()) + columns_ - 1) / std::max(columns_, 1);
    const int around = std::max(scroll_->widget()->sizeHint().height() - height(allRows), 0);
    scroll_->setFixedHeight(height(rows) + around);
}

void StationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitRows();
}

void StationView::count() {
    int passed = 0;
    int stopped = 0;
    int notStarted = 0;
    QStringList failed;
    for (const BoardTile* tile : tiles()) {
        if (!tile->hasEnded()) {
            continue;
        }
        switch (tile->result().outcome) {
            case qv20::BoardOutcome::pass:
                ++passed;
                break;
            case qv20::BoardOutcome::stopped:
                ++stopped;
                break;
            case qv20::BoardOutcome::not_started:
                ++notStarted;
                break;
            case qv20::BoardOutcome::fail:
            case qv20::BoardOutcome::error:
                failed << tile->board();
                break;
        }
    }
    QString text = QStringLiteral("%1 boards: %2 pass, %3 fail")
                       .arg(tiles_.size())
                       .arg(passed)
                       .arg(failed.size());
    if (!failed.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(failed.join(QStringLiteral(", ")));
    }
    if (stopped > 0) {
        text += QStringLiteral(", %1 stopped").arg(stopped);
    }
    if (notStarted > 0) {
        text += QStringLiteral(", %1 not started").arg(notStarted);
    }
    summary_->setText(text);
}

QString StationView::summary() const {
    return summary_->text();
}

}  // namespace qv20gui
