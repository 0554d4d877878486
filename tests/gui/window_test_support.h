#pragma once

// Small helpers shared by the window tests.

#include <QCoreApplication>
#include <QTextBrowser>

#include "calibration_window.h"

// Lets every job pressed so far end, then delivers the text they wrote to the pane.
inline void finish_jobs(qv20gui::CalibrationWindow& window) {
    QVERIFY(window.waitForJobs(10000));
    QCoreApplication::sendPostedEvents();
}

inline QString pane_text(QTextBrowser* pane) {
    return pane->toPlainText();
}

// Seeds the pane with text of an earlier task, through the filter like any engine text.
inline void seed_pane(qv20gui::CalibrationWindow& window, const QString& text) {
    window.normalOutputWritten(text);
}
