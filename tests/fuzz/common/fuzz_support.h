#pragma once

// What every fuzz target shares: a failed check ends the run where libFuzzer sees it.

#include <cstdlib>

namespace qv20fuzz {

inline void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace qv20fuzz
