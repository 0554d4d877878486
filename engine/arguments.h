#pragma once

// Checks that a front end may make of an operation's number texts before it starts the job,
// with the engine's own reading and limits, so that a field the front end accepts is never
// refused by the operation.

#include <string_view>

namespace qv20 {

// The test length of do_ddr_test: hexadecimal, with or without "0x", 32 bits at most.
bool is_test_length(std::string_view text);
// A PJ_DSL or PJ_DSH setting of do_sdh_test: hexadecimal, with or without "0x", 64 bits at most.
bool is_sdh_setting(std::string_view text);

}  // namespace qv20
