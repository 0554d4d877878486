#pragma once

// A results log followed by its name while a station writes it (wendrel-yield --follow).

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "yield/line_set.h"
#include "yield/report_reader.h"
#include "yield/run_choice.h"

namespace qv20::yield {

class FollowedReport {
  public:
    explicit FollowedReport(std::string path) : path_(std::move(path)) {}
    // A station's copy: only the runs of `station` are read (HostCheck), the others told at
    // each look that met new ones.
    FollowedReport(std::string path, std::string station)
        : path_(std::move(path)), station_(std::move(station)) {}

    // Opens the file by its name and reads into `chooser` the whole lines added since the last
    // look; a line still being written (no end yet) waits for the next look. When the file no
    // longer holds what was read (it was rotated, replaced or truncated), it is read again from
    // its start: the lines read before are identical lines, which `lines` passes over. A
    // compressed file is read whole again each time it changes. A file that cannot be opened
    // is told to `complain` once, until it can be again.
    ReadCount look(RunChooser& chooser, const Complaint& complain, LineSet& lines);

  private:
    // How much of the bytes before `read_` are kept to recognise the file by.
    static constexpr std::size_t TAIL = 256;

    bool holds_tail(std::FILE* file) const;
    void start_again();
    void read_on(std::FILE* file, RunChooser& chooser, const Complaint& complain, LineSet& lines,
                 ReadCount& count, const HostCheck* host);
    void keep_tail(std::string_view consumed);

    std::string path_;
    std::string station_;  // empty: any host
    LineSet refused_;      // the other hosts' runs met, told once each
    uint64_t read_ = 0;    // bytes of whole lines read (a compressed file: its size)
    std::string tail_;     // the last bytes before read_, as the file held them
    long number_ = 0;      // lines read from the file's start
    bool compressed_ = false;
    bool told_ = false;   // the file could not be opened, and that was told
    bool stuck_ = false;  // a line that cannot be read on from: nothing more until it changes
};

}  // namespace qv20::yield
