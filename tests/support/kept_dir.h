#pragma once

// The end of a test's temporary directory: removed after a passing test, kept with its path
// printed after a failing one, for a look at what the program left there.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace qv20test {

inline void remove_unless_failed(const std::string& dir) {
    if (dir.empty()) {
        return;
    }
    if (testing::Test::HasFailure()) {
        std::cerr << "the test failed; its directory is kept: " << dir << "\n";
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace qv20test
