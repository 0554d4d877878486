#pragma once

// Small helpers shared by the window tests.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include "gui/calibration_window.h"

// Runs the GUI thread's queue twice: once for the pieces, once for the pane update that the
// last of them queued.
inline void deliver_queued() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

// Lets every job pressed so far end, then delivers the text they wrote to the pane.
inline void finish_jobs(qv20gui::CalibrationWindow& window) {
    QVERIFY(window.waitForJobs(10000));
    deliver_queued();
}

// Hands pieces to the filter the way the sink's queued signal does.
inline void deliver(qv20gui::CalibrationWindow& window, const QStringList& pieces) {
    for (const QString& piece : pieces) {
        window.normalOutputWritten(piece);
    }
    deliver_queued();
}

inline QString pane_text(QTextBrowser* pane) {
    return pane->toPlainText();
}

// Seeds the pane with text of an earlier task, through the filter like any engine text.
inline void seed_pane(qv20gui::CalibrationWindow& window, const QString& text) {
    deliver(window, {text});
}

// Answers Qt's own file dialog as soon as it is open: picks `pick`, or cancels when empty.
// Under wine the file dialog that a Browse button opens is never answered and the case would
// hang; the tests under wine set QV20_UNDER_WINE.
#define QV20_SKIP_FILE_DIALOG_UNDER_WINE()                                      \
    do {                                                                        \
        if (qEnvironmentVariableIsSet("QV20_UNDER_WINE")) {                     \
            QSKIP("the file dialog is not answered under wine; runs on Linux"); \
        }                                                                       \
    } while (false)

inline void answer_file_dialog(const QString& filter, const QString& pick) {
    QTimer::singleShot(0, [filter, pick] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->nameFilters(), QStringList{filter});
        if (pick.isEmpty()) {
            static_cast<QDialog*>(dialog)->reject();
        } else {
            dialog->selectFile(pick);
            static_cast<QDialog*>(dialog)->accept();
        }
    });
}
