#pragma once

// The parse of the argument words, kept apart from running them so that it can be tested
// without a board.

#include <string>
#include <vector>

namespace qv20 {

// What the words asked for. The -o and -w lists are empty when their switch was not given:
// the parser never lets either switch through without a word.
struct CommandLine {
    std::string config;
    bool attach = false;
    bool convert = false;
    bool version = false;
    std::vector<std::string> option_words;
    std::vector<std::string> write_words;
    // A test station's switches.
    bool list = false;
    std::string port;  // the one board to serve, by its USB path; empty for the first board
    bool all = false;
    std::string report;  // the results log to append to; empty for none
    bool trace = false;
    std::string trace_file;  // --trace=FILE: the trace into FILE; empty for standard error
    unsigned timeout = 0;    // bound on each board's whole run in seconds; 0 for none
    std::string label;       // the station's name for the batch or board; empty for none
    bool watch = false;      // --watch: serve every board as it is plugged in, until Ctrl+C
    // --watch -p PATH -p PATH ...: the ports served; empty for every port.
    std::vector<std::string> watch_ports;
    unsigned heartbeat_min = 0;   // --heartbeat MINUTES: the tally line that often; 0 for none
    bool wait = false;            // --wait: wait for a board when none is there yet
    unsigned wait_s = 0;          // --wait SECONDS: for at most this long; 0 until Ctrl+C
    unsigned settle_s = 0;        // --settle SECONDS: then until no board came for this long
    bool progress_lines = false;  // --progress lines: the meter as whole lines, one board too
};

struct ParseResult {
    enum class Kind {
        run,         // carry out `line`
        help,        // print `text` on standard output, status 0
        usage_error  // print `text` on standard error, status 2
    };
    Kind kind = Kind::run;
    CommandLine line;
    // The help, or the usage line and the parser's error, ending in a line end.
    std::string text;
};

// `given` are the argument words without the program name.
ParseResult parse_command_line(const std::vector<std::string>& given);

}  // namespace qv20
