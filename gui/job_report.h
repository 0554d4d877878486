#pragma once

// The verdict of the status line, worked out from what the engine told of each board and from
// the way the job ended; the printed text plays no part in it.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include "engine/station.h"
#include "gui/worker.h"

namespace qv20gui {

// One board's result, in Qt's types, for a queued signal.
struct BoardEnd {
    QString board;
    QString operation;
    qv20::BoardOutcome outcome = qv20::BoardOutcome::pass;
    bool verdict = false;
    QString message;
    QByteArray map;
    // All of it, as the engine told it, for the results log.
    qv20::BoardResult result;
    // When it was told: the end of the board's run, "2026-12-18T18:32:59Z".
    std::string time;
};

// Stamped with the time it is made at.
BoardEnd board_end_of(const qv20::BoardResult& result);

struct Verdict {
    enum class Tone { Neutral, Good, Bad };
    QString text;
    Tone tone = Tone::Neutral;
};

class JobReport {
  public:
    // Forgets the previous job.
    void clear();
    // A board's result, in the order the engine told them.
    void add(const BoardEnd& end);
    // The verdict once the job has ended as `end`. `passed` is the job's own words for an end
    // without failure and without a board's test verdict ("Successfully attached %1
    // device(s)", %1 the boards that passed).
    Verdict verdict(const JobEnd& end, const QString& passed) const;

  private:
    const BoardEnd* firstFailure() const;

    QList<BoardEnd> boards_;
};

}  // namespace qv20gui

Q_DECLARE_METATYPE(qv20gui::BoardEnd)
