#include "base/output.h"

#include <cstdio>
#include <mutex>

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

void write_file(std::FILE* file, std::string_view piece) {
    std::fwrite(piece.data(), 1, piece.size(), file);
    std::fflush(file);
}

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

void set_stdout_sink(Sink sink) {
    install(&Streams::out, std::move(sink));
}
void set_stderr_sink(Sink sink) {
    install(&Streams::err, std::move(sink));
}

// The sink is taken out under the lock and called outside it, so a slow sink never holds up
// the other threads' writes and a sink may itself be replaced while a piece is on its way.
void write_out(std::string_view piece) {
    if (auto sink = current(&Streams::out)) {
        (*sink)(piece);
    } else {
        write_file(stdout, piece);
    }
}

void write_err(std::string_view piece) {
    if (auto sink = current(&Streams::err)) {
        (*sink)(piece);
    } else {
        write_file(stderr, piece);
    }
}

}  // namespace qv20::out
