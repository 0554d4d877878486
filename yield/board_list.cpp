/*
 * Turns the store's records into the boards of a map: one board per record or, with retests, one
 * per chain of records from one port. fill_boards sets the store and the chains first, because the
 * later steps go through map.board(), which reads both. Boards refer to records by number, so
 * those numbers must stay valid as long as the map is used. The naming flags are written back into
 * the shared store, where board_name finds them.
 */
#include "yield/board_list.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "yield/report_time.h"

namespace qv20::yield {
namespace {

YieldBoard board_of(const BoardStore& store, uint32_t record) {
    YieldBoard board;
    board.first = record;
    board.last = record;
    board.by = store[record].key.by;
    if (store[record].passed()) {
        // Set just when some run passed, so `counted` is to be read only after a passed() test.
        board.counted = record;
    }
    return board;
}

// `later`, a board's next record at its port, as its re-test.
void add_retest(const BoardStore& store, YieldBoard& board, uint32_t later) {
    board.last = later;
    ++board.retests;
    // The latest pass wins, and a tie goes to the later record. With a pass at 100 counted, a
    // re-test whose latest pass was at 250 replaces it; one that passed at 50 and then failed at
    // 300 becomes `last` but leaves `counted` alone.
    if (store[later].passed() &&
        (!board.passed() || store[later].latest_pass >= store[board.counted].latest_pass)) {
        board.counted = later;
    }
}

// The records at each port (on one host, with one label) in the order of their latest runs: a
// record after one whose latest run failed is that board re-tested. Boards with a serial
// number are never re-tests of another.
std::vector<YieldBoard> with_retests(const BoardStore& store) {
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::vector<uint32_t>> places;
    std::vector<YieldBoard> boards;
    for (uint32_t record = 0; record < store.size(); ++record) {
        const BoardKey& key = store[record].key;
        if (key.by == TellApart::SERIAL) {
            boards.push_back(board_of(store, record));
        } else {
            places[{key.host, key.label, key.port}].push_back(record);
        }
    }
    for (auto& [place, records] : places) {
        std::stable_sort(records.begin(), records.end(),
                         [&](uint32_t a, uint32_t b) { return store[a].latest < store[b].latest; });
        for (const uint32_t record : records) {
            // The front() test comes first because boards.back() still belongs to another place,
            // or does not exist, at a place's first record. With A failed at 10, B passed at 20
            // and C passed at 30, A starts a board, B joins it as a re-test, and C starts a new
            // one.
            if (record != records.front() && !store[boards.back().last].latest_passed()) {
                add_retest(store, boards.back(), record);
            } else {
                boards.push_back(board_of(store, record));
            }
        }
    }
    // Back to record order, since the boards so far stand serials first, then place by place. No
    // two share a first record, so there are no ties.
    std::sort(boards.begin(), boards.end(),
              [](const YieldBoard& a, const YieldBoard& b) { return a.first < b.first; });
    return boards;
}

void count_cells(YieldMap& map) {
    map.passed.assign(map.shape.cells(), 0);
    for (std::size_t b = 0; b < static_cast<std::size_t>(map.boards); ++b) {
        const YieldBoard board = map.board(b);
        if (!board.passed()) {
            continue;
        }
        for (std::size_t cell = 0; cell < map.passed.size(); ++cell) {
            map.passed[cell] += map.store->passed_cell(board.counted, cell) ? 1 : 0;
        }
    }
}

// Two boards whose names would read alike (a port in two sessions, a label and port on two
// hosts) name their session or host.
void name_apart(const YieldMap& map, BoardStore& store) {
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, int> uses;
    const auto base = [&](const YieldBoard& board) {
        const BoardKey& key = store[board.first].key;
        return std::make_tuple(key.label, key.port, key.plug);
    };
    for (std::size_t b = 0; b < static_cast<std::size_t>(map.boards); ++b) {
        const YieldBoard board = map.board(b);
        if (board.by != TellApart::SERIAL) {
            ++uses[base(board)];
        }
    }
    // A second pass, as a board's name is known to be shared only once all are counted. Both flags
    // are written either way, which clears marks left by an earlier fill.
    for (std::size_t b = 0; b < static_cast<std::size_t>(map.boards); ++b) {
        const YieldBoard board = map.board(b);
        const bool alike = board.by != TellApart::SERIAL && uses[base(board)] > 1;
        const bool label = board.by == TellApart::LABEL_AND_PORT;
        store[board.first].set(BoardRecord::NAME_SESSION, alike && !label);
        store[board.first].set(BoardRecord::NAME_HOST, alike && label);
    }
}

std::string clock_text(uint32_t seconds, bool date) {
    return local_clock_text(static_cast<int64_t>(seconds) * 1000000, date);
}

bool on_several_days(const BoardStore& store) {
    if (store.size() == 0) {
        return false;
    }
    uint32_t first = store[0].latest;
    uint32_t last = first;
    for (uint32_t record = 1; record < store.size(); ++record) {
        first = std::min(first, store[record].latest);
        last = std::max(last, store[record].latest);
    }
    // Comparing the earliest and latest times is enough: if their dates agree, so do those
    // between.
    return clock_text(first, true).substr(0, 10) != clock_text(last, true).substr(0, 10);
}

}  // namespace

// Expects a fresh map: told_apart is added to, not reset, and entries left in `retested` would be
// used even without `retest`.
void fill_boards(YieldMap& map, const std::shared_ptr<BoardStore>& store, bool retest) {
    map.store = store;
    if (retest) {
        map.retested = with_retests(*store);
    }
    map.boards = static_cast<int>(retest ? map.retested.size() : store->size());
    for (std::size_t b = 0; b < static_cast<std::size_t>(map.boards); ++b) {
        ++map.told_apart[static_cast<std::size_t>(map.board(b).by)];
    }
    map.runs_on_several_days = on_several_days(*store);
    count_cells(map);
    name_apart(map, *store);
}

YieldBoard YieldMap::board(std::size_t i) const {
    YieldBoard board = retested.empty() ? board_of(*store, static_cast<uint32_t>(i)) : retested[i];
    // True for a board that counts as passed on an earlier run although its most recent one
    // failed.
    board.latest_failed = board.passed() && !(*store)[board.last].latest_passed();
    return board;
}

std::string YieldMap::board_name(const YieldBoard& board, bool with_time) const {
    NameParts parts;
    const BoardRecord& first = (*store)[board.first];
    parts.session = first.has(BoardRecord::NAME_SESSION);
    parts.host = first.has(BoardRecord::NAME_HOST);
    if (with_time) {
        parts.time = clock_text(first.latest, runs_on_several_days);
        if (board.retests > 0) {
            parts.time +=
                ", re-tested " + clock_text((*store)[board.last].latest, runs_on_several_days);
        }
    }
    return yield::board_name((*store)[board.first].key, *texts, parts);
}

}  // namespace qv20::yield
