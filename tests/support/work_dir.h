#pragma once

// A fresh working directory per test, restored afterwards, and what the operation under test
// printed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/captured_output.h"
#include "tests/support/kept_dir.h"
#include "tests/support/temp_dir.h"

namespace qv20::testing {

namespace fs = std::filesystem;

class WorkDir : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = qv20test::make_temp_dir("qv20-test");
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        qv20test::remove_unless_failed(dir_.string());
    }

    static void write_file(const fs::path& name, const std::string& bytes) {
        std::ofstream f(name, std::ios::binary);
        f << bytes;
    }
    static std::string read_file(const fs::path& name) {
        std::ifstream f(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    // Names in the working directory, to show that no temporary file was left behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    qv20test::CapturedOutput output_;

  private:
    fs::path old_;
};

}  // namespace qv20::testing
