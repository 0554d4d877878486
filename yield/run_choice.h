#pragma once

// Which runs of the results logs make the yield maps: SDH and SPI runs that passed, each board's
// latest per operation and settings, narrowed by operation, time and board.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "yield/report_line.h"
#include "yield/yield_map.h"

namespace qv20::yield {

struct RunFilter {
    std::optional<std::string> operation;  // "SDH" or "SPI"
    std::optional<int64_t> since;          // runs at or after this time (report_time.h)
    std::set<std::string> boards;          // empty: every board
};

class RunChooser {
  public:
    explicit RunChooser(RunFilter filter) : filter_(std::move(filter)) {}

    // Offers the runs in the order they were read: of two runs at the same time, the one read
    // later is the board's latest.
    void offer(ReportRun run);

    // One map per operation and settings, SDH before SPI, settings in text order; settings that
    // only failed have a map of no board.
    std::vector<YieldMap> maps() const;

  private:
    struct Latest {
        int64_t time = 0;
        std::vector<uint8_t> map;
    };
    struct Group {
        std::unordered_map<std::string, Latest> boards;
        int passed_runs = 0;
        int failed_runs = 0;
    };
    using Key = std::pair<std::string, std::vector<std::string>>;

    bool wanted(const ReportRun& run) const;
    static YieldMap summarise(const Key& key, const Group& group);

    RunFilter filter_;
    std::map<Key, Group> groups_;
};

}  // namespace qv20::yield
