#include "gui/emitting_stream.h"

#include <cstdio>
#include <mutex>

#include "base/output.h"

namespace qv20gui {

void EmittingStream::write(std::string_view piece) {
    emit textWritten(QString::fromUtf8(piece.data(), static_cast<int>(piece.size())));
}

void EmittingStream::write(const QString& piece) {
    emit textWritten(piece);
}

// The sinks outlive the window: the engine may still be writing from a job when the window is
// destroyed. The relay is shared by the sinks and cut off under its lock, so no write can be
// half-way into a stream that is being destroyed.
struct StreamReplacement::Relay {
    std::mutex lock;
    EmittingStream* stream;

    void write(std::string_view piece, std::FILE* console) {
        std::lock_guard<std::mutex> guard(lock);
        if (stream != nullptr) {
            stream->write(piece);
            return;
        }
        std::fwrite(piece.data(), 1, piece.size(), console);
        std::fflush(console);
    }
};

StreamReplacement::StreamReplacement(EmittingStream& stream) : relay_(std::make_shared<Relay>()) {
    relay_->stream = &stream;
    auto relay = relay_;
    qv20::out::set_stdout_sink([relay](std::string_view piece) { relay->write(piece, stdout); });
    qv20::out::set_stderr_sink([relay](std::string_view piece) { relay->write(piece, stderr); });
}

StreamReplacement::~StreamReplacement() {
    std::lock_guard<std::mutex> guard(relay_->lock);
    relay_->stream = nullptr;
}

}  // namespace qv20gui
