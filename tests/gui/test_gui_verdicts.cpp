// The status line's verdict of a failed attach through the real engine and libusb, against a
// boot loader that answers one step wrongly: the verdict comes from the board's result, so a
// bad init answer and a bad chunk answer read alike ("Error: " and the board's failure line).
// QV20_ATTACH_CASE names the boot loader's script, and with it the verdict expected.

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include "gui/DDR_Main.h"
#include "tests/gui/window_test_support.h"

namespace {

// The verdict for each boot loader script (gui_attach_NAME.json).
QString expected_verdict(const QByteArray& script) {
    if (script == "init_ack") {
        return QStringLiteral("Error: Ack error 5");
    }
    if (script == "chunk") {
        return QStringLiteral("Error: Ack size error 5 4096");
    }
    // The length not echoed, as a board whose firmware already runs answers: the hint comes
    // from the failure's kind.
    if (script == "init_length") {
        return QStringLiteral(
            "Error: Length error: this board is already attached: power it up "
            "again to attach anew");
    }
    return QStringLiteral("no such case: ") + QString::fromLatin1(script);
}

}  // namespace

class GuiVerdictsTest : public QObject {
    Q_OBJECT
  private slots:
    void attachFailureReadsAsTheBoardsFailure();

  private:
    QTemporaryDir workdir;
};

void GuiVerdictsTest::attachFailureReadsAsTheBoardsFailure() {
    QVERIFY(QDir::setCurrent(workdir.path()));
    for (const auto& [name, size] : {std::pair<const char*, int>{"enc_qv20_mirlo_init.bin", 16},
                                     std::pair<const char*, int>{"mirlo_ddr.bin", 5000}}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, '\x11'));
    }
    DDR_Main::Ui window;
    window.ui.pushButton_a->click();
    finish_jobs(window);
    QCOMPARE(window.statusLine().verdictLabel()->text(),
             expected_verdict(qgetenv("QV20_ATTACH_CASE")));
    QVERIFY(window.statusLine().verdictLabel()->styleSheet().contains("#cf222e"));
}

QTEST_MAIN(GuiVerdictsTest)
#include "test_gui_verdicts.moc"
