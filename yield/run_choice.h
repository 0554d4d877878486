#pragma once

// Which runs of the results logs make the yield maps: SDH and SPI runs per operation, bus width
// and settings, each board counted with its latest passed run there (or as failing every
// combination when none passed), narrowed by operation, time and board.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "yield/board_identity.h"
#include "yield/report_line.h"
#include "yield/run_settings.h"
#include "yield/yield_map.h"

namespace qv20::yield {

struct RunFilter {
    std::optional<std::string> operation;  // "SDH" or "SPI"
    std::optional<int64_t> since;          // runs at or after this time (report_time.h)
    std::set<std::string> boards;          // ports, serial numbers or labels; empty: every board
    bool by_port = false;                  // boards told apart by their port alone
};

class RunChooser {
  public:
    explicit RunChooser(RunFilter filter) : filter_(std::move(filter)) {}

    // Offers the runs in the order they were read: of two runs at the same time, the one read
    // later is the board's latest.
    void offer(ReportRun run);

    // One map per operation, bus width and settings, SDH before SPI, then by bus width and the
    // settings' numbers; settings that only failed have boards but no passed run.
    std::vector<YieldMap> maps() const;

    // The names of RunFilter::boards that no run of the right operation had.
    std::vector<std::string> unmatched_boards() const;
    // Runs taken that had neither serial number nor label, and those of them without session.
    long runs_without_serial_or_label() const { return unnamed_runs_; }
    long runs_without_session() const { return sessionless_runs_; }

  private:
    struct Board {
        BoardIdentity identity;
        std::string session;
        std::string host;
        int64_t latest = 0;  // time of its latest run
        bool latest_passed = false;
        bool passed = false;
        int64_t latest_pass = 0;
        std::vector<uint8_t> map;
    };
    struct Group {
        std::unordered_map<std::string, Board> boards;
        int passed_runs = 0;
        int failed_runs = 0;
    };

    bool wanted(const ReportRun& run);
    static void take(Board& board, ReportRun& run, bool first);
    static YieldMap summarise(const RunSettings& key, const Group& group);

    RunFilter filter_;
    std::map<RunSettings, Group> groups_;
    std::set<std::string> matched_;
    long unnamed_runs_ = 0;
    long sessionless_runs_ = 0;
};

}  // namespace qv20::yield
