#pragma once

// Engine operations that only note how they were called, for the window tests that need no
// board. Each call is noted on the job's thread as one line, e.g. "spi_test 1 100 0".

#include <QString>
#include <QStringList>
#include <mutex>

#include "gui/window_operations.h"

class CallLog {
  public:
    void add(const QString& call) {
        std::lock_guard<std::mutex> guard(lock_);
        calls_ << call;
    }
    QStringList calls() const {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    // The boards each call was to serve: "first", "at 1-2", "all, labelled".
    void addBoards(const QString& boards) {
        std::lock_guard<std::mutex> guard(lock_);
        boards_ << boards;
    }
    QStringList boards() const {
        std::lock_guard<std::mutex> guard(lock_);
        return boards_;
    }

  private:
    mutable std::mutex lock_;
    QStringList calls_;
    QStringList boards_;
};

qv20gui::WindowOperations recording_operations(CallLog& log);
