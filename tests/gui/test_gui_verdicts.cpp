// The status line's verdict of a failed attach through the real engine and libusb, against a
// boot loader that answers one step wrongly: the verdict comes from the board's result, so a
// bad init answer and a bad chunk answer read alike ("Error: " and the board's failure line).
// QV20_ATTACH_CASE names the boot loader's script, and with it the verdict expected. Also an SPI
// command block that no answer follows, as from a board whose boot loader still waits
// (gui_command_unanswered.json: the ACK's read, transfer 4, goes silent).

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include "gui/DDR_Main.h"
#include "gui/SD_Main.h"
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
    void unansweredCommandSaysAttachFirst();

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

// The hint comes from the failure's kind that the engine gives the unanswered command block.
void GuiVerdictsTest::unansweredCommandSaysAttachFirst() {
    SD_Main::Ui window;
    window.ui.radioButton_spi->click();
    window.ui.pushButton_w->click();
    finish_jobs(window);
    const QString verdict = window.statusLine().verdictLabel()->fullText();
    QVERIFY2(verdict.startsWith("Error: ") && verdict.contains("LIBUSB_ERROR_TIMEOUT") &&
                 verdict.endsWith(": attach it first"),
             qPrintable(verdict));
}

QTEST_MAIN(GuiVerdictsTest)
#include "test_gui_verdicts.moc"
