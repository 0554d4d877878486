#pragma once

// The tests' one output capture: what the output layer writes while the object lives, standard
// output and standard error apart, as text and piece by piece; then the real streams again.
// Device threads may write at once; read the fields once they are done.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/output.h"

namespace qv20test {

class CapturedOutput {
  public:
    CapturedOutput() {
        qv20::out::set_stdout_sink(
            [this](std::string_view piece) { keep(piece, out, out_pieces); });
        qv20::out::set_stderr_sink(
            [this](std::string_view piece) { keep(piece, err, err_pieces); });
    }
    ~CapturedOutput() {
        qv20::out::set_stdout_sink({});
        qv20::out::set_stderr_sink({});
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    void clear() {
        const std::lock_guard<std::mutex> guard(lock_);
        out.clear();
        err.clear();
        out_pieces.clear();
        err_pieces.clear();
    }

    std::string out;
    std::string err;
    std::vector<std::string> out_pieces;
    std::vector<std::string> err_pieces;

  private:
    void keep(std::string_view piece, std::string& text, std::vector<std::string>& pieces) {
        const std::lock_guard<std::mutex> guard(lock_);
        text += piece;
        pieces.emplace_back(piece);
    }

    std::mutex lock_;
};

}  // namespace qv20test
