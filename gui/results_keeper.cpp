#include "gui/results_keeper.h"

#include <QFile>
#include <system_error>

#include "base/report_log.h"
#include "gui/save_file.h"
#include "gui/settings.h"

namespace qv20gui {
namespace {

const char* const LOG_KEY = "results/log";

}  // namespace

// A window of a program that has not named itself the application remembers no log.
ResultsKeeper::ResultsKeeper() {
    if (auto remembered = remembered_settings()) {
        logPath_ = remembered->value(QLatin1String(LOG_KEY)).toString();
    }
}

void ResultsKeeper::setLogPath(const QString& path) {
    logPath_ = path;
    if (auto remembered = remembered_settings()) {
        remembered->setValue(QLatin1String(LOG_KEY), path);
    }
}

// Opened for each line, as a station's other programs may rotate or share the file meanwhile;
// each line goes whole, as the command line appends it.
QString ResultsKeeper::add(qv20::ReportRun run, const BoardEnd& end) {
    run.operation = end.result.operation;
    run.time = end.time;
    const std::string line =
        qv20::report_line(run, &end.result, end.result.outcome, end.result.message);
    lines_.append(QByteArray::fromStdString(line));
    if (logPath_.isEmpty()) {
        return {};
    }
    try {
        qv20::ReportLog(tool_file_name(logPath_), "results log").append(line);
    } catch (const std::system_error& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

bool ResultsKeeper::exportTo(const QString& path, QString& error) const {
    QByteArray text;
    for (const QByteArray& line : lines_) {
        text += line + '\n';
    }
    return save_file(
        path, [&text](QIODevice& file) { return file.write(text) == text.size(); }, error);
}

int lines_in_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    int lines = 0;
    while (!file.atEnd()) {
        file.readLine();
        ++lines;
    }
    return lines;
}

}  // namespace qv20gui
