#pragma once

// The calibration windows' status line, in the status bar: what runs and on which board, the
// meter's percentage as a progress bar, the verdict in words and colour, and the Stop button.

#include <QString>

#include "gui/job_report.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace qv20gui {

class StatusLine {
  public:
    explicit StatusLine(QStatusBar* bar);

    // A job starts: `what` it is ("SPI calibration"); the board is not known yet.
    void jobStarted(const QString& what);
    void boardKnown(const QString& board);
    void progress(int percent);
    void jobEnded(const Verdict& verdict);

    QPushButton* stopButton() const { return stop_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* jobLabel() const { return job_; }
    QLabel* verdictLabel() const { return verdict_; }
    // "SPI calibration on 1-1", or the job alone while its board is not known.
    QString running() const;
    // The board of the running or last job; empty while not known.
    const QString& board() const { return board_; }

  private:
    QLabel* job_;
    QProgressBar* progress_;
    QLabel* verdict_;
    QPushButton* stop_;
    QString what_;
    QString board_;
};

}  // namespace qv20gui
