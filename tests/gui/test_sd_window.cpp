// The SDH/SPI window: the enabling rule of "SD"/"SPI", which run a press starts with which
// option, its check messages and a watermark reset when a job starts.

#include <QtTest>

#include "gui/SD_Main.h"
#include "tests/gui/recording_operations.h"
#include "tests/gui/window_test_support.h"

// Drives the real window through its widgets, with operations that note their calls in a CallLog
// instead of reaching a board. A typical test sets the fields, seeds the pane with earlier output,
// presses a button, lets finish_jobs complete the job and then compares the log or the pane. The
// seeded text tells whether a press cleared the pane or added to it. Window and log are built anew
// for every test and data row, so no choice or watermark carries over.
class SdWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void startsWithEverythingEnabled();
    void enablingFollowsTheMediaChoice();
    void calibrationStart_data();
    void calibrationStart();
    void attachNeedsAFileName_data();
    void attachNeedsAFileName();
    void watermarkResetsWhenAJobStarts();
    void badSettingIsNamedAndStartsNothing_data();
    void badSettingIsNamedAndStartsNothing();
    void browsePutsThePickedInitBlobInTheField();

  private:
    QList<QWidget*> sdhOnlyWidgets() const {
        return {window->ui.radioButton_4bit, window->ui.radioButton_8bit, window->ui.lineEdit_dsl,
                window->ui.lineEdit_dsh};
    }
    // Clicks the named radio buttons from left to right; an empty string clicks nothing. A name
    // has to match an object name after "radioButton_", since findChild gives null otherwise. The
    // order matters: Qt ignores a click on a disabled button, so "8bit" has to come before "spi".
    void clickAll(const QString& names) {
        for (const QString& name : names.split(' ', Qt::SkipEmptyParts)) {
            window->findChild<QRadioButton*>("radioButton_" + name)->click();
        }
    }

    CallLog* log = nullptr;
    SD_Main::Ui* window = nullptr;
};

void SdWindowTest::init() {
    log = new CallLog;
    window = new SD_Main::Ui(recording_operations(*log));
}

// The window goes first, because its operations were made with a reference to the log.
void SdWindowTest::cleanup() {
    delete window;
    delete log;
}

void SdWindowTest::startsWithEverythingEnabled() {
    QCOMPARE(window->windowTitle(), QString("QV20 Calibration Tool SDH/SPI Mode"));
    QCOMPARE(window->size(), QSize(600, 800));
    // The caption with its mnemonic, Alt+L.
    QCOMPARE(window->ui.pushButton_w->text(), QString("Start Ca&libration"));
    for (QWidget* widget : sdhOnlyWidgets()) {
        QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));
    }
    for (auto* radio : window->findChildren<QRadioButton*>()) {
        QVERIFY2(!radio->isChecked(), qPrintable(radio->objectName()));
    }
}

// Media and bus width are two groups of their own; "SPI" disables the SDH settings without
// touching what they hold, also when clicked a second time.
void SdWindowTest::enablingFollowsTheMediaChoice() {
    clickAll("sd 8bit");
    window->ui.lineEdit_dsl->setText("1f");
    QVERIFY(window->ui.radioButton_sd->isChecked() && window->ui.radioButton_8bit->isChecked());
    for (QWidget* widget : sdhOnlyWidgets()) {
        QVERIFY(widget->isEnabled());
    }
    clickAll("spi");
    for (QWidget* widget : sdhOnlyWidgets()) {
        QVERIFY2(!widget->isEnabled(), qPrintable(widget->objectName()));
    }
    QVERIFY(window->ui.radioButton_8bit->isChecked());
    QCOMPARE(window->ui.lineEdit_dsl->text(), QString("1f"));
    // Clicking a radio button that is already checked emits clicked again but not toggled. The
    // settings must stay disabled, so a handler that flipped the state would fail here.
    clickAll("spi");
    QVERIFY(!window->ui.lineEdit_dsh->isEnabled());
    clickAll("sd");
    QVERIFY(window->ui.lineEdit_dsh->isEnabled());
}

// The call column is the line the log is expected to hold. Its last digit is 1 where the 8-bit
// button is checked and 0 otherwise, also when no width is chosen.
void SdWindowTest::calibrationStart_data() {
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("dsl");
    QTest::addColumn<QString>("dsh");
    QTest::addColumn<QString>("call");
    // With no media chosen the SPI test runs, and the empty settings raise no message because that
    // test does not take them.
    QTest::newRow("nothing chosen") << ""
                                    << ""
                                    << ""
                                    << "spi_test 1 100 0";
    // The 8-bit button is disabled by "spi" but stays checked, so the SPI call still ends in 1,
    // and the two settings are left out.
    QTest::newRow("8-bit carried into SPI") << "sd 8bit spi"
                                            << "1"
                                            << "2"
                                            << "spi_test 1 100 1";
    QTest::newRow("SD, no width") << "sd"
                                  << "0x1F"
                                  << "a0"
                                  << "sdh_test 2 200 '0x1F' 'a0' 0";
    QTest::newRow("SD, 4-bit") << "sd 4bit"
                               << "1"
                               << "2"
                               << "sdh_test 2 200 '1' '2' 0";
    QTest::newRow("SD, 8-bit") << "sd 8bit"
                               << "1"
                               << "2"
                               << "sdh_test 2 200 '1' '2' 1";
    // The check accepts blanks around a number, an upper-case prefix and the largest 64-bit value,
    // and the operation receives the text unaltered, blanks included.
    QTest::newRow("texts as typed") << "sd"
                                    << " 7 "
                                    << "0XFFFFFFFFFFFFFFFF"
                                    << "sdh_test 2 200 ' 7 ' '0XFFFFFFFFFFFFFFFF' 0";
    QTest::newRow("8-bit without a media") << "8bit"
                                           << ""
                                           << ""
                                           << "spi_test 1 100 1";
}

