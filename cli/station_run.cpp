#include "cli/station_run.h"

#include "base/board_line.h"
#include "base/output.h"
#include "engine/operations.h"
#include "engine/report_line.h"

#include <system_error>

namespace qv20 {
namespace {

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

StationRun::StationRun(const CommandLine& line)
    : line_(line), session_(new_session_id()), host_(host_name()) {
    if (!line.report.empty()) {
        log_ = std::make_unique<ReportLog>(line.report);
    }
    if (!line.trace_file.empty()) {
        trace_file_ = std::make_unique<ReportLog>(line.trace_file, "trace");
    }
    if (line.trace) {
        trace_transfers([this](const std::string& board, const std::string& text) {
            write_trace(text);
            if (log_) {
                std::lock_guard<std::mutex> guard(trace_lock_);
                trace_[board].push_back(text);
            }
        });
    }
}

StationRun::~StationRun() {
    if (line_.trace) {
        trace_transfers({});
    }
}

void StationRun::write_trace(const std::string& text) {
    if (!trace_file_) {
        out::write_err(text + "\n");
        return;
    }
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
    Operation operation{operation_name, arguments};
    const OperationStation station(*this, operation, plug);
    // A conversion serves no board: its line has none. An operation that ended before any
    // board leaves no line; its error is on standard error and in the status. A plug-in always
    // has its board's line, also when the board could not be opened or had left by then.
    const bool boardless = operation_name == "convert";
    try {
        action(station);
    } catch (...) {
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
            report(operation, plug, &result, result.outcome, message);
        }
        throw;
    }
    if (boardless) {
        report(operation, plug, nullptr, BoardOutcome::pass, "");
    }
}

StationRun::OperationStation::OperationStation(StationRun& run, Operation& operation, PlugIn* plug)
    : run_(run), operation_(operation), plug_(plug) {
    boards = plug != nullptr ? BoardChoice::at(plug->port) : choice_of(run.line_);
    label_lines = run.line_.all || plug != nullptr;
    progress_lines = run.line_.progress_lines;
    timeout_s = run.line_.timeout;
    errors_per_board = label_lines;
}

void StationRun::OperationStation::first_of_many(std::size_t found,
                                                 const std::string& served) const {
    out::write_err(std::to_string(found) + " boards found; serving " + served +
                   " (choose with --port, or --all)\n");
}

void StationRun::OperationStation::board_ended(const BoardResult& result) const {
    run_.on_result(operation_, result, plug_);
}

void StationRun::on_result(Operation& operation, const BoardResult& result, PlugIn* plug) {
    ++operation.results;
    if (result.outcome != BoardOutcome::pass) {
        std::lock_guard<std::mutex> guard(result_lock_);
        any_failed_ = true;
    }
    if (plug != nullptr) {
        if (plug->outcome == BoardOutcome::pass) {
            plug->outcome = result.outcome;
            plug->message = result.message;
        }
    } else if (line_.all) {
        out::print(board_line(result.board, result.outcome, result.message));
    }
    report(operation, plug, &result, result.outcome, result.message);
}

void StationRun::report(const Operation& operation, const PlugIn* plug, const BoardResult* result,
                        BoardOutcome outcome, const std::string& message) {
    if (!log_) {
        return;
    }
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
        if (report_error_.empty()) {
            report_error_ = error.what();
        }
    }
}

std::vector<std::string> StationRun::take_trace(const std::string& board) {
    std::lock_guard<std::mutex> guard(trace_lock_);
    std::vector<std::string> lines;
    lines.swap(trace_[board]);
    return lines;
}

}  // namespace qv20
