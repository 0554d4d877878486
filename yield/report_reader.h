#pragma once

// Reads results logs line by line into a RunChooser.

#include <functional>
#include <string>

#include "yield/line_set.h"
#include "yield/run_choice.h"

namespace qv20::yield {

// Told "FILE:LINE: what is wrong" for each line skipped, "FILE: why" for a file not read.
using Complaint = std::function<void(const std::string&)>;

struct ReadCount {
    long skipped_lines = 0;
    long not_json_lines = 0;    // of the skipped lines, those that are not JSON at all
    long repeated_lines = 0;    // identical to a line read before, counted once
    long new_runs = 0;          // runs offered: lines new to the set
    long other_host_lines = 0;  // runs of a station's copy that name another host: not offered
    int unread_files = 0;

    ReadCount& operator+=(const ReadCount& other);
};

// A station's copy of its own results logs: only its runs whose "host" is `station` are
// offered; the others (another host, or none) are counted in ReadCount::other_host_lines, each
// line once when `refused` keeps those met before (a file followed and read again).
struct HostCheck {
    std::string station;
    LineSet* refused = nullptr;
};

// Offers every SDH and SPI run of the file (compressed with gzip or not; "-" for standard
// input) to `chooser`; a line that is not JSON or lacks a field is skipped and told to
// `complain`, and so is a file that cannot be read (the lines read before a read error stay
// offered). A line identical to one in `seen` is passed over; without `seen`, only repeats
// within the file are. With `host`, the runs of another host are told once for the file.
ReadCount read_report(const std::string& path, RunChooser& chooser, const Complaint& complain,
                      LineSet* seen = nullptr, const HostCheck* host = nullptr);

// What read_report does with each line: `line` (without its end), line `number` of the file
// `name`, offered to `chooser` unless `lines` held it, or told to `complain`; counted in
// `count`; with `host`, a run of another host is counted, not offered. False when the rest of
// the file is not to be read (a UTF-16 file).
bool read_line(const std::string& line, long number, const std::string& name, RunChooser& chooser,
               const Complaint& complain, LineSet& lines, ReadCount& count,
               const HostCheck* host = nullptr);

// Tells `complain` "FILE: N lines name another host than STATION (or no host); not counted"
// when `count` has such lines.
void tell_other_hosts(const std::string& name, const ReadCount& count, const HostCheck& host,
                      const Complaint& complain);

}  // namespace qv20::yield
