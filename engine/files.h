#pragma once

#include <cstdint>
#include <string>

#include "base/output.h"
#include "usblink/xusbcom.h"

namespace qv20 {

// Reads a board image (init blob, firmware, writer or DDR image) whole, up to the bound of its
// kind (base/input_kinds.h). On failure prints `failed_line` to `lines` and raises ExitRequest
// carrying the error's text.
Bytes read_input(const std::string& path, const std::string& failed_line, out::LinePrinter& lines);

// As read_input, for a payload that goes to a board under a length field: an empty file, or
// one longer than `max_size`, is refused before it is read whole: prints "{name} is empty" or
// "{name} is too long: {size} bytes, at most {max_size} fit" and raises ExitRequest(3), as for
// a file that is missing. `name` is the file's name as the user knows it.
Bytes read_payload(const std::string& path, const std::string& name, const std::string& failed_line,
                   uint64_t max_size, out::LinePrinter& lines);

}  // namespace qv20
