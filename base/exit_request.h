#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace qv20 {

// The abort signal of engine operations. It carries either an exit status (0 orderly stop,
// 2 no board, 3 file not found) or the text of an underlying error, which counts as status 1.
class ExitRequest : public std::exception {
  public:
    explicit ExitRequest(int status) : status_(status), text_(std::to_string(status)) {}
    explicit ExitRequest(std::string message)
        : status_(1), text_(std::move(message)), has_message_(true) {}

    // The process exit status this request stands for.
    int status() const noexcept { return status_; }
    bool has_message() const noexcept { return has_message_; }
    // The status in decimal, or the message.
    const std::string& text() const noexcept { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    int status_;
    std::string text_;
    bool has_message_ = false;
};

// Raised for a text that should hold a number and does not, or a value too wide for its field.
// It is not an ExitRequest: it ends an operation as "any other error".
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace qv20
