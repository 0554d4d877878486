#pragma once

// The media and option words of the command line and the codes they stand for.

#include <string>

namespace qv20 {

// "DDR", "SPI", "SDH", "USBD" in any case; DEV_UNKNOWN for any other word.
int get_media(const std::string& media);
// "8BIT", "800", "667", "SETINFO" in any case; OPT_UNKNOWN for any other word.
int get_option(const std::string& option);

std::string to_upper(std::string word);

}  // namespace qv20
