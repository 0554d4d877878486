/*
 * Gathers the boards' results and turns them, with the way the job ended, into one status verdict.
 * Call clear before a job, add for each board and verdict at the end; results left over from an
 * earlier job would count in the next. A stop is looked at first, then a board's failure, then the
 * job's own, and the passing texts come last.
 */
#include "gui/job_report.h"

#include "base/exit_request.h"
#include "engine/operations.h"
#include "engine/report_line.h"
#include "gui/failure_hint.h"

namespace qv20gui {

BoardEnd board_end_of(const qv20::BoardResult& result) {
    BoardEnd end;
    end.board = QString::fromStdString(result.board);
    end.operation = QString::fromStdString(result.operation);
    end.outcome = result.outcome;
    end.verdict = result.verdict;
    end.message = QString::fromStdString(result.message);
    // Copies the bytes, so the map does not depend on the engine's buffer.
    end.map = QByteArray(reinterpret_cast<const char*>(result.map.data()),
                         static_cast<int>(result.map.size()));
    end.result = result;
    end.time = qv20::utc_now_iso8601();
    return end;
}

void JobReport::clear() {
    boards_.clear();
}

void JobReport::add(const BoardEnd& end) {
    boards_.append(end);
}

// A board whose test failed comes before one that failed otherwise: "Test Fail" says the most.
const BoardEnd* JobReport::firstFailure() const {
    const BoardEnd* first = nullptr;
    for (const BoardEnd& board : boards_) {
        if (board.outcome == qv20::BoardOutcome::pass) {
            continue;
        }
        // A failed board with a test verdict ends the search at once; one without is only kept as
        // the fallback. Passed, failed without verdict, failed with verdict: the third is
        // returned.
        if (board.verdict) {
            return &board;
        }
        if (first == nullptr) {
            first = &board;
        }
    }
    return first;
}

Verdict JobReport::verdict(const JobEnd& end, const QString& passed) const {
    using Tone = Verdict::Tone;
    if (end.kind == JobEnd::Kind::Stopped) {
        return {QStringLiteral("Stopped"), Tone::Neutral};
    }
    if (const BoardEnd* failed = firstFailure()) {
        if (failed->verdict) {
            return {QStringLiteral("Test Fail"), Tone::Bad};
        }
        QString why = failed->message.isEmpty()
                          ? QStringLiteral("board %1 failed").arg(failed->board)
                          : failed->message;
        // A board that took no command most often still runs a stopped calibration.
        const QString hint = failure_hint(failed->result.failure);
        if (!hint.isEmpty()) {
            why += QStringLiteral(": ") + hint;
        }
        return {QStringLiteral("Error: ") + why, Tone::Bad};
    }
    if (end.kind != JobEnd::Kind::Returned) {
        // The reason is the end's text, else what was said, else the exit status, so it is not
        // left empty.
        QString why = QString::fromStdString(end.text);
        if (why.isEmpty()) {
            why = end.said.empty() ? QStringLiteral("exit status %1").arg(end.status)
                                   : QString::fromStdString(end.said);
        }
        return {QStringLiteral("Error: ") + why, Tone::Bad};
    }
    bool tested = false;
    for (const BoardEnd& board : boards_) {
        tested = tested || board.verdict;
    }
    if (tested) {
        return {QStringLiteral("Test Pass"), Tone::Good};
    }
    // No board failed if this is reached, so the list's size is the number that passed. arg() is
    // called only where there is a %1 to fill, as Qt warns otherwise.
    return {passed.contains(QLatin1String("%1")) ? passed.arg(boards_.size()) : passed, Tone::Good};
}

}  // namespace qv20gui
