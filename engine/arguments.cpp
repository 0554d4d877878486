/*
 * Both checks run the engine's hexadecimal parser with the field's maximum and keep only whether
 * it yielded a value.
 */
#include "engine/arguments.h"

#include "engine/calibration.h"
#include "engine/numtext.h"

namespace qv20 {

bool is_test_length(std::string_view text) {
    return try_parse_hex(text, TEST_LENGTH_MAX).has_value();
}

bool is_sdh_setting(std::string_view text) {
    return try_parse_hex(text, SDH_SETTING_MAX).has_value();
}

}  // namespace qv20
