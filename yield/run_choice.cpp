/*
 * Gathers runs into groups of equal settings and turns each group into a YieldMap. offer drops
 * what the filter excludes, counts the run by its outcome and passes only those with a verdict on
 * to the group's board store. maps and unmatched_boards report on the runs offered so far, so they
 * belong after the last offer.
 */
#include "yield/run_choice.h"

#include "yield/board_list.h"

namespace qv20::yield {
namespace {

// The run into its board's record: the latest run's result, the latest passed run's map.
void take(BoardStore& store, uint32_t board, const ReportRun& run, bool first) {
    BoardRecord& record = store[board];
    const uint32_t time = record_time(run.time);
    // Runs may come in any order of time; at equal times the one offered later wins.
    if (first || time >= record.latest) {
        record.latest = time;
        record.set(BoardRecord::LATEST_PASSED, run.passed);
    }
    // A later failure leaves the map alone: after a pass at 10 and a failure at 20, the latest
    // result is failed but the map is still that of 10.
    if (run.passed && (!record.passed() || time >= record.latest_pass)) {
        record.set(BoardRecord::PASSED, true);
        record.latest_pass = time;
        store.set_map(board, run.map);
    }
}

}  // namespace

bool RunChooser::wanted(const ReportRun& run) {
    if (!filter_.boards.empty()) {
        bool named = false;
        // The loop goes on after a match so that each name that fits is marked as matched, even if
        // the operation or time then rules the run out.
        for (const std::string* name : {&run.board, &run.serial, &run.label}) {
            if (!name->empty() && filter_.boards.count(*name) > 0) {
                matched_.insert(*name);
                named = true;
            }
        }
        if (!named) {
            return false;
        }
    }
    // `since` is included and `until` is not, so adjoining spans share no run.
    return (!filter_.operation || run.operation == *filter_.operation) &&
           (!filter_.since || run.time >= *filter_.since) &&
           (!filter_.until || run.time < *filter_.until);
}

void RunChooser::offer(const ReportRun& run) {
    if (!wanted(run)) {
        return;
    }
    auto [entry, added] = groups_.try_emplace(run.settings);
    Group& group = entry->second;
    if (added) {
        // The operation must be one with a map, as the shape is used unchecked; read_report_line
        // gives out no other runs.
        group.boards = std::make_shared<BoardStore>(*shape_of(run.operation));
    }
    // Returning before the board lookup keeps the run out of the store, though its group now
    // exists and appears in maps.
    if (!run.started) {
        ++group.not_started;
        return;
    }
    // No verdict: neither a passed nor a failed run, and no board of the map.
    if (run.stopped) {
        ++group.stopped;
        return;
    }
    // A plug-in of --watch is told apart by it, as a board with a serial number or label is.
    if (!filter_.by_port && run.serial.empty() && run.label.empty() && run.plug == 0) {
        ++unnamed_runs_;
        sessionless_runs_ += run.session.empty() ? 1 : 0;
    }
    ++(run.passed ? group.passed_runs : group.failed_runs);
    bool first = false;
    const uint32_t board = group.boards->find_or_add(key_of(run, filter_.by_port, *texts_), first);
    take(*group.boards, board, run, first);
}

std::vector<YieldMap> RunChooser::maps() const {
    std::vector<YieldMap> maps;
    for (const auto& [key, group] : groups_) {
        YieldMap yield;
        yield.operation = key.operation;
        yield.settings = key;
        yield.shape = group.boards->shape();
        yield.passed_runs = group.passed_runs;
        yield.failed_runs = group.failed_runs;
        yield.not_started = group.not_started;
        yield.stopped = group.stopped;
        yield.texts = texts_;
        fill_boards(yield, group.boards, filter_.retest);
        maps.push_back(std::move(yield));
    }
    return maps;
}

std::vector<std::string> RunChooser::unmatched_boards() const {
    std::vector<std::string> names;
    for (const auto& name : filter_.boards) {
        if (matched_.count(name) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace qv20::yield
