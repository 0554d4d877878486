#include "yield/run_choice.h"

namespace qv20::yield {

bool RunChooser::wanted(const ReportRun& run) const {
    return (!filter_.operation || run.operation == *filter_.operation) &&
           (!filter_.since || run.time >= *filter_.since) &&
           (filter_.boards.empty() || filter_.boards.count(run.board) > 0);
}

void RunChooser::offer(ReportRun run) {
    if (!wanted(run)) {
        return;
    }
    Group& group = groups_[Key(run.operation, run.arguments)];
    if (!run.passed) {
        ++group.failed_runs;
        return;
    }
    ++group.passed_runs;
    auto [latest, first] = group.boards.try_emplace(run.board);
    if (first || run.time >= latest->second.time) {
        latest->second.time = run.time;
        latest->second.map = std::move(run.map);
    }
}

YieldMap RunChooser::summarise(const Key& key, const Group& group) {
    YieldMap yield;
    yield.operation = key.first;
    yield.arguments = key.second;
    yield.shape = *shape_of(key.first);
    yield.boards = static_cast<int>(group.boards.size());
    yield.passed_runs = group.passed_runs;
    yield.failed_runs = group.failed_runs;
    yield.passed.assign(yield.shape.cells(), 0);
    for (const auto& board : group.boards) {
        for (std::size_t cell = 0; cell < yield.passed.size(); ++cell) {
            yield.passed[cell] += board.second.map[cell] == 1 ? 1 : 0;
        }
    }
    return yield;
}

std::vector<YieldMap> RunChooser::maps() const {
    std::vector<YieldMap> maps;
    for (const char* operation : {"SDH", "SPI"}) {
        for (const auto& [key, group] : groups_) {
            if (key.first == operation) {
                maps.push_back(summarise(key, group));
            }
        }
    }
    return maps;
}

}  // namespace qv20::yield
