#pragma once

// Which runs of the results logs make the yield maps: SDH and SPI runs per operation, bus width
// and settings, each board counted with its latest passed run there (or as failing every
// combination when none passed), narrowed by operation, time and board. Each board's chosen
// run is kept as the runs are read, its map as bits: what is kept grows with the boards and
// settings, not with the lines.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "yield/board_identity.h"
#include "yield/board_store.h"
#include "yield/report_line.h"
#include "yield/run_settings.h"
#include "yield/text_pool.h"
#include "yield/yield_map.h"

namespace qv20::yield {

struct RunFilter {
    std::optional<std::string> operation;  // "SDH" or "SPI"
    std::optional<int64_t> since;          // runs at or after this time (report_time.h)
    std::optional<int64_t> until;          // runs before this time
    std::set<std::string> boards;          // ports, serial numbers or labels; empty: every board
    bool by_port = false;                  // boards told apart by their port alone
    // A board at a port (on one host, with one label) whose latest run failed, and a board of a
    // later session or plug-in there: the later one is the first one re-tested.
    bool retest = false;
};

class RunChooser {
  public:
    explicit RunChooser(RunFilter filter) : filter_(std::move(filter)) {}

    // Offers the runs in the order they were read: of two runs at the same time, the one read
    // later is the board's latest.
    void offer(const ReportRun& run);

    // One map per operation, bus width and settings, SDH before SPI, then by bus width and the
    // settings' numbers; settings that only failed have boards but no passed run.
    std::vector<YieldMap> maps() const;

    // The names of RunFilter::boards that no run of the right operation had.
    std::vector<std::string> unmatched_boards() const;
    // Runs taken that had neither serial number, label nor plug-in, and those of them without
    // session.
    long runs_without_serial_or_label() const { return unnamed_runs_; }
    long runs_without_session() const { return sessionless_runs_; }

  private:
    struct Group {
        std::shared_ptr<BoardStore> boards;
        int passed_runs = 0;
        int failed_runs = 0;
        int not_started = 0;
        int stopped = 0;
    };

    bool wanted(const ReportRun& run);

    RunFilter filter_;
    std::shared_ptr<TextPool> texts_ = std::make_shared<TextPool>();
    std::map<RunSettings, Group> groups_;
    std::set<std::string> matched_;
    long unnamed_runs_ = 0;
    long sessionless_runs_ = 0;
};

}  // namespace qv20::yield
