// The order of the boards' rows: paths with their numbers as numbers, part by part.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/board_rows.h"

namespace {

TEST(RowOrder, PortsSortAsNumbersPartByPart) {
    const std::vector<std::string> ordered = {"[1-1]", "[1-1.2]", "[1-1.9]", "[1-1.10]",
                                              "[1-2]", "[1-9]",   "[1-10]",  "[1-12]",
                                              "[2-1]", "[10-1]",  "\x7f"};
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            EXPECT_EQ(qv20::out::label_before(ordered[i], ordered[j]), i < j)
                << ordered[i] << " and " << ordered[j];
        }
    }
    // Leading zeros do not make a number larger; the same label is not before itself.
    EXPECT_FALSE(qv20::out::label_before("[1-02]", "[1-2]"));
    EXPECT_TRUE(qv20::out::label_before("[1-02]", "[1-10]"));
    std::vector<std::string> shuffled = {"[1-12]", "[1-2]", "[1-10]", "[1-1]"};
    std::sort(shuffled.begin(), shuffled.end(), qv20::out::label_before);
    EXPECT_EQ(shuffled, (std::vector<std::string>{"[1-1]", "[1-2]", "[1-10]", "[1-12]"}));
}

}  // namespace
