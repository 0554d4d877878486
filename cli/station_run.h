#pragma once

// One run of the command line as a test station sees it: the boards to serve, each board's
// line after an --all run, the results log and the transfer trace.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/report_log.h"
#include "cli/command_line.h"
#include "engine/station.h"

namespace qv20 {

// One plug-in of a board under --watch: the board at `port`, the count of plug-ins at that port
// in this session, and how its operations ended (the first one that did not pass).
struct PlugIn {
    std::string port;
    int plug = 0;
    // The device number of its board: as the bus showed it at the plug-in, then as each of its
    // operations left it (a writer's return gives a new one). Its operations serve only the
    // board at `port` with this number: a board swapped in meanwhile is another plug-in.
    int device = 0;
    BoardOutcome outcome = BoardOutcome::pass;
    std::string message;
    // The first of its report lines that could not be written, as the system says why ("No
    // space left on device"); empty when every line was.
    std::string report_error;
    // Where its operations print their own lines ("SPI", the summary), labelled with its port,
    // while the --watch worker serves it.
    out::LinePrinter* lines = nullptr;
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

    // Opens the results log and the trace file again when SIGHUP asked for it (a rotated log);
    // a file that cannot be opened is said at once and kept as the report's trouble. Called
    // before every line and by a station that serves for long.
    void reopen_if_asked();

    // The report line of a plug-in that a stop kept from starting: `operation` (its first) with
    // `arguments`, "not started". Its trouble goes into the plug-in's report_error.
    void report_not_started(PlugIn& plug, const std::string& operation,
                            const std::vector<std::string>& arguments);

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
    // With --all: the action after an attach serves only the boards whose attach passed, each
    // as it was attached; the others get a "not started" line for it.
    // How many report lines could not be written so far.
    int lines_not_written() const {
        std::lock_guard<std::mutex> guard(result_lock_);
        return lines_not_written_;
    }

  private:
    struct Operation {
        std::string name;
        std::vector<std::string> arguments;
        int results = 0;
        // The boards whose line came as they ended, not to be told again at the end.
        std::set<std::string> told;
    };

    // The station of one operation: the choice of the command line, and each board's result
    // passed on to on_result.
    class OperationStation : public Station {
      public:
        OperationStation(StationRun& run, Operation& operation, PlugIn* plug);
        void first_of_many(std::size_t found, const std::string& served) const override;
        void board_finished(const BoardResult& result) const override;
        void board_ended(const BoardResult& result) const override;

      private:
        StationRun& run_;
        Operation& operation_;
        // --all outside a plug-in: each board's line as it ends.
        bool tell_each_ = false;
        PlugIn* plug_;
    };

    void on_result(Operation& operation, const BoardResult& result, PlugIn* plug);
    // The boards an operation serves: the plug-in's, the attached ones, or the command line's.
    BoardChoice choice(const PlugIn* plug) const;
    // --all: each board whose attach did not pass, "not started" for `operation`.
    void not_attached_lines(const Operation& operation);
    // Writes the line; answers why it could not be written, empty when it was.
    std::string report(const Operation& operation, const PlugIn* plug, const BoardResult* result,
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
    // Guards any_failed_, report_error_, trace_error_ and lines_not_written_: the boards' device
    // threads, --watch's workers and the link's trace observer (on any board's thread) set them at
    // once.
    mutable std::mutex result_lock_;
    bool any_failed_ = false;
    std::string report_error_;
    std::string trace_error_;
    int lines_not_written_ = 0;
    // --all after an attach: the boards it attached (path, device number) and those it did not.
    bool attached_ = false;
    std::vector<std::pair<std::string, int>> attached_boards_;
    std::vector<std::string> not_attached_;
    // Guards trace_: each board's transfer lines, kept for its report line, are added on that
    // board's device thread and taken on the operation's thread.
    std::mutex trace_lock_;
    std::map<std::string, std::vector<std::string>> trace_;
};

}  // namespace qv20
