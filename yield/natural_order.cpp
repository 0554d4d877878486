/*
 * Compares names piece by piece, digit runs by value and other characters by byte, and builds the
 * sorting and the bounded list on that one order. Digits are compared as text and not converted,
 * so a number of any length works.
 */
#include "yield/natural_order.h"

#include <algorithm>

namespace qv20::yield {
namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// The run of digits at `at`, without its leading zeros; `at` moves past it.
std::string_view number_at(std::string_view text, std::size_t& at, std::size_t& length) {
    const std::size_t from = at;
    while (at < text.size() && digit(text[at])) {
        ++at;
    }
    length = at - from;
    std::size_t significant = from;
    // Stops before the last digit, so "000" yields "0" with length 3 and "007" yields "7".
    while (significant + 1 < at && text[significant] == '0') {
        ++significant;
    }
    return text.substr(significant, at - significant);
}

}  // namespace

bool natural_less(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t length_a = 0;
            std::size_t length_b = 0;
            const std::string_view x = number_at(a, i, length_a);
            const std::string_view y = number_at(b, j, length_b);
            // Without leading zeros, the longer run is the larger number: "9" comes before "10".
            // At equal size, text order is numeric order.
            if (x.size() != y.size()) {
                return x.size() < y.size();
            }
            if (x != y) {
                return x < y;
            }
            if (length_a != length_b) {
                return length_a < length_b;
            }
            continue;
        }
        if (a[i] != b[j]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        }
        ++i;
        ++j;
    }
    // At least one name is used up here, so this holds only when `a` is a proper prefix of `b`;
    // equal names give false, as sorting requires.
    return a.size() - i < b.size() - j;
}

void natural_sort(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return natural_less(a, b); });
}

void FirstNames::add(std::string name) {
    ++count_;
    const auto at = std::upper_bound(
        names_.begin(), names_.end(), name,
        [](const std::string& a, const std::string& b) { return natural_less(a, b); });
    // A name past the kept ones can be dropped for good, as later additions only push it further
    // back. Keeping 2 with "1" and "3" held, "2" goes in at 1 and "3" is popped.
    if (static_cast<std::size_t>(at - names_.begin()) >= kept_) {
        return;
    }
    names_.insert(at, std::move(name));
    if (names_.size() > kept_) {
        names_.pop_back();
    }
}

}  // namespace qv20::yield
