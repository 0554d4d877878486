// The bound of a results log counts the bytes as gzip gives them: a small file of many
// compressed members can give far more than it holds.

#include "yield/line_source.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "tests/support/temp_dir.h"

namespace qv20::yield {
namespace {

// `members` gzip members one after another, each holding `text`.
void write_members(const std::string& path, const std::string& text, int members) {
    for (int i = 0; i < members; ++i) {
        gzFile file = gzopen(path.c_str(), i == 0 ? "wb" : "ab");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())),
                  static_cast<int>(text.size()));
        gzclose(file);
    }
}

struct Read {
    int lines = 0;
    LineSource::Next last = LineSource::Next::END;
    std::string error;
};

Read read_all(const std::string& path, uint64_t bound) {
    Read read;
    std::string error;
    const auto source = LineSource::open(path, error, bound);
    EXPECT_TRUE(source) << error;
    std::string line;
    while ((read.last = source->next(line)) == LineSource::Next::LINE) {
        ++read.lines;
    }
    read.error = source->error();
    return read;
}

TEST(LineSource, TheBoundHoldsForWhatGzipGives) {
    const std::string dir = qv20test::make_temp_dir("qv20-line-source");
    const std::string path = dir + "/r.jsonl.gz";
    // 100 lines of 10 bytes in each member: 1000 bytes a member, a few dozen compressed.
    std::string member;
    for (int i = 0; i < 100; ++i) {
        member += "{\"n\":123}\n";
    }
    struct Case {
        int members;
        uint64_t bound;
        LineSource::Next last;
    };
    for (const Case c :
         {Case{3, 3000, LineSource::Next::END}, Case{4, 3000, LineSource::Next::FAILED},
          Case{70, 3000, LineSource::Next::FAILED}}) {
        SCOPED_TRACE(c.members);
        write_members(path, member, c.members);
        const Read read = read_all(path, c.bound);
        EXPECT_EQ(read.last, c.last);
        if (c.last == LineSource::Next::FAILED) {
            EXPECT_EQ(read.error, "longer than 3000 bytes, more than a results log can be");
            EXPECT_LE(read.lines, 300);
        } else {
            EXPECT_EQ(read.lines, 300);
        }
    }
    if (!::testing::Test::HasFailure()) {
        std::filesystem::remove_all(dir);
    } else {
        std::cout << "kept " << dir << "\n";
    }
}

}  // namespace
}  // namespace qv20::yield
