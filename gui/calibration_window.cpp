#include "gui/calibration_window.h"

#include <QTextBrowser>
#include <QTextCursor>

#include "base/output.h"
#include "gui/output_filter.h"

namespace qv20gui {

CalibrationWindow::CalibrationWindow(WindowOperations operations, QWidget* parent)
    : QMainWindow(parent), ops(std::move(operations)) {
    // Two jobs of one window would talk to the same board at once; one at a time, in the
    // order pressed, keeps every press without that risk.
    threadpool.setMaxThreadCount(1);
}

// Jobs not yet started are dropped; a running one is waited for, since it still writes
// through this window's stream.
CalibrationWindow::~CalibrationWindow() {
    threadpool.clear();
    threadpool.waitForDone();
    replacement_.reset();
}

void CalibrationWindow::replaceStreams(QTextBrowser* pane) {
    pane_ = pane;
    connect(&outputStream, &EmittingStream::textWritten, this,
            &CalibrationWindow::normalOutputWritten);
    replacement_ = std::make_unique<StreamReplacement>(outputStream);
}

// Printed on the GUI thread, the message has been filtered before print returns; the flush
// puts it into the pane before the slot that printed it returns.
void CalibrationWindow::printCheck(const char* message) {
    qv20::out::print(message);
    flushPane();
}

// Text filtered before the clearing belongs to the earlier task and goes with the pane.
void CalibrationWindow::clearPane() {
    pending_.clear();
    pane_->clear();
}

// Laying the pane out again costs far more than filtering, and a calibration writes its map
// cell by cell; the pieces of one burst therefore reach the pane together, after the last of
// them, in a single insertion.
void CalibrationWindow::normalOutputWritten(const QString& text) {
    pending_ += plain_line_breaks(filter_piece(text, bar_num));
    if (!flushQueued_ && !pending_.isEmpty()) {
        flushQueued_ = true;
        QMetaObject::invokeMethod(this, &CalibrationWindow::flushPane, Qt::QueuedConnection);
    }
}

void CalibrationWindow::flushPane() {
    flushQueued_ = false;
    if (pending_.isEmpty()) {
        return;
    }
    QTextCursor cursor = pane_->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(pending_);
    pane_->setTextCursor(cursor);
    pending_.clear();
}

}  // namespace qv20gui
