#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/kept_dir.h"
#include "tests/support/sim_run.h"

// A working directory of its own per test (removed after a passing test), and the engine run in
// it under the virtual boards.
class BoardTest : public testing::Test {
  protected:
    void SetUp() override { dir = qv20test::make_temp_dir(); }
    void TearDown() override { qv20test::remove_unless_failed(dir); }

    void put(const std::string& name, const std::string& bytes) {
        qv20test::write_file(dir + "/" + name, bytes);
    }
    void put(const std::string& name, std::size_t size) {
        auto bytes = qv20test::pattern_bytes(size);
        put(name, std::string(bytes.begin(), bytes.end()));
    }

    qv20test::SimResult engine(const std::string& script, std::vector<std::string> words,
                               std::vector<std::string> sim_args = {});

    std::string dir;
};

// The lengths of one kind of transfer ("bulk_out", "bulk_in") of a board, in order.
std::vector<int> lengths(const qv20test::SimResult& r, const std::string& kind, int board = 0);
// The data of the board's bulk OUT transfers of exactly `length` bytes.
std::vector<std::string> out_data(const qv20test::SimResult& r, int length, int board = 0);
