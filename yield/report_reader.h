#pragma once

// Reads results logs line by line into a RunChooser.

#include <functional>
#include <string>

#include "yield/run_choice.h"

namespace qv20::yield {

// Told "FILE:LINE: what is wrong" for each line skipped, "FILE: why" for a file not read.
using Complaint = std::function<void(const std::string&)>;

struct ReadCount {
    long skipped_lines = 0;
    int unread_files = 0;
};

// Offers every SDH and SPI run of the file to `chooser`; a line that is not JSON or lacks a
// field is skipped and told to `complain`, and so is a file that cannot be read (the lines
// read before a read error stay offered).
ReadCount read_report(const std::string& path, RunChooser& chooser, const Complaint& complain);

}  // namespace qv20::yield
