#include "base/output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "base/board_rows.h"
#include "base/console.h"

namespace qv20::out {
namespace {

struct Streams {
    std::mutex lock;
    std::shared_ptr<const Sink> out;
    std::shared_ptr<const Sink> err;
};

Streams& streams() {
    static Streams s;
    return s;
}

std::atomic<int> failures[2];
std::atomic<bool> closed[2];

std::atomic<int>& failure_of(Stream stream) {
    return failures[stream == Stream::standard_output ? 0 : 1];
}

// While the boards' rows are up, a piece on their terminal goes above them.
void write_file(std::FILE* file, std::string_view piece) {
    if (detail::write_above_rows(file, piece)) {
        return;
    }
    detail::write_stream(file, piece);
}

}  // namespace

// A failed write is remembered, not raised: the run goes on so that its files and its report
// line are whole, and only the status tells.
// A Windows console takes the text as UTF-16, so that every name shows whatever its code page;
// anywhere else the bytes go out as they are.
void detail::write_stream(std::FILE* file, std::string_view piece) {
    if (write_to_console(file, piece)) {
        return;
    }
    const Stream stream = file == stdout ? Stream::standard_output : Stream::standard_error;
    if (closed[stream == Stream::standard_output ? 0 : 1].load()) {
        mark_failed(stream, EBADF);
    }
    errno = 0;
    const bool written = std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
    if (std::fflush(file) != 0 || !written) {
        mark_failed(stream, errno != 0 ? errno : EIO);
        // The stream keeps its error; a later piece is tried again.
        std::clearerr(file);
    }
}

namespace {

std::shared_ptr<const Sink> current(std::shared_ptr<const Sink> Streams::*which) {
    auto& s = streams();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.*which;
}

void install(std::shared_ptr<const Sink> Streams::*which, Sink sink) {
    auto& s = streams();
    auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard<std::mutex> guard(s.lock);
    s.*which = std::move(next);
}

}  // namespace

bool detail::has_sink(std::FILE* file) {
    return current(file == stdout ? &Streams::out : &Streams::err) != nullptr;
}

int failure(Stream stream) {
    return failure_of(stream).load();
}

void mark_failed(Stream stream, int error) {
    int none = 0;
    failure_of(stream).compare_exchange_strong(none, error);
}

void mark_closed(Stream stream) {
    closed[stream == Stream::standard_output ? 0 : 1].store(true);
}

void set_stdout_sink(Sink sink) {
    install(&Streams::out, std::move(sink));
}
void set_stderr_sink(Sink sink) {
    install(&Streams::err, std::move(sink));
}

namespace {

// The sink is taken out under the lock and called outside it, so a slow sink never holds up
// the other threads' writes and a sink may itself be replaced while a piece is on its way.
void send_out(std::string_view piece) {
    if (auto sink = current(&Streams::out)) {
        (*sink)(piece);
    } else {
        write_file(stdout, piece);
    }
}

}  // namespace

LinePrinter::LinePrinter(std::string label) : label_(std::move(label)) {}

LinePrinter::~LinePrinter() {
    try {
        end();
    } catch (...) {
        // A sink that fails while the board's run unwinds loses the last part of a line.
    }
}

void LinePrinter::end() {
    if (!open_line_.empty()) {
        std::string line = label_ + open_line_ + "\n";
        open_line_.clear();
        send_out(line);
    }
}

void LinePrinter::write(std::string_view piece) {
    if (label_.empty()) {
        send_out(piece);
        return;
    }
    for (auto end = piece.find('\n'); end != std::string_view::npos; end = piece.find('\n')) {
        send_out(label_ + open_line_ + std::string(piece.substr(0, end + 1)));
        open_line_.clear();
        piece.remove_prefix(end + 1);
    }
    open_line_ += piece;
}

LinePrinter& unlabelled() {
    static LinePrinter printer;
    return printer;
}

void write_out(std::string_view piece) {
    send_out(piece);
}

void write_err(std::string_view piece) {
    if (auto sink = current(&Streams::err)) {
        (*sink)(piece);
    } else {
        write_file(stderr, piece);
    }
}

}  // namespace qv20::out
