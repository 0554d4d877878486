#pragma once

// A background job: one engine operation with its arguments, copied when the job is made so
// that later edits in the window do not reach it. The operation's result is never handed back;
// how it ended is printed, like all its other text, and told to the window's end handler.

#include <QRunnable>
#include <functional>
#include <string>
#include <utility>

namespace qv20gui {

// How a job ended, for the window's status line.
struct JobEnd {
    enum class Kind {
        Returned,
        // Ended by a stop request (ExitRequest 130).
        Stopped,
        // Ended by an ExitRequest: `text` is its message, or empty when it carries a status only.
        ExitRequest,
        // Ended by any other error, `text` being its own.
        Error,
    };
    Kind kind = Kind::Returned;
    std::string text;
    int status = 0;
    // For a bare status: the line the operation printed before it ended ("Device not found").
    std::string said;
};

class Worker : public QRunnable {
  public:
    template <class Operation, class... Args>
    explicit Worker(Operation operation, Args... args)
        : job_([operation, args...]() { operation(args...); }) {}

    // Called on the pool thread after the ending's message has been printed.
    void onEnd(std::function<void(const JobEnd&)> handler) { endHandler_ = std::move(handler); }

    // Never lets anything escape: an exception leaving a pool thread would end the process.
    void run() override;

  private:
    JobEnd runJob();

    std::function<void()> job_;
    std::function<void(const JobEnd&)> endHandler_;
};

}  // namespace qv20gui
