#pragma once

// A background job: one engine operation with its arguments, copied when the job is made so
// that later edits in the window do not reach it. The operation's result is never handed back;
// how it ended is printed, like all its other text.

#include <QRunnable>
#include <functional>
#include <utility>

namespace qv20gui {

class Worker : public QRunnable {
  public:
    template <class Operation, class... Args>
    explicit Worker(Operation operation, Args... args)
        : job_([operation, args...]() { operation(args...); }) {}

    // Never lets anything escape: an exception leaving a pool thread would end the process.
    void run() override;

  private:
    std::function<void()> job_;
};

}  // namespace qv20gui
