#pragma once

// The calibration windows' status line, in the status bar: what runs and on which board, the
// meter's percentage as a progress bar, the verdict in words and colour, and the Stop button.

#include <QString>

#include "gui/elided_label.h"
#include "gui/job_report.h"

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
    // The SDH bus width the run uses ("4-bit bus"), named after the job and its board.
    void setDetail(const QString& detail);
    void progress(int percent);
    void jobEnded(const Verdict& verdict);
    // The results log the boards' lines go to ("Results log: station.jsonl"); empty for none.
    void setResultsLog(const QString& path);

    QPushButton* stopButton() const { return stop_; }
    QProgressBar* progressBar() const { return progress_; }
    ElidedLabel* jobLabel() const { return job_; }
    // Shows as much of the verdict as fits; fullText() and the tooltip hold all of it.
    ElidedLabel* verdictLabel() const { return verdict_; }
    ElidedLabel* resultsLogLabel() const { return log_; }
    // "SPI calibration on 1-1", or the job alone while its board is not known; then the
    // detail ("SDH calibration on 1-1, 8-bit bus").
    QString running() const;
    // The board of the running or last job; empty while not known.
    const QString& board() const { return board_; }

  private:
    ElidedLabel* job_;
    QProgressBar* progress_;
    ElidedLabel* verdict_;
    QPushButton* stop_;
    ElidedLabel* log_;
    QString what_;
    QString board_;
    QString detail_;
};

}  // namespace qv20gui
