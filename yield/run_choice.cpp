#include "yield/run_choice.h"

#include <algorithm>

#include "base/shown_text.h"

namespace qv20::yield {
namespace {

// Where two boards of a map would read alike (the same port in two sessions, or the same
// label and port on two hosts), the session or host tells them apart.
void name_apart(std::vector<YieldBoard>& boards, const std::vector<std::string>& sessions,
                const std::vector<std::string>& hosts) {
    std::map<std::string, int> uses;
    for (const auto& board : boards) {
        ++uses[board.name];
    }
    for (std::size_t b = 0; b < boards.size(); ++b) {
        if (uses[boards[b].name] < 2) {
            continue;
        }
        if (!sessions[b].empty()) {
            boards[b].name += " (session " + shown_text(sessions[b]) + ")";
        } else if (!hosts[b].empty()) {
            boards[b].name += " (host " + shown_text(hosts[b]) + ")";
        }
    }
}

}  // namespace

bool RunChooser::wanted(const ReportRun& run) {
    if (!filter_.boards.empty()) {
        bool named = false;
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
    return (!filter_.operation || run.operation == *filter_.operation) &&
           (!filter_.since || run.time >= *filter_.since);
}

void RunChooser::take(Board& board, ReportRun& run, bool first) {
    if (first || run.time >= board.latest) {
        board.latest = run.time;
        board.latest_passed = run.passed;
    }
    if (run.passed && (!board.passed || run.time >= board.latest_pass)) {
        board.passed = true;
        board.latest_pass = run.time;
        board.map = std::move(run.map);
    }
}

void RunChooser::offer(ReportRun run) {
    if (!wanted(run)) {
        return;
    }
    if (!filter_.by_port && run.serial.empty() && run.label.empty()) {
        ++unnamed_runs_;
        sessionless_runs_ += run.session.empty() ? 1 : 0;
    }
    Group& group = groups_[run.settings];
    ++(run.passed ? group.passed_runs : group.failed_runs);
    BoardIdentity identity = identity_of(run, filter_.by_port);
    auto [board, first] = group.boards.try_emplace(identity.key);
    if (first) {
        board->second.identity = std::move(identity);
        board->second.session = run.session;
        board->second.host = run.host;
    }
    take(board->second, run, first);
}

YieldMap RunChooser::summarise(const RunSettings& key, const Group& group) {
    YieldMap yield;
    yield.operation = key.operation;
    yield.settings = key;
    yield.shape = *shape_of(key.operation);
    yield.boards = static_cast<int>(group.boards.size());
    yield.passed_runs = group.passed_runs;
    yield.failed_runs = group.failed_runs;
    yield.passed.assign(yield.shape.cells(), 0);
    std::vector<const Board*> boards;
    for (const auto& entry : group.boards) {
        boards.push_back(&entry.second);
    }
    std::sort(boards.begin(), boards.end(), [](const Board* a, const Board* b) {
        return std::tie(a->identity.name, a->session, a->host, a->identity.key) <
               std::tie(b->identity.name, b->session, b->host, b->identity.key);
    });
    std::vector<std::string> sessions;
    std::vector<std::string> hosts;
    for (const Board* board : boards) {
        for (std::size_t cell = 0; cell < board->map.size(); ++cell) {
            yield.passed[cell] += board->map[cell] == 1 ? 1 : 0;
        }
        ++yield.told_apart[static_cast<std::size_t>(board->identity.by)];
        yield.board_list.push_back({board->identity.name, board->identity.by, board->passed,
                                    board->passed && !board->latest_passed, board->map});
        sessions.push_back(board->session);
        hosts.push_back(board->host);
    }
    name_apart(yield.board_list, sessions, hosts);
    return yield;
}

std::vector<YieldMap> RunChooser::maps() const {
    std::vector<YieldMap> maps;
    for (const auto& [key, group] : groups_) {
        maps.push_back(summarise(key, group));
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
