/*
 * Flattens the maps into one record per cell and writes them as CSV or as JSON Lines.
 * for_each_cell does the walking and looks up the counts and margins, so both formats have the
 * same rows in the same order, and the two writers only format a Row. A map of more than one block
 * is written as SDH; one of a single block gets no bus width and no clock.
 */
#include "yield/yield_table.h"

#include <functional>
#include <nlohmann/json.hpp>

#include "yield/best_window.h"

namespace qv20::yield {
namespace {

// Refers to its map without owning it, so a callback must not keep a Row longer than the maps.
struct Row {
    const YieldMap& map;
    int block;
    int row;
    int column;
    int passed;
    int margin;
};

// Calls `each` for every cell of every map, in the maps' order and the map's order.
void for_each_cell(const std::vector<YieldMap>& maps, const std::function<void(const Row&)>& each) {
    for (const auto& map : maps) {
        for (int block = 0; block < map.shape.blocks; ++block) {
            // Worked out once per block, as one list for all its cells, row after row: with 10
            // columns, row 2, column 3 is at 2 * 10 + 3 = 23.
            const std::vector<int> margins = block_margins(map, block);
            for (int row = 0; row < map.shape.rows; ++row) {
                for (int column = 0; column < map.shape.columns; ++column) {
                    each({map, block, row, column, map.passed_at(block, row, column),
                          margins[static_cast<std::size_t>(row) * map.shape.columns + column]});
                }
            }
        }
    }
}

}  // namespace

std::string yield_csv(const std::vector<YieldMap>& maps) {
    // The names must stay in the order in which the row below appends its fields.
    std::string text =
        "operation,bus_width,speed,pj_dsl,pj_dsh,clock,row,column,boards_passed,boards_tested,"
        "margin\n";
    for_each_cell(maps, [&](const Row& r) {
        const bool sdh = r.map.shape.blocks > 1;
        const auto& values = r.map.settings.values;
        // As the text writes them: the speed in decimal, PJ_DSL and PJ_DSH in hexadecimal.
        const auto value = [&](std::size_t i) {
            // A value the settings lack becomes an empty field, which keeps the later columns in
            // place: SPI at speed 100 gives "100,,," where SDH gives "200,0x1,0x1f,".
            return i >= values.size() ? std::string()
                   : i == 0           ? std::to_string(values[i])
                                      : hex_text(values[i]);
        };
        text += r.map.operation + "," + (sdh ? std::to_string(r.map.settings.bus_width) : "") +
                "," + value(0) + "," + value(1) + "," + value(2) + "," +
                (sdh ? std::to_string(r.block) : "") + "," + std::to_string(r.row) + "," +
                std::to_string(r.column) + "," + std::to_string(r.passed) + "," +
                std::to_string(r.map.boards) + "," + std::to_string(r.margin) + "\n";
    });
    return text;
}

std::string yield_json_lines(const std::vector<YieldMap>& maps) {
    std::string text;
    for_each_cell(maps, [&](const Row& r) {
        const bool sdh = r.map.shape.blocks > 1;
        // ordered_json keeps the keys in the order they are added; the library's plain json type
        // would sort them by name.
        nlohmann::ordered_json settings = nlohmann::ordered_json::object();
        const auto& names = settings_names(r.map.operation);
        for (std::size_t i = 0; i < names.size() && i < r.map.settings.values.size(); ++i) {
            // Stored as a number, so a PJ value of 31 appears as 31 here and as 0x1f in the CSV.
            settings[names[i]] = r.map.settings.values[i];
        }
        // nullptr becomes a JSON null, so the objects have the same outer keys for both
        // operations.
        const nlohmann::ordered_json object = {
            {"operation", r.map.operation},
            {"bus_width", sdh ? nlohmann::ordered_json(r.map.settings.bus_width) : nullptr},
            {"settings", settings},
            {"clock", sdh ? nlohmann::ordered_json(r.block) : nullptr},
            {"row", r.row},
            {"column", r.column},
            {"boards_passed", r.passed},
            {"boards_tested", r.map.boards},
            {"margin", r.margin}};
        // dump without an indent puts the whole object on one line, as JSON Lines requires.
        text += object.dump() + "\n";
    });
    return text;
}

}  // namespace qv20::yield
