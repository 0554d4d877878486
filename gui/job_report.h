#pragma once

// What one job's text says about its outcome: the pane's lines are watched as they arrive, and
// when the job ends they and the way it ended give the verdict of the status line.

#include <QString>

#include "gui/worker.h"

namespace qv20gui {

struct Verdict {
    enum class Tone { Neutral, Good, Bad };
    QString text;
    Tone tone = Tone::Neutral;
};

class JobReport {
  public:
    // Forgets the previous job.
    void clear();
    // Filtered pane text, in the order it is appended; lines may come in many pieces.
    void add(const QString& text);
    // The verdict once the job has ended as `end`.
    Verdict verdict(const JobEnd& end) const;

  private:
    // A "Test Fail", a protocol error or a failure summary was printed.
    bool reportedFailure() const;
    void addLine(const QString& raw);

    QString partial_;
    bool passed_ = false;
    bool failed_ = false;
    QString protocolError_;
    QString failedSummary_;
    // The last line of the engine's own, for an ending that carries a status only: the line
    // before "SystemExit: 2" says what went wrong ("Device not found").
    QString lastLine_;
};

}  // namespace qv20gui
