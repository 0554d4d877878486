#include "gui/job_report.h"

#include "base/exit_request.h"

namespace qv20gui {

void JobReport::clear() {
    *this = JobReport();
}

void JobReport::add(const QString& text) {
    int start = 0;
    for (int end = text.indexOf(QLatin1Char('\n')); end >= 0;
         end = text.indexOf(QLatin1Char('\n'), start)) {
        partial_ += text.midRef(start, end - start);
        addLine(partial_);
        partial_.clear();
        start = end + 1;
    }
    partial_ += text.midRef(start);
}

void JobReport::addLine(const QString& raw) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) {
        return;
    }
    if (line == QLatin1String("Test Pass")) {
        passed_ = true;
    } else if (line == QLatin1String("Test Fail")) {
        failed_ = true;
    } else if (line == QLatin1String("Receive ACK error") ||
               line.startsWith(QLatin1String("Ack size error"))) {
        protocolError_ = line;
    } else if (line.startsWith(QLatin1String("Failed"))) {
        failedSummary_ = line;
    }
    if (!line.startsWith(QLatin1String("SystemExit: ")) && !line.contains(QLatin1Char('%'))) {
        lastLine_ = line;
    }
}

bool JobReport::reportedFailure() const {
    return failed_ || !protocolError_.isEmpty() || !failedSummary_.isEmpty();
}

Verdict JobReport::verdict(const JobEnd& end) const {
    using Tone = Verdict::Tone;
    switch (end.kind) {
        case JobEnd::Kind::Stopped:
            return {QStringLiteral("Stopped"), Tone::Neutral};
        case JobEnd::Kind::ExitRequest:
            // A failed board ends the operation with a bare status 1 after its own lines; the
            // verdict is what those lines say.
            if (end.text.empty() && end.status == qv20::STATUS_FAILED && reportedFailure()) {
                break;
            }
            [[fallthrough]];
        case JobEnd::Kind::Error: {
            QString why = QString::fromStdString(end.text);
            if (why.isEmpty()) {
                why = lastLine_.isEmpty() ? QStringLiteral("exit status %1").arg(end.status)
                                          : lastLine_;
            }
            return {QStringLiteral("Error: ") + why, Tone::Bad};
        }
        case JobEnd::Kind::Returned:
            break;
    }
    if (failed_) {
        return {QStringLiteral("Test Fail"), Tone::Bad};
    }
    if (!protocolError_.isEmpty()) {
        return {QStringLiteral("Error: ") + protocolError_, Tone::Bad};
    }
    if (!failedSummary_.isEmpty()) {
        return {failedSummary_, Tone::Bad};
    }
    if (passed_) {
        return {QStringLiteral("Test Pass"), Tone::Good};
    }
    return {lastLine_, Tone::Good};
}

}  // namespace qv20gui
