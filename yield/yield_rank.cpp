/*
 * Reduces each map to one line and sorts the lines so that the best settings of an operation and
 * bus width come first. rank_text first works out a Ranked per map, so that sorting compares ready
 * numbers, and ranked_line then writes them in order.
 */
#include "yield/yield_rank.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "yield/best_window.h"
#include "yield/yield_text.h"

namespace qv20::yield {
namespace {

struct Ranked {
    // Points into the caller's vector, which must outlive the Ranked; sorting moves these small
    // records and not the maps.
    const YieldMap* map;
    int every;
    // Empty when the map has no best cell: its line then ends after the count, and its margin
    // sorts as 0.
    std::optional<BestCell> best;
};

std::string ranked_line(const Ranked& r) {
    const YieldMap& map = *r.map;
    std::string text = settings_text(map.settings) + ": " + std::to_string(map.boards) +
                       (map.boards == 1 ? " board, " : " boards, ") + std::to_string(r.every) +
                       " of " + std::to_string(map.shape.cells()) + " on every board";
    if (r.best) {
        text += ", " + window_text(r.best->margin) + " at " +
                cell_text(map, r.best->block, r.best->row, r.best->column);
    }
    return text + "\n";
}

}  // namespace

std::string rank_text(const std::vector<YieldMap>& maps) {
    std::vector<Ranked> ranked;
    ranked.reserve(maps.size());
    for (const auto& map : maps) {
        ranked.push_back({&map, every_board_count(map), best_in_map(map)});
    }
    // The maps come per operation and bus width already; within each, the larger share of
    // cells passed on every board first (a map's cells are compared as fractions, crosswise),
    // then the larger margin.
    const auto same_kind = [](const Ranked& a, const Ranked& b) {
        return a.map->operation == b.map->operation &&
               a.map->settings.bus_width == b.map->settings.bus_width;
    };
    std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
        if (!same_kind(a, b)) {
            // This order compares operation and bus width before the values, so maps of one kind
            // end up side by side, as the empty lines below need.
            return a.map->settings < b.map->settings;
        }
        // 210 of 512 against 100 of 256 compares 210 * 256 = 53760 with 100 * 512 = 51200, so the
        // first goes ahead, with no rounding. Widened before multiplying, so that the product is
        // not cut to an int.
        const auto share_a = static_cast<uint64_t>(a.every) * b.map->shape.cells();
        const auto share_b = static_cast<uint64_t>(b.every) * a.map->shape.cells();
        const int margin_a = a.best ? a.best->margin : 0;
        const int margin_b = b.best ? b.best->margin : 0;
        // Equal in both, neither goes before the other, and the stable sort keeps them in the
        // order they came.
        return share_a != share_b ? share_a > share_b : margin_a > margin_b;
    });
    std::string text;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        if (i > 0 && !same_kind(ranked[i - 1], ranked[i])) {
            text += "\n";
        }
        text += ranked_line(ranked[i]);
    }
    return text + (maps.empty() ? "" : "\n" + largest_margin_text(maps));
}

}  // namespace qv20::yield
