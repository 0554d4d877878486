#pragma once

#include <string>

#include "usblink/xusbcom.h"

namespace qv20 {

// Reads an input file whole. On failure prints `failed_line` and raises ExitRequest carrying
// the error's text.
Bytes read_input(const std::string& path, const std::string& failed_line);

}  // namespace qv20
