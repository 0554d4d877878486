#pragma once

// A parameterised suite's case names from each case's own `name` field, so that a case's test
// name ("Board/HostFaults.Refused/WrongLength") stays the same from build to build and says
// which case it is: INSTANTIATE_TEST_SUITE_P(Board, HostFaults, Values(...),
// qv20test::CaseName()).

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace qv20test {

// GoogleTest takes letters, digits and underscores only: any other character becomes '_'.
inline std::string test_name(std::string text) {
    for (char& c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            c = '_';
        }
    }
    return text;
}

struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return test_name(info.param.name);
    }
};

}  // namespace qv20test
