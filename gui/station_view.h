#pragma once

// The station view of a run on all boards: one tile per board with its path, its progress bar
// while it runs, its verdict in colour and, for a passed SDH or SPI run, a small map that opens
// the full one when clicked; under the tiles, "4 boards: 3 pass, 1 fail". Everything in it
// comes from the boards' starts and results as the engine told them.

#include <QFrame>
#include <QMap>
#include <QString>
#include <QWidget>

#include "gui/job_report.h"

class QGridLayout;
class QLabel;
class QProgressBar;

namespace qv20gui {

class BoardTile : public QFrame {
    Q_OBJECT
  public:
    BoardTile(const QString& board, QWidget* parent = nullptr);

    void progress(int percent);
    void ended(const BoardEnd& end);
    // The board's last progress word; -1 before its first.
    int percent() const { return percent_; }
    const QString& board() const { return board_; }
    // "pass", "fail: Receive ACK error", "error: ...", "not started"; empty while it runs.
    QString verdict() const;
    const BoardEnd& result() const { return end_; }
    bool hasMap() const { return hasMap_; }

  signals:
    void mapClicked(const qv20gui::BoardEnd& end);

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QString board_;
    QLabel* verdict_;
    QProgressBar* progress_;
    QLabel* map_;
    BoardEnd end_;
    bool hasMap_ = false;
    int percent_ = -1;
};

class StationView : public QWidget {
    Q_OBJECT
  public:
    explicit StationView(QWidget* parent = nullptr);

    // A run on all boards starts: no tiles yet.
    void start();
    void boardStarted(const QString& board);
    void boardProgress(const QString& board, int percent);
    void boardEnded(const BoardEnd& end);

    // The tiles in the order of their paths.
    QList<BoardTile*> tiles() const;
    QString summary() const;

  signals:
    void mapClicked(const qv20gui::BoardEnd& end);

  private:
    BoardTile* tile(const QString& board);
    void layOut();
    void count();

    QGridLayout* grid_;
    QLabel* summary_;
    QMap<QString, BoardTile*> tiles_;
};

}  // namespace qv20gui
