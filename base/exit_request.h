#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "base/failure.h"

namespace qv20 {

// The process exit statuses, for the command line, wendrel-pack and the windows' "SystemExit".
inline constexpr int STATUS_OK = 0;
// A message, a failed board or any other error.
inline constexpr int STATUS_FAILED = 1;
// A usage error, or no board where one is needed.
inline constexpr int STATUS_USAGE = 2;
inline constexpr int STATUS_NO_BOARD = 2;
// A required file is missing.
inline constexpr int STATUS_NO_FILE = 3;
// The run was stopped on request (Ctrl+C, Stop): 128 + SIGINT, as a shell reports it.
inline constexpr int STATUS_INTERRUPTED = 130;

// The abort signal of engine operations. It carries either an exit status (0 orderly stop,
// 2 no board, 3 file not found) or the text of an underlying error, which counts as status 1.
class ExitRequest : public std::exception {
  public:
    explicit ExitRequest(int status) : status_(status), text_(std::to_string(status)) {}
    // A bare status after a line that the operation has already printed: `said` is that line,
    // for a front end that shows why the operation ended without reading its text.
    ExitRequest(int status, std::string said)
        : status_(status), text_(std::to_string(status)), said_(std::move(said)) {}
    explicit ExitRequest(std::string message)
        : status_(STATUS_FAILED), text_(std::move(message)), has_message_(true) {}
    // An error of a board's run, with why as data (a USB error's kind).
    ExitRequest(std::string message, Failure failure)
        : status_(STATUS_FAILED),
          text_(std::move(message)),
          has_message_(true),
          failure_(failure) {}

    // The process exit status this request stands for.
    int status() const noexcept { return status_; }
    bool has_message() const noexcept { return has_message_; }
    // The status in decimal, or the message.
    const std::string& text() const noexcept { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }
    // The line printed before a bare status; empty when none was given.
    const std::string& said() const noexcept { return said_; }
    // Why the board's run ended: `interrupted` for a stop, `other` when not told.
    Failure failure() const noexcept {
        return status_ == STATUS_INTERRUPTED ? Failure::interrupted : failure_;
    }

  private:
    int status_;
    std::string text_;
    std::string said_;
    bool has_message_ = false;
    Failure failure_ = Failure::other;
};

// Raised for a text that should hold a number and does not, or a value too wide for its field.
// It is not an ExitRequest: it ends an operation as "any other error".
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace qv20
