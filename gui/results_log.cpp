#include "gui/results_log.h"

#include <QFile>

#include "gui/save_file.h"
#include "yield/report_reader.h"
#include "yield/run_choice.h"

namespace qv20gui {

bool ResultsLog::usable() const {
    for (const auto& map : maps) {
        // Having maps is not enough: one without a passed run does not count.
        if (map.passed_runs > 0) {
            return true;
        }
    }
    return false;
}

ResultsLog read_results_log(const QString& path) {
    ResultsLog log;
    qv20::yield::RunChooser chooser{qv20::yield::RunFilter{}};
    const qv20::yield::ReadCount count = qv20::yield::read_report(
        tool_file_name(path), chooser, [&log](const std::string& complaint) {
            log.complaints << QString::fromStdString(complaint);
        });
    log.maps = chooser.maps();
    // A file that is not a results log at all (a picture, a text) is said so once, not once
    // per line.
    const bool all_not_json = count.unread_files == 0 && count.skipped_lines > 1 &&
                              count.not_json_lines == count.skipped_lines;
    if (all_not_json && log.maps.empty()) {
        const auto lines = count.skipped_lines;
        log.complaints =
            QStringList{QStringLiteral("%1: not a results log: none of its %2 lines is JSON")
                            .arg(path)
                            .arg(lines)};
    }
    return log;
}

}  // namespace qv20gui
