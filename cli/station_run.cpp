#include "cli/station_run.h"

#include "base/board_line.h"
#include "base/interrupt.h"
#include "base/output.h"
#include "engine/operations.h"
#include "engine/report_line.h"

#include <system_error>

namespace qv20 {
namespace {

// --all outranks --port; with neither, the first board is served.
BoardChoice choice_of(const CommandLine& line) {
    if (line.all) {
        return BoardChoice::every_board();
    }
    if (!line.port.empty()) {
        return BoardChoice::at(line.port);
    }
    return BoardChoice::first_board();
}

}  // namespace

// `line` is kept by reference and must outlive the run.
StationRun::StationRun(const CommandLine& line)
    : line_(line), session_(new_session_id()), host_(host_name()) {
    if (!line.report.empty()) {
        log_ = std::make_unique<ReportLog>(line.report);
    }
    if (!line.trace_file.empty()) {
        trace_file_ = std::make_unique<ReportLog>(line.trace_file, "trace");
    }
    if (line.trace) {
        // Set up last: a constructor that throws runs no destructor, so a log that fails to open
        // must not leave behind a callback holding `this`.
        trace_transfers([this](const std::string& board, const std::string& text) {
            write_trace(text);
            // Gathered only when there is a results log, since report is what empties the lists.
            if (log_) {
                std::lock_guard<std::mutex> guard(trace_lock_);
                trace_[board].push_back(text);
            }
        });
    }
}

StationRun::~StationRun() {
    // The callback holds `this`, so it is replaced before the members go away.
    if (line_.trace) {
        trace_transfers({});
    }
}

void StationRun::reopen_if_asked() {
    if (!take_reopen_request()) {
        return;
    }
    for (ReportLog* file : {log_.get(), trace_file_.get()}) {
        if (file == nullptr) {
            continue;
        }
        try {
            file->reopen();
        } catch (const std::system_error& error) {
            out::write_err(std::string(error.what()) + "\n");
            std::lock_guard<std::mutex> guard(result_lock_);
            if (report_error_.empty()) {
                report_error_ = error.what();
            }
        }
    }
}

void StationRun::report_not_started(PlugIn& plug, const std::string& operation_name,
                                    const std::vector<std::string>& arguments) {
    const Operation operation{operation_name, arguments, 0, {}};
    BoardResult result;
    result.board = plug.port;
    result.operation = operation_name;
    result.outcome = BoardOutcome::not_started;
    result.message = result_word(BoardOutcome::not_started);
    result.failure = Failure::not_started;
    plug.report_error = report(operation, &plug, &result, result.outcome, result.message);
}

void StationRun::write_trace(const std::string& text) {
    if (!trace_file_) {
        out::write_err(text + "\n");
        return;
    }
    reopen_if_asked();
    // A trace that cannot be written is told once the run has ended, as the report's trouble.
    try {
        trace_file_->append_line(text);
    } catch (const std::system_error& error) {
        std::lock_guard<std::mutex> guard(result_lock_);
        if (trace_error_.empty()) {
            trace_error_ = error.what();
        }
    }
}

void StationRun::perform(const std::string& operation_name,
                         const std::vector<std::string>& arguments,
                         const std::function<void(const Station&)>& action, PlugIn* plug) {
    Operation operation{operation_name, arguments, 0, {}};
    const OperationStation station(*this, operation, plug);
    // A conversion serves no board: its line has none. An operation that ended before any
    // board leaves no line; its error is on standard error and in the status. A plug-in always
    // has its board's line, also when the board could not be opened or had left by then.
    const bool boardless = operation_name == "convert";
    // The boards whose attach failed are told once the action has ended, however it ended.
    bool not_attached_told = !(attached_ && operation_name != "attach");
    const auto tell_not_attached = [&] {
        if (!not_attached_told) {
            not_attached_told = true;
            not_attached_lines(operation);
        }
    };
    try {
        // With no board attached there is none to serve.
        if (not_attached_told || !attached_boards_.empty()) {
            action(station);
        }
        tell_not_attached();
    } catch (...) {
        tell_not_attached();
        const std::string message = error_text(std::current_exception());
        if (boardless) {
            report(operation, plug, nullptr, BoardOutcome::error, message);
        } else if (plug != nullptr && operation.results == 0) {
            BoardResult result;
            result.board = plug->port;
            result.operation = operation_name;
            result.outcome = BoardOutcome::error;
            result.message = message;
            result.failure = error_failure(std::current_exception());
            const std::string not_written =
                report(operation, plug, &result, result.outcome, message);
            if (plug->report_error.empty()) {
                plug->report_error = not_written;
            }
        }
        throw;
    }
    if (boardless) {
        report(operation, plug, nullptr, BoardOutcome::pass, "");
    }
}

BoardChoice StationRun::choice(const PlugIn* plug) const {
    if (plug != nullptr) {
        return BoardChoice::at(plug->port, plug->device);
    }
    if (!attached_) {
        return choice_of(line_);
    }
    std::vector<std::string> paths;
    std::vector<int> devices;
    for (const auto& [path, device] : attached_boards_) {
        paths.push_back(path);
        devices.push_back(device);
    }
    return BoardChoice::among(std::move(paths), std::move(devices));
}

void StationRun::not_attached_lines(const Operation& operation) {
    for (const std::string& board : not_attached_) {
        BoardResult result;
        result.board = board;
        result.operation = operation.name;
        result.outcome = BoardOutcome::not_started;
        result.message = result_word(BoardOutcome::not_started);
        result.failure = Failure::not_started;
        std::string text = board_line(board, result.outcome, {});
        const std::string not_written =
            report(operation, nullptr, &result, result.outcome, result.message);
        if (!not_written.empty()) {
            text += "; report: " + not_written;
        }
        out::write_out(text + "\n");
    }
}

StationRun::OperationStation::OperationStation(StationRun& run, Operation& operation, PlugIn* plug)
    : run_(run), operation_(operation), plug_(plug) {
    boards = run.choice(plug);
    label_lines = run.line_.all || plug != nullptr;
    if (plug != nullptr) {
        lines = plug->lines;
    }
    progress_lines = run.line_.progress_lines;
    timeout_s = run.line_.timeout;
    errors_per_board = label_lines;
    tell_each_ = run.line_.all && plug == nullptr;
}

void StationRun::OperationStation::board_finished(const BoardResult& result) const {
    if (tell_each_) {
        run_.on_result(operation_, result, plug_);
    }
}

void StationRun::OperationStation::first_of_many(std::size_t found,
                                                 const std::string& served) const {
    out::write_err(std::to_string(found) + " boards found; serving " + served +
                   " (choose with --port, or --all)\n");
}

void StationRun::OperationStation::board_ended(const BoardResult& result) const {
    run_.on_result(operation_, result, plug_);
}

// Told once per board: as it ended (--all), else at the operation's end. The report line comes
// first, so that the board's own line says at once when it could not be written. Each line is
// one write: boards ending at once never share a line.
void StationRun::on_result(Operation& operation, const BoardResult& result, PlugIn* plug) {
    if (!operation.told.insert(result.board).second) {
        return;
    }
    ++operation.results;
    if (result.outcome != BoardOutcome::pass) {
        std::lock_guard<std::mutex> guard(result_lock_);
        any_failed_ = true;
    }
    if (plug != nullptr && result.device != 0) {
        plug->device = result.device;
    }
    if (plug == nullptr && line_.all && operation.name == "attach") {
        // Told one board at a time (board_pool), then at the end for the others.
        attached_ = true;
        if (result.outcome == BoardOutcome::pass) {
            attached_boards_.emplace_back(result.board, result.device);
        } else {
            not_attached_.push_back(result.board);
        }
    }
    const std::string not_written =
        report(operation, plug, &result, result.outcome, result.message);
    if (plug != nullptr) {
        if (plug->outcome == BoardOutcome::pass) {
            plug->outcome = result.outcome;
            plug->message = result.message;
        }
        if (plug->report_error.empty()) {
            plug->report_error = not_written;
        }
    } else if (line_.all) {
        std::string text =
            board_line(result.board, result.outcome, result.message, out::colour_on(stdout));
        if (!not_written.empty()) {
            text += "; report: " + not_written;
        }
        out::write_out(text + "\n");
    }
}

std::string StationRun::report(const Operation& operation, const PlugIn* plug,
                               const BoardResult* result, BoardOutcome outcome,
                               const std::string& message) {
    if (!log_) {
        return {};
    }
    reopen_if_asked();
    ReportRun run{operation.name, operation.arguments, line_.option_words, session_,
                  host_,          line_.label};
    if (plug != nullptr) {
        run.plug = plug->plug;
    }
    std::vector<std::string> trace;
    if (line_.trace && result != nullptr) {
        trace = take_trace(result->board);
    }
    const std::string line = report_line(run, result, outcome, message,
                                         line_.trace && result != nullptr ? &trace : nullptr);
    // A line that cannot be written does not hide the others' lines or the summary: the first
    // such error is told once the run has ended.
    try {
        log_->append(line);
    } catch (const std::system_error& error) {
        std::lock_guard<std::mutex> guard(result_lock_);
        ++lines_not_written_;
        if (report_error_.empty()) {
            report_error_ = error.what();
        }
        return error.code().message();
    }
    return {};
}

std::vector<std::string> StationRun::take_trace(const std::string& board) {
    std::lock_guard<std::mutex> guard(trace_lock_);
    std::vector<std::string> lines;
    // The swap leaves an empty list behind, so the board's next operation reports only its own
    // transfers.
    lines.swap(trace_[board]);
    return lines;
}

}  // namespace qv20
