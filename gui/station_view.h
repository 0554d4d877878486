#pragma once

// The station view of a run on all boards: one tile per board with its path, its progress bar
// while it runs, then its verdict large, in words and colour, with a frame of that colour, and,
// for a passed SDH or SPI run, a small map that opens the full one when clicked; under the
// tiles, "8 boards: 6 pass, 2 fail (1-3, 1-6)". Every tile has the same size whatever its
// text (a long one is cut, whole in its tooltip); the tiles fill the view's width, up to eight
// in a row. Everything in it comes from the boards' starts, progress and results as the engine
// told them.

#include <QFrame>
#include <QMap>
#include <QString>
#include <QWidget>

#include "gui/job_report.h"

class QGridLayout;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedWidget;

namespace qv20gui {

class ElidedLabel;

class BoardTile : public QFrame {
    Q_OBJECT
  public:
    // With `maps`, the tile keeps the room for a small map, so that every tile has one size.
    BoardTile(const QString& board, bool maps, QWidget* parent = nullptr);

    void progress(int percent);
    void ended(const BoardEnd& end);
    // The board's last progress word; -1 before its first.
    int percent() const { return percent_; }
    const QString& board() const { return board_; }
    // "pass", "fail: Receive ACK error", "error: ...", "stopped", "not started"; empty while it
    // runs.
    QString verdict() const;
    // The large word shown ("pass", "fail", "stopped"); empty while it runs.
    QString verdictWord() const;
    const BoardEnd& result() const { return end_; }
    bool hasEnded() const { return !end_.board.isEmpty(); }
    bool hasMap() const { return hasMap_; }
    // The label that shows the verdict's word, and the one under it with why and the hint.
    QLabel* verdictLabel() const { return word_; }
    ElidedLabel* whyLabel() const { return why_; }

  signals:
    void mapClicked(const qv20gui::BoardEnd& end);

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QString board_;
    QStackedWidget* state_;
    QProgressBar* progress_;
    QLabel* word_;
    ElidedLabel* why_;
    QLabel* map_;
    BoardEnd end_;
    bool hasMap_ = false;
    int percent_ = -1;
};

class StationView : public QWidget {
    Q_OBJECT
  public:
    explicit StationView(QWidget* parent = nullptr);

    // A run on all boards starts: no tiles yet. With `maps`, a passed board shows a small map.
    void start(bool maps);
    void boardStarted(const QString& board);
    void boardProgress(const QString& board, int percent);
    void boardEnded(const BoardEnd& end);

    // The tiles in the order of their paths.
    QList<BoardTile*> tiles() const;
    QString summary() const;
    // How far the station has got, 0..100: each board's last progress word, 100 for a board
    // that has ended, averaged over the boards; -1 before any board started.
    int progress() const;
    // The tiles in a row at the view's width.
    int columns() const { return columns_; }
    QScrollArea* scrollArea() const { return scroll_; }

  signals:
    void mapClicked(const qv20gui::BoardEnd& end);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    BoardTile* tile(const QString& board);
    void layOut();
    void count();
    int columnsFor(int width) const;
    void evenOut();
    // The tiles' area as high as the rows that up to eight boards take.
    void fitRows();

    QGridLayout* grid_;
    QScrollArea* scroll_;
    QLabel* summary_;
    QMap<QString, BoardTile*> tiles_;
    int columns_ = 0;
    bool maps_ = false;
};

}  // namespace qv20gui
