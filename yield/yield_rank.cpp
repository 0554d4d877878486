/*
 * Gathers the figures of each map once, sorts the maps by them and writes a line each, followed by
 * the largest margins.
 */
#include "yield/yield_rank.h"

#include <algorithm>
#include <optional>

#include "yield/best_window.h"
#include "yield/yield_text.h"

namespace qv20::yield {
namespace {

struct Ranked {
    // Points into the caller's vector, which must outlive the ranking.
    const YieldMap* map;
    int every;
    std::optional<BestCell> best;
};

std::string ranked_line(const Ranked& r) {
    const YieldMap& map = *r.map;
    std::string text = settings_text(map.settings) + ": " + std::to_string(map.boards) +
                       (map.boards == 1 ? " board, " : " boards, ") + std::to_string(r.every) +
                       " of " + std::to_string(map.shape.cells()) + " on every board";
    if (r.best) {
        text += ", margin " + std::to_string(r.best->margin) + " at " +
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
    // The count decides before the margin: 210 cells with margin 2 come before 200 with margin 5.
    // Maps equal in both keep the order they were given in.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        // A map without a best cell ranks as margin 0.
        const int margin_a = a.best ? a.best->margin : 0;
        const int margin_b = b.best ? b.best->margin : 0;
        return a.every != b.every ? a.every > b.every : margin_a > margin_b;
    });
    std::string text;
    for (const auto& r : ranked) {
        text += ranked_line(r);
    }
    return text + (maps.empty() ? "" : "\n" + largest_margin_text(maps));
}

}  // namespace qv20::yield