void SdWindowTest::calibrationStart() {
    QFETCH(QString, clicks);
    QFETCH(QString, dsl);
    QFETCH(QString, dsh);
    QFETCH(QString, call);
    clickAll(clicks);
    window->ui.lineEdit_dsl->setText(dsl);
    window->ui.lineEdit_dsh->setText(dsh);
    seed_pane(*window, "earlier output\n");
    window->ui.pushButton_w->click();
    finish_jobs(*window);
    QCOMPARE(log->calls(), QStringList{call});
    // The seeded line is gone: starting a job clears the pane before the job's own output arrives.
    QCOMPARE(pane_text(window->ui.textBrowser), "ran " + call + "\n");
}

void SdWindowTest::attachNeedsAFileName_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("pane");
    // A missing name adds its message below the earlier output and starts no job. The second row
    // starts one, so there the earlier output is cleared.
    QTest::newRow("empty") << ""
                           << "earlier output\nbin File missing!\n";
    QTest::newRow("full path passed whole") << "/home/u/fw/enc_qv20_sdh_init.bin"
                                            << "ran attach '/home/u/fw/enc_qv20_sdh_init.bin' 0\n";
}

void SdWindowTest::attachNeedsAFileName() {
    QFETCH(QString, file);
    QFETCH(QString, pane);
    window->ui.lineEdit_a->setText(file);
    seed_pane(*window, "earlier output\n");
    window->ui.pushButton_a->click();
    finish_jobs(*window);
    QCOMPARE(pane_text(window->ui.textBrowser), pane);
}

// After a run whose meter stopped at 60, the next run shows its progress from 0.
void SdWindowTest::watermarkResetsWhenAJobStarts() {
    seed_pane(*window, "\r 60%|######    |");
    QCOMPARE(window->watermark(), 60);
    window->ui.pushButton_w->click();
    // Read before finish_jobs, so the press itself has to reset the watermark; a reset made when
    // the job ends would come too late for its first redraws.
    QCOMPARE(window->watermark(), 0);
    finish_jobs(*window);
    // Starting from 0, the pieces 0 and 30 are shown, 20 is below 30 and is hidden, and 100 is
    // shown. Had the watermark stayed at 60, both 0 and 30 would be missing. The carriage returns
    // appear as line feeds in the pane's text.
    deliver(*window, {"\r  0%|", "\r 30%|", "\r 20%|", "\r100%|", "\n", "Test Pass", "\n"});
    QCOMPARE(pane_text(window->ui.textBrowser),
             QString("ran spi_test 1 100 0\n\n  0%|\n 30%|\n100%|\nTest Pass\n"));
}

void SdWindowTest::badSettingIsNamedAndStartsNothing_data() {
    QTest::addColumn<QString>("dsl");
    QTest::addColumn<QString>("dsh");
    QTest::addColumn<QString>("message");
    const QString dsl = "PJ_DSL is not a hexadecimal number!\n";
    const QString dsh = "PJ_DSH is not a hexadecimal number!\n";
    // Both fields are wrong, but one message is expected: the check stops at PJ_DSL.
    QTest::newRow("both empty: PJ_DSL first") << ""
                                              << "" << dsl;
    QTest::newRow("PJ_DSL with letters beyond f") << "1g"
                                                  << "0" << dsl;
    // This is one more than sixteen F digits, the value that calibrationStart expects to be
    // accepted.
    QTest::newRow("PJ_DSL above 64 bits") << "0x10000000000000000"
                                          << "0" << dsl;
    QTest::newRow("PJ_DSH empty") << "0x1f"
                                  << "" << dsh;
    QTest::newRow("PJ_DSH with a sign") << "1f"
                                        << "-2" << dsh;
}

void SdWindowTest::badSettingIsNamedAndStartsNothing() {
    QFETCH(QString, dsl);
    QFETCH(QString, dsh);
    QFETCH(QString, message);
    // "sd" has to be chosen first: under "spi" the fields are disabled and their contents are not
    // checked.
    clickAll("sd");
    window->ui.lineEdit_dsl->setText(dsl);
    window->ui.lineEdit_dsh->setText(dsh);
    seed_pane(*window, "earlier output\n");
    // Return in the field has to act like the start button, so this covers the keyboard path as
    // well as the check.
    QTest::keyClick(window->ui.lineEdit_dsh, Qt::Key_Return);
    QCOMPARE(pane_text(window->ui.textBrowser), "earlier output\n" + message);
    // Asked before finish_jobs, because afterwards a job started by mistake could already be over.
    QVERIFY(!window->busy());
    finish_jobs(*window);
    QCOMPARE(log->calls(), QStringList());
}

void SdWindowTest::browsePutsThePickedInitBlobInTheField() {
    QV20_SKIP_FILE_DIALOG_UNDER_WINE();
    QTemporaryDir dir;
    const QString path = dir.filePath("enc_qv20_sdh_init.bin");
    // The temporary QFile creates an empty file and closes it again at the end of the statement.
    QFile(path).open(QIODevice::WriteOnly);
    window->ui.lineEdit_a->setText("typed before");
    // The answer is set up before the click, as the dialog opens and closes within it. This first
    // round picks nothing and must leave the typed text alone; the second replaces it with the
    // full path.
    answer_file_dialog("bin(*.bin)", "");
    window->ui.pushButton_browse_a->click();
    QCOMPARE(window->ui.lineEdit_a->text(), QString("typed before"));
    answer_file_dialog("bin(*.bin)", path);
    window->ui.pushButton_browse_a->click();
    QCOMPARE(window->ui.lineEdit_a->text(), path);
}

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(SdWindowTest)
#include "test_sd_window.moc"
