#pragma once

// The text sink that stands in for the process's standard output and standard error while a
// calibration window is open: every write becomes one textWritten signal, so text written on
// any thread reaches the window's filter on the GUI thread, piece by piece, in order.

#include <QObject>
#include <QString>
#include <memory>
#include <string_view>

namespace qv20gui {

class EmittingStream : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Any thread. The engine hands over bytes; file names in them may hold any character, so
    // they are read as UTF-8 and a malformed sequence becomes a replacement character.
    void write(std::string_view piece);
    void write(const QString& piece);
    // Writers may flush after a meter redraw; nothing is ever held back, so there is nothing to do.
    void flush() {}

  signals:
    void textWritten(const QString& text);
};

// Installs `stream` as the engine's standard output and standard error for every thread.
// While the returned guard lives, pieces go to the stream; once it is destroyed (the window
// is gone), pieces still arriving from a running job go to the real console instead of a
// stream that no longer exists.
class StreamReplacement {
  public:
    explicit StreamReplacement(EmittingStream& stream);
    ~StreamReplacement();
    StreamReplacement(const StreamReplacement&) = delete;
    StreamReplacement& operator=(const StreamReplacement&) = delete;

  private:
    struct Relay;
    std::shared_ptr<Relay> relay_;
};

}  // namespace qv20gui
