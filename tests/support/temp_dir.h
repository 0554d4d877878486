#pragma once

// The tests' one temporary-directory helper: a fresh, empty directory under the system's
// temporary directory, on Linux and Windows alike. The caller removes it, or leaves it for a
// look after a failure.

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qv20test {

inline std::string make_temp_dir(const std::string& prefix = "qv20-test") {
    std::random_device seed;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto path = base / (prefix + "-" + std::to_string(seed()));
        std::error_code error;
        if (std::filesystem::create_directory(path, error)) {
            return path.string();
        }
    }
    throw std::runtime_error("cannot create a directory under " + base.string());
}

}  // namespace qv20test
