#pragma once

// A console reporter that also keeps each benchmark's mean time per iteration, so that a
// benchmark's main can compute its ratio against the baseline of the same run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace qv20bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace qv20bench
