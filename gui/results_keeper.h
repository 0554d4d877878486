#pragma once

// The results a window keeps: each board's results log line (engine/report_line.h), the same
// line `wendrel --report` writes, with the time the board's run ended, appended as the board
// ends to the results log the user chose once (remembered across sessions), and kept for the
// session so that they can be exported to a file of their own.

#include <QByteArray>
#include <QList>
#include <QString>

#include "engine/report_line.h"
#include "gui/job_report.h"

namespace qv20gui {

class ResultsKeeper {
  public:
    // Takes the results log remembered from an earlier session, if any.
    ResultsKeeper();

    // The results log each line is appended to; empty while none was chosen.
    const QString& logPath() const { return logPath_; }
    // Chooses the log from now on, and remembers it.
    void setLogPath(const QString& path);

    // The board's line, with the time of `end`: kept for the session and appended to the
    // results log. Empty when appended or when there is no log; else why it could not be
    // ("cannot write the results log '/x/station.jsonl': Permission denied").
    QString add(qv20::ReportRun run, const BoardEnd& end);

    // The lines of the session, in the order the boards ended.
    const QList<QByteArray>& lines() const { return lines_; }
    // Writes the session's lines to `path`, replacing it; false with `error` set.
    bool exportTo(const QString& path, QString& error) const;

  private:
    QString logPath_;
    QList<QByteArray> lines_;
};

// How many lines the file at `path` holds; 0 for none or for no file.
int lines_in_file(const QString& path);

}  // namespace qv20gui
