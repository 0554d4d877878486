// The yield picture's layout: a grid as near to square as it gets, whether it can be drawn
// whole, and the names of the files it is split into.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yield/picture_layout.h"

namespace qv20::yield {
namespace {

// About the size of an SDH map's section at the smallest cells (two clock settings across,
// four down) and of an SPI map's.
constexpr Extent SDH_SECTION = {482, 1094};
constexpr Extent SPI_SECTION = {250, 410};

TEST(PictureLayout, GridNearSquare) {
    const struct {
        const char* name;
        std::vector<Extent> sections;
        int columns;
        Extent size;
    } cases[] = {
        {"one map", {SPI_SECTION}, 1, {250, 410}},
        {"four squares", std::vector<Extent>(4, {100, 100}), 2, {200, 200}},
        // 30 SDH maps were 32,828 pixels one under another: 8 across and 4 down (9 across
        // would be as high, and wider) they are a picture.
        {"30 SDH maps", std::vector<Extent>(30, SDH_SECTION), 8, {8 * 482, 4 * 1094}},
        // Each column as wide as its widest map, each row as high as its highest.
        {"SDH and SPI", {SDH_SECTION, SPI_SECTION}, 2, {482 + 250, 1094}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GridLayout layout = grid_layout(c.sections, 0, 0);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.size.width, c.size.width);
        EXPECT_EQ(layout.size.height, c.size.height);
        ASSERT_EQ(layout.origins.size(), c.sections.size());
        // No two sections overlap and each lies within the picture.
        for (std::size_t i = 0; i < c.sections.size(); ++i) {
            const Extent at = layout.origins[i];
            EXPECT_LE(at.width + c.sections[i].width, layout.size.width);
            EXPECT_LE(at.height + c.sections[i].height, layout.size.height);
            for (std::size_t j = 0; j < i; ++j) {
                const Extent other = layout.origins[j];
                const bool apart = at.width >= other.width + c.sections[j].width ||
                                   at.height >= other.height + c.sections[j].height ||
                                   other.width >= at.width + c.sections[i].width ||
                                   other.height >= at.height + c.sections[i].height;
                EXPECT_TRUE(apart) << i << " and " << j;
            }
        }
    }
}

TEST(PictureLayout, MarginAndGap) {
    const GridLayout layout = grid_layout(std::vector<Extent>(4, {100, 100}), 8, 4);
    EXPECT_EQ(layout.size.width, 8 + 100 + 4 + 100 + 8);
    EXPECT_EQ(layout.origins[3].width, 8 + 100 + 4);
    EXPECT_EQ(layout.origins[3].height, 8 + 100 + 4);
}

TEST(PictureLayout, WhatFitsOnePicture) {
    EXPECT_TRUE(picture_fits(grid_layout(std::vector<Extent>(30, SDH_SECTION), 0, 0).size));
    // 300 SDH maps hold about 158 million pixels: past the bound, whatever the grid.
    EXPECT_FALSE(picture_fits(grid_layout(std::vector<Extent>(300, SDH_SECTION), 0, 0).size));
    EXPECT_TRUE(picture_fits(grid_layout(std::vector<Extent>(300, SPI_SECTION), 0, 0).size));
    EXPECT_TRUE(picture_fits({PICTURE_SIDE_MAX, 2048}));
    EXPECT_FALSE(picture_fits({PICTURE_SIDE_MAX + 1, 1}));
    EXPECT_FALSE(picture_fits({1, PICTURE_SIDE_MAX + 1}));
    EXPECT_FALSE(picture_fits({8193, 8193}));
}

TEST(PictureLayout, NumberedFiles) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(numbered_files("map.png", 3), (Names{"map.png", "map-2.png", "map-3.png"}));
    EXPECT_EQ(numbered_files("out/a.b/map.png", 2),
              (Names{"out/a.b/map.png", "out/a.b/map-2.png"}));
    EXPECT_EQ(numbered_files("out/a.b/map", 2), (Names{"out/a.b/map", "out/a.b/map-2"}));
    EXPECT_EQ(numbered_files(".png", 2), (Names{".png", ".png-2"}));
    EXPECT_EQ(numbered_files("map.png", 1), (Names{"map.png"}));
}

}  // namespace
}  // namespace qv20::yield
