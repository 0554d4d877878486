#pragma once

// A map's boards from its BoardStore: one per record, or with --retest the records at one port
// read as one board re-tested; their counts per cell, and what their names need to be told
// apart.

#include "yield/yield_map.h"

namespace qv20::yield {

// Fills the map's `retested` (with `retest`), `boards`, `passed`, `told_apart` and
// `runs_on_several_days` from `store`, which becomes the map's, and marks the boards whose
// names need their session or host.
void fill_boards(YieldMap& map, const std::shared_ptr<BoardStore>& store, bool retest);

}  // namespace qv20::yield
