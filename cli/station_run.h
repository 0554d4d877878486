#pragma once

// One run of the command line as a test station sees it: the boards to serve, each board's
// line after an --all run, the results log and the transfer trace.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/report_log.h"
#include "engine/station.h"

namespace qv20 {

// One plug-in of a board under --watch: the board at `port`, the count of plug-ins at that port
// in this session, and how its operations ended (the first one that did not pass).
struct PlugIn {
    std::string port;
    int plug = 0;
    BoardOutcome outcome = BoardOutcome::pass;
    std::string message;
};

class StationRun {
  public:
    // Opens the results log (its errors raise before any board is touched) and starts the
    // trace when asked for.
    explicit StationRun(const CommandLine& line);
    ~StationRun();
    StationRun(const StationRun&) = delete;
    StationRun& operator=(const StationRun&) = delete;

    // Runs one operation ("attach", "DDR", "SDH", "SPI", "USBD", "convert") with the words it
    // took. A conversion leaves one report line without a board; the others one per board.
    // With `plug` (--watch) the operation serves the board of that plug-in alone: its lines
    // labelled, its results kept in `plug` rather than printed, its report lines with the field
    // "plug". Several threads may perform their plug-ins' operations at once.
    void perform(const std::string& operation_name, const std::vector<std::string>& arguments,
                 const std::function<void(const Station&)>& action, PlugIn* plug = nullptr);

    // A board failed or ended in an error in some operation so far.
    bool any_board_failed() const {
        std::lock_guard<std::mutex> guard(result_lock_);
        return any_failed_;
    }
    // The first report line that could not be written, as its error's text, else the first
    // trace line's; empty when none. Read once the boards have ended.
    std::string report_error() const {
        std::lock_guard<std::mutex> guard(result_lock_);
        return report_error_.empty() ? trace_error_ : report_error_;
    }

  private:
    struct Operation {
        std::string name;
        std::vector<std::string> arguments;
        int results = 0;
    };

    // The station of one operation: the choice of the command line, and each board's result
    // passed on to on_result.
    class OperationStation : public Station {
      public:
        OperationStation(StationRun& run, Operation& operation, PlugIn* plug);
        void first_of_many(std::size_t found, const std::string& served) const override;
        void board_ended(const BoardResult& result) const override;

      private:
        StationRun& run_;
        Operation& operation_;
        PlugIn* plug_;
    };

    void on_result(Operation& operation, const BoardResult& result, PlugIn* plug);
    void report(const Operation& operation, const PlugIn* plug, const BoardResult* result,
                BoardOutcome outcome, const std::string& message);
    std::vector<std::string> take_trace(const std::string& board);
    // A transfer's line to the trace file, or without one to standard error.
    void write_trace(const std::string& text);

    const CommandLine& line_;
    std::unique_ptr<ReportLog> log_;
    // --trace=FILE: the trace's own file, appended to line by line.
    std::unique_ptr<ReportLog> trace_file_;
    std::string session_;
    std::string host_;
    // Guards any_failed_, report_error_ and trace_error_: the boards' device threads, --watch's
    // workers and the link's trace observer (on any board's thread) set them at once.
    mutable std::mutex result_lock_;
    bool any_failed_ = false;
    std::string report_error_;
    std::string trace_error_;
    // Guards trace_: each board's transfer lines, kept for its report line, are added on that
    // board's device thread and taken on the operation's thread.
    std::mutex trace_lock_;
    std::map<std::string, std::vector<std::string>> trace_;
};

}  // namespace qv20
