#pragma once

// A plant's copies of its stations' results logs (wendrel-yield --copies DIR): a folder
// DIR/NAME/ per station, named by the station's host name, holding its report station.jsonl
// and the files its rotation made of it (station.jsonl-YYYYMMDD, then .gz). A line there
// counts only for NAME: a station's operator can write a line naming another host into its
// own report.

#include <set>
#include <string>
#include <vector>

#include "yield/report_reader.h"

namespace qv20::yield {

struct StationFile {
    std::string path;     // DIR/NAME/FILE, DIR as given
    std::string station;  // NAME
};

class StationCopies {
  public:
    // The start of every file of a station's folder that is read.
    static constexpr const char* REPORT_NAME = "station.jsonl";

    explicit StationCopies(std::string dir) : dir_(std::move(dir)) {}

    // The regular files whose names start with "station.jsonl" in each folder of the folder,
    // stations in natural order (station-2 before station-10), each one's rotated files first
    // and station.jsonl last. Anything else there is named to `complain` as not read, once; a
    // folder that cannot be read is told once and counted as an unread file (the folder DIR
    // itself once until it can be read again).
    std::vector<StationFile> list(const Complaint& complain, ReadCount& count);

  private:
    std::vector<std::string> station_files(const std::string& folder, const Complaint& complain,
                                           ReadCount& count);
    void tell_once(const std::string& text, const Complaint& complain);

    std::string dir_;
    std::set<std::string> told_;
    bool unreadable_told_ = false;
};

}  // namespace qv20::yield
