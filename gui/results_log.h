#pragma once

// A results log read for the window's yield map: every board's latest passed SDH and SPI run
// per settings, as wendrel-yield takes them by default.

#include <QString>
#include <QStringList>
#include <vector>

#include "yield/yield_map.h"

namespace qv20gui {

struct ResultsLog {
    std::vector<qv20::yield::YieldMap> maps;
    // "station.jsonl:7: no "board" text" per line skipped, or why the file was not read.
    QStringList complaints;
    // True when some map has a passed run in it.
    bool usable() const;
};

ResultsLog read_results_log(const QString& path);

}  // namespace qv20gui
