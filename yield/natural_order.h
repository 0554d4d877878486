#pragma once

// Names in the order people count: "1-2" before "1-10", numbers compared as numbers.

#include <string>
#include <string_view>
#include <vector>

namespace qv20::yield {

// Digits runs compared by value (then by length, so "01" after "1"), the rest byte by byte.
bool natural_less(std::string_view a, std::string_view b);

void natural_sort(std::vector<std::string>& names);

// The first names in natural order of those added, so that a list of a million boards is not
// kept to show its first few; and how many were added.
class FirstNames {
  public:
    explicit FirstNames(std::size_t kept) : kept_(kept) {}
    void add(std::string name);
    const std::vector<std::string>& names() const { return names_; }
    std::size_t count() const { return count_; }

  private:
    std::size_t kept_;
    std::vector<std::string> names_;
    std::size_t count_ = 0;
};

}  // namespace qv20::yield
