#include "calibration_window.h"

#include <QTextBrowser>
#include <QTextCursor>

#include "output.h"
#include "output_filter.h"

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

void CalibrationWindow::printCheck(const char* message) {
    qv20::out::print(message);
}

void CalibrationWindow::clearPane() {
    pane_->clear();
}

void CalibrationWindow::normalOutputWritten(const QString& text) {
    const QString kept = filter_piece(text, bar_num);
    QTextCursor cursor = pane_->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(kept);
    pane_->setTextCursor(cursor);
}

}  // namespace qv20gui
