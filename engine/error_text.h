#pragma once

// How an ended operation or board run is put into words for a front end.

#include <string>

#include "base/exit_request.h"
#include "engine/station.h"

namespace qv20 {

// Prints `line` to `lines` and ends the operation with the bare `status`; the request carries
// the line, so that a front end can show why without reading the printed text.
[[noreturn]] void end_after_line(const std::string& line, int status, out::LinePrinter& lines);

}  // namespace qv20
