#include "gui/results_log.h"

#include "gui/save_file.h"
#include "yield/report_reader.h"
#include "yield/run_choice.h"

namespace qv20gui {

bool ResultsLog::usable() const {
    for (const auto& map : maps) {
        if (map.passed_runs > 0) {
            return true;
        }
    }
    return false;
}

ResultsLog read_results_log(const QString& path) {
    ResultsLog log;
    qv20::yield::RunChooser chooser{qv20::yield::RunFilter{}};
    qv20::yield::read_report(tool_file_name(path), chooser, [&log](const std::string& complaint) {
        log.complaints << QString::fromStdString(complaint);
    });
    log.maps = chooser.maps();
    return log;
}

}  // namespace qv20gui
