#include "gui/station_view.h"

#include <QCollator>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "base/board_line.h"
#include "engine/constants.h"
#include "gui/map_view.h"

namespace qv20gui {
namespace {

constexpr int TILES_PER_ROW = 4;
constexpr int THUMBNAIL_WIDTH = 100;

QString outcome_text(const BoardEnd& end) {
    return QString::fromStdString(qv20::outcome_text(end.outcome, end.message.toStdString()));
}

bool is_map_run(const BoardEnd& end) {
    return end.outcome == qv20::BoardOutcome::pass && end.verdict &&
           (end.operation == QLatin1String("SDH") || end.operation == QLatin1String("SPI"));
}

}  // namespace

BoardTile::BoardTile(const QString& board, QWidget* parent)
    : QFrame(parent),
      board_(board),
      verdict_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      map_(new QLabel(this)) {
    setObjectName(QStringLiteral("tile_") + board);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    auto* path = new QLabel(board, this);
    path->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    layout->addWidget(path);
    // Busy until the board's first progress word.
    progress_->setRange(0, 0);
    progress_->setMaximumHeight(16);
    layout->addWidget(progress_);
    verdict_->setWordWrap(true);
    layout->addWidget(verdict_);
    map_->hide();
    map_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(map_);
    layout->addStretch(1);
    setMinimumWidth(THUMBNAIL_WIDTH + 24);
}

void BoardTile::progress(int percent) {
    percent_ = percent;
    progress_->setRange(0, 100);
    progress_->setValue(qBound(0, percent, 100));
}

void BoardTile::ended(const BoardEnd& end) {
    end_ = end;
    progress_->setRange(0, 100);
    progress_->setValue(100);
    progress_->hide();
    const bool passed = end.outcome == qv20::BoardOutcome::pass;
    verdict_->setText(outcome_text(end));
    verdict_->setToolTip(outcome_text(end));
    verdict_->setStyleSheet(passed
                                ? QStringLiteral("QLabel { color: #1a7f37; font-weight: bold; }")
                                : QStringLiteral("QLabel { color: #cf222e; font-weight: bold; }"));
    hasMap_ = is_map_run(end);
    if (hasMap_) {
        MapView view;
        view.setMap(ResultMap(end.operation == QLatin1String("SDH") ? qv20::DEV_SDH : qv20::DEV_SPI,
                              end.map));
        map_->setPixmap(QPixmap::fromImage(
            view.image().scaledToWidth(THUMBNAIL_WIDTH, Qt::SmoothTransformation)));
        map_->setToolTip(QStringLiteral("Click for the map of %1").arg(board_));
        map_->show();
    }
}

QString BoardTile::verdict() const {
    return end_.board.isEmpty() ? QString() : outcome_text(end_);
}

void BoardTile::mousePressEvent(QMouseEvent* event) {
    if (hasMap_ && event->button() == Qt::LeftButton) {
        emit mapClicked(end_);
    }
    QFrame::mousePressEvent(event);
}

// The tiles scroll; the count under them stays in view.
StationView::StationView(QWidget* parent)
    : QWidget(parent), grid_(new QGridLayout), summary_(new QLabel(this)) {
    setObjectName(QStringLiteral("stationView"));
    summary_->setObjectName(QStringLiteral("label_station_summary"));
    summary_->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    auto* tiles = new QWidget;
    auto* tilesLayout = new QVBoxLayout(tiles);
    tilesLayout->setContentsMargins(0, 0, 0, 0);
    tilesLayout->addLayout(grid_);
    tilesLayout->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea_tiles"));
    scroll->setWidget(tiles);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll, 1);
    layout->addWidget(summary_);
}

void StationView::start() {
    for (BoardTile* tile : std::as_const(tiles_)) {
        delete tile;
    }
    tiles_.clear();
    summary_->clear();
}

BoardTile* StationView::tile(const QString& board) {
    BoardTile*& tile = tiles_[board];
    if (tile == nullptr) {
        tile = new BoardTile(board);
        connect(tile, &BoardTile::mapClicked, this, &StationView::mapClicked);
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
}

// "1-1.10" after "1-1.9": paths in the order of their numbers.
QList<BoardTile*> StationView::tiles() const {
    QList<BoardTile*> list = tiles_.values();
    QCollator order;
    order.setNumericMode(true);
    std::sort(list.begin(), list.end(), [&order](const BoardTile* a, const BoardTile* b) {
        return order.compare(a->board(), b->board()) < 0;
    });
    return list;
}

void StationView::layOut() {
    const QList<BoardTile*> list = tiles();
    for (int i = 0; i < list.size(); ++i) {
        grid_->addWidget(list[i], i / TILES_PER_ROW, i % TILES_PER_ROW);
    }
}

void StationView::count() {
    int passed = 0;
    int failed = 0;
    for (const BoardTile* tile : std::as_const(tiles_)) {
        if (tile->verdict().isEmpty()) {
            continue;
        }
        ++(tile->result().outcome == qv20::BoardOutcome::pass ? passed : failed);
    }
    summary_->setText(
        QStringLiteral("%1 boards: %2 pass, %3 fail").arg(tiles_.size()).arg(passed).arg(failed));
}

QString StationView::summary() const {
    return summary_->text();
}

}  // namespace qv20gui
