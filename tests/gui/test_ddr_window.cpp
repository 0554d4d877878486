// The DDR window: which press starts which operation, its check messages, the pane and the
// watermark. The operations only note their calls; no board is needed.

#include <QFileDialog>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>

#include "base/exit_request.h"
#include "base/output.h"
#include "gui/DDR_Main.h"
#include "gui/output_filter.h"
#include "tests/gui/recording_operations.h"
#include "tests/gui/window_test_support.h"

// Each test drives a real DDR window through its widgets and reads the result from two places: the
// call log, which tells what was started with which arguments, and the pane, which tells what the
// user sees. Jobs run in the background, so a test calls finish_jobs before it compares what a job
// left behind.
class DdrWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void startsInItsInitialState();
    void calibrationStart_data();
    void calibrationStart();
    void convertNeedsAFileName_data();
    void convertNeedsAFileName();
    void attachAlwaysUsesTheDdrInitBlob();
    void checkMessageIsInThePaneBeforeTheSlotReturns();
    void everyJobStartsFromAClearWatermark();
    void jobEndingsArePrintedInThePane();
    void aPressDuringAJobStartsNothing();
    void browseReplacesOrKeepsTheField_data();
    void browseReplacesOrKeepsTheField();
    void paneIsFixedPitch();
    void paneFollowsOnlyWhileAtItsEnd();
    void saveLogWritesThePane();
    void savedLogNamesItsRun();
    void dialogStartsInTheFieldsFolder();
    void burstShowsAsEachPieceAppendedAlone_data();
    void burstShowsAsEachPieceAppendedAlone();

  private:
    // A window whose operations are the recording ones with some replaced.
    void reopenWith(const qv20gui::WindowOperations& ops) {
        // The old window goes before the new one is made, so two never exist at once. Pointers
        // taken from the old window's widgets are dead afterwards; fetch them after this call.
        delete window;
        window = new DDR_Main::Ui(ops);
    }

    CallLog* log = nullptr;
    DDR_Main::Ui* window = nullptr;
};

void DdrWindowTest::init() {
    log = new CallLog;
    window = new DDR_Main::Ui(recording_operations(*log));
}

void DdrWindowTest::cleanup() {
    // The window goes first because its operations hold a reference to the log.
    delete window;
    delete log;
}

void DdrWindowTest::startsInItsInitialState() {
    QCOMPARE(window->windowTitle(), QString("QV20 Calibration Tool DDR Mode"));
    // The starting height of 836 lies between the limits of 800 and 1000 checked below.
    QCOMPARE(window->size(), QSize(600, 836));
    QCOMPARE(window->minimumSize(), QSize(600, 800));
    QCOMPARE(window->maximumSize(), QSize(10000, 1000));
    QVERIFY(window->ui.Widget_browse_a->isHidden());
    // With no speed chosen a calibration still starts, with option 0; see the "no speed" row of
    // calibrationStart.
    QVERIFY(!window->ui.radioButton_s1->isChecked() && !window->ui.radioButton_s2->isChecked() &&
            !window->ui.radioButton_s3->isChecked());
    QVERIFY(window->ui.textBrowser->isReadOnly());
    QCOMPARE(window->watermark(), 0);
    QCOMPARE(window->ui.label_4->text(), QString("Length:       0x"));
}

// The outcome is either the call expected in the log or the message of a refused press; the test
// tells them apart by the "ddr_test" at its start.
void DdrWindowTest::calibrationStart_data() {
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("outcome");

    const QString missingLength = "length missing!";
    const QString notHex = "length is not a hexadecimal number";
    // Both fields are wrong here but a single message is expected: the length is checked before
    // the image, and the first failure ends the press.
    QTest::newRow("both empty: only the length") << ""
                                                 << ""
                                                 << "" << missingLength;
    QTest::newRow("letters beyond f") << "12g"
                                      << "img.bin"
                                      << "" << notHex;
    // The whole text must be a number: reading just the leading digits would accept this as 0x100.
    QTest::newRow("a key typed after the number") << "100y"
                                                  << "img.bin"
                                                  << "" << notHex;
    QTest::newRow("prefix without digits") << "0x"
                                           << "img.bin"
                                           << "" << notHex;
    QTest::newRow("sign") << "-1"
                          << "img.bin"
                          << "" << notHex;
    // Blanks count as an empty field, so the message is the one for a missing length, not the one
    // for a bad number.
    QTest::newRow("blanks only") << "   "
                                 << "img.bin"
                                 << "" << missingLength;
    QTest::newRow("empty image") << "100"
                                 << ""
                                 << ""
                                 << "DDR init bin File missing!";
    QTest::newRow("no speed") << "100"
                              << "img.bin"
                              << ""
                              << "ddr_test 0 0x2803c000 'img.bin' '100' 0";
    // Choosing 1066 gives option 0, the same as choosing nothing; 800 gives 2 and 667 gives 3.
    QTest::newRow("1066") << "0x100"
                          << "img.bin"
                          << "s1"
                          << "ddr_test 0 0x2803c000 'img.bin' '0x100' 0";
    QTest::newRow("800") << "aBcDeF"
                         << "img.bin"
                         << "s2"
                         << "ddr_test 0 0x2803c000 'img.bin' 'aBcDeF' 2";
    // Surrounding blanks and a capital X pass the check, yet the operation gets the text
    // untouched, blanks included. The quotes in the noted call make them visible.
    QTest::newRow("667, length passed as typed")
        << " 0X1f "
        << "/data/ddr image.bin"
        << "s3"
        << "ddr_test 0 0x2803c000 '/data/ddr image.bin' ' 0X1f ' 3";
}

// An accepted press clears the pane and starts exactly one job; a refused one appends its
// message to what the pane showed and starts nothing.
void DdrWindowTest::calibrationStart() {
    QFETCH(QString, length);
    QFETCH(QString, image);
    QFETCH(QString, speed);
    QFETCH(QString, outcome);
    window->ui.lineEdit_length->setText(length);
    window->ui.lineEdit_w->setText(image);
    // The row's "s2" becomes the object name "radioButton_s2"; an empty speed leaves all three
    // unchecked.
    if (!speed.isEmpty()) {
        window->findChild<QRadioButton*>("radioButton_" + speed)->click();
    }
    // The seeded line shows what the press did to the pane: it is gone after an accepted press and
    // still in front of the message after a refused one.
    seed_pane(*window, "earlier output\n");
    window->ui.pushButton_w->click();
    // Called for refused presses too, so that a job started by mistake would have reached the log
    // before it is compared.
    finish_jobs(*window);
    if (outcome.startsWith("ddr_test")) {
        // Comparing the whole list also catches a second job started by the same press.
        QCOMPARE(log->calls(), QStringList{outcome});
        QCOMPARE(pane_text(window->ui.textBrowser), "ran " + outcome + "\n");
    } else {
        QCOMPARE(log->calls(), QStringList{});
        QCOMPARE(pane_text(window->ui.textBrowser), "earlier output\n" + outcome + "\n");
    }
}

// The column holds the whole pane, so the rows also fix whether the seeded line stays: it does
// when the name is missing, and is cleared when the conversion starts.
void DdrWindowTest::convertNeedsAFileName_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("pane");
    QTest::newRow("empty") << ""
                           << "earlier output\nDDR init File missing!\n";
    // The conversion's end names the ddr.bin it wrote, in the work folder.
    const QString written = "ddr.bin written to " +
                            QDir::toNativeSeparators(QDir::current().absoluteFilePath("ddr.bin"));
    // The blank before the name must reach the operation, as it can be part of a file name.
    QTest::newRow("given as typed") << " my ddr.txt"
                                    << "ran txt_convert ' my ddr.txt' 0\n" + written + "\n";
}

void DdrWindowTest::convertNeedsAFileName() {
    QFETCH(QString, file);
    QFETCH(QString, pane);
    window->ui.lineEdit_c->setText(file);
    seed_pane(*window, "earlier output\n");
    window->ui.pushButton_c->click();
    finish_jobs(*window);
    QCOMPARE(pane_text(window->ui.textBrowser), pane);
}

void DdrWindowTest::attachAlwaysUsesTheDdrInitBlob() {
    // The field holds another name on purpose: the call must carry the fixed blob name whatever is
    // typed there.
    window->ui.lineEdit_a->setText("other.bin");
    window->ui.pushButton_a->click();
    finish_jobs(*window);
    QCOMPARE(log->calls(), QStringList{"attach 'enc_qv20_mirlo_init.bin' 0"});
}

void DdrWindowTest::checkMessageIsInThePaneBeforeTheSlotReturns() {
    // The slot is called directly and no events are sent before the comparison, so a message that
    // was merely posted would fail here.
    window->doConvert();
    QCOMPARE(pane_text(window->ui.textBrowser), QString("DDR init File missing!\n"));
}

// A failed run leaves the meter below 100; whatever job starts next starts from 0 again, with
// the pane cleared.
void DdrWindowTest::everyJobStartsFromAClearWatermark() {
    // The redraw's 40% raises the watermark to 40 and leaves it there, as a run that broke off
    // would.
    seed_pane(*window, "\r 40%|####      |");
    QCOMPARE(window->watermark(), 40);
    window->ui.lineEdit_c->setText("ddr.txt");
    window->ui.pushButton_c->click();
    // Checked before the job is waited for, so it is the start that resets the watermark and not
    // the job's end.
    QCOMPARE(window->watermark(), 0);
    finish_jobs(*window);
    QVERIFY(pane_text(window->ui.textBrowser)
                .startsWith("ran txt_convert 'ddr.txt' 0\nddr.bin written to "));
    // 10 is below the 40 reached earlier and must still show, on a line of its own: the leading
    // return of the redraw appears as a line break.
    seed_pane(*window, "\r 10%|#         |");
    QVERIFY(pane_text(window->ui.textBrowser).endsWith("\n 10%|#         |"));
}

// Two jobs that end by an exception, one after the other in the same window. The second comparison
// covers the whole pane, so it also shows that the first job's text was cleared.
void DdrWindowTest::jobEndingsArePrintedInThePane() {
    auto ops = recording_operations(*log);
    ops.attach = [](const std::string&, int, const qv20::Station&) {
        // Text printed before the throw must stay in the pane, ahead of the line that reports the
        // exit.
        qv20::out::print("Device not found");
        throw qv20::ExitRequest(2);
    };
    ops.txt_convert = [](const std::string&, int, const qv20::Station&) {
        throw qv20::ConversionError("not a number");
    };
    reopenWith(ops);
    window->ui.pushButton_a->click();
    finish_jobs(*window);
    QCOMPARE(pane_text(window->ui.textBrowser), QString("Device not found\nSystemExit: 2\n"));
    window->ui.lineEdit_c->setText("x.txt");
    window->ui.pushButton_c->click();
    finish_jobs(*window);
    QCOMPARE(pane_text(window->ui.textBrowser), QString("An Error occurred: not a number\n"));
}

// While a job runs the start buttons are disabled, so a second press, by click, by Enter or
// by the slot itself, starts nothing; Stop is enabled for the job's time only.
void DdrWindowTest::aPressDuringAJobStartsNothing() {
    // Atomic because the job's thread polls it while the GUI thread sets it. The job stays in its
    // loop until then, which keeps the window busy for as long as the presses below need.
    std::atomic<bool> release{false};
    auto ops = recording_operations(*log);
    ops.attach = [&](const std::string&, int, const qv20::Station&) {
        log->add("attach");
        while (!release) {
            QThread::msleep(5);
        }
    };
    reopenWith(ops);
    // Taken after reopenWith, since the button belongs to the new window.
    QPushButton* stop = window->statusLine().stopButton();
    QVERIFY(!stop->isEnabled());
    window->ui.pushButton_a->click();
    QVERIFY(window->busy());
    for (QPushButton* button :
         {window->ui.pushButton_c, window->ui.pushButton_a, window->ui.pushButton_w}) {
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    }
    QVERIFY(stop->isEnabled());
    // With a file name given, the conversion can't be refused for a missing name; only the running
    // job is left as the reason that nothing starts.
    window->ui.lineEdit_c->setText("ddr.txt");
    window->ui.pushButton_a->click();
    QTest::keyClick(window->ui.lineEdit_c, Qt::Key_Return);
    // Calling the slot goes around the disabled button, so the slot itself has to refuse while the
    // window is busy.
    window->doConvert();
    // Lets the job end. A press that had been queued rather than dropped would add a second entry
    // to the log by the time the jobs have finished.
    release = true;
    finish_jobs(*window);
    QCOMPARE(log->calls(), QStringList{"attach"});
    QVERIFY(!window->busy() && !stop->isEnabled());
    QVERIFY(window->ui.pushButton_a->isEnabled() && window->ui.pushButton_w->isEnabled());
}

// The letter completes two object names: "c" stands for lineEdit_c and pushButton_browse_c.
void DdrWindowTest::browseReplacesOrKeepsTheField_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("file");
    QTest::newRow("parameter text") << "c"
                                    << "txt(*.txt)"
                                    << "ddr_init.txt";
    QTest::newRow("calibration image") << "w"
                                       << "bin(*.bin)"
                                       << "ddr image.bin";
}

// Cancelling leaves what was typed; picking replaces the whole text with the full name.
void DdrWindowTest::browseReplacesOrKeepsTheField() {
    QV20_SKIP_FILE_DIALOG_UNDER_WINE();
    QFETCH(QString, field);
    QFETCH(QString, filter);
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    // Leaves an empty file behind, as the temporary object closes it at once; the dialog then has
    // an existing file to pick.
    QFile(path).open(QIODevice::WriteOnly);
    auto* edit = window->findChild<QLineEdit*>("lineEdit_" + field);
    auto* browse = window->findChild<QPushButton*>("pushButton_browse_" + field);
    edit->setText("typed before");
    // The answer is arranged before the click, because the click returns only when the dialog has
    // closed. The empty name is the cancelled dialog.
    answer_file_dialog(filter, "");
    browse->click();
    QCOMPARE(edit->text(), QString("typed before"));
    answer_file_dialog(filter, path);
    browse->click();
    QCOMPARE(edit->text(), path);
}

// Meter bars and map cells line up only when every character the meter and the map print has
// one advance. Where QV20_MONOSPACE_FAMILY names a family, fontconfig must answer "monospace"
// with it: the run that makes it Noto Sans Mono, which fontconfig does not mark as fixed pitch.
void DdrWindowTest::paneIsFixedPitch() {
    const QString monospace = qEnvironmentVariable("QV20_MONOSPACE_FAMILY");
    if (!monospace.isEmpty()) {
        QCOMPARE(QFontInfo(QFont(QStringLiteral("monospace"))).family(), monospace);
    }
    const QFontMetrics metrics(window->ui.textBrowser->font());
    // A run of each character, so that an advance rounded to whole pixels cannot hide a
    // difference below one.
    const int width = metrics.horizontalAdvance(QString(32, QChar(' ')));
    QVERIFY(width > 0);
    // The digits, signs and letters that meters and maps are made of, each held against the width
    // of 32 blanks.
    for (const QChar c : QStringLiteral("0123456789%|#CLKox")) {
        QVERIFY2(metrics.horizontalAdvance(QString(32, c)) == width, qPrintable(QString(c)));
    }
    // Both texts are 16 characters long, an empty meter and a full one, so equal widths mean the
    // bar's end stays in place while it fills. The two map rows below are 16 characters each as
    // well.
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("  0%|          |")),
             metrics.horizontalAdvance(QStringLiteral("100%|##########|")));
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("  o   x   o   o ")),
             metrics.horizontalAdvance(QStringLiteral("CLK 7   x   x   ")));
    // Where the font database knows a fixed-pitch family, the pane's is one.
    const QFontDatabase fonts;
    // On a system without any fixed-pitch family this last check is left out; the width checks
    // above have been made all the same.
    const QStringList families = fonts.families();
    if (std::any_of(families.begin(), families.end(),
                    [&](const QString& family) { return fonts.isFixedPitch(family); })) {
        const QString family = QFontInfo(window->ui.textBrowser->font()).family();
        QVERIFY2(fonts.isFixedPitch(family), qPrintable(family));
    }
}

void DdrWindowTest::paneFollowsOnlyWhileAtItsEnd() {
    // The window is shown so that the pane gets laid out and its scroll bar has a real range; 200
    // lines are more than its height can hold.
    window->show();
    QScrollBar* bar = window->ui.textBrowser->verticalScrollBar();
    QStringList lines;
    for (int i = 0; i < 200; ++i) {
        lines << QString("line %1\n").arg(i);
    }
    deliver(*window, lines);
    // One line of tolerance: the pane counts as being at its end when less than or just a line of
    // text is left below.
    const int line = window->ui.textBrowser->fontMetrics().height();
    QVERIFY(bar->maximum() > 0);
    QVERIFY(bar->value() >= bar->maximum() - line);
    // Stands for a user scrolling up to read. New text must leave the position at exactly 10.
    bar->setValue(10);
    deliver(*window, lines);
    QCOMPARE(bar->value(), 10);
    // Going back to the end is enough to make the pane follow again.
    bar->setValue(bar->maximum());
    deliver(*window, {"last\n"});
    QVERIFY(bar->value() >= bar->maximum() - line);
    QVERIFY(pane_text(window->ui.textBrowser).endsWith("line 199\nlast\n"));
}

void DdrWindowTest::saveLogWritesThePane() {
    // The 50 blanks behind the bar must not show up in the saved file, where the line ends right
    // after the bar and the exit line follows on its own.
    seed_pane(*window, "\r 40%|####      |" + QString(50, ' '));
    deliver(*window, {"SystemExit: 130", "\n"});
    QTemporaryDir dir;
    QString error;
    QVERIFY2(window->saveLogTo(dir.filePath("log.txt"), error), qPrintable(error));
    QFile saved(dir.filePath("log.txt"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // No job ran: the header names the tool and the time alone.
    const QString text = QString::fromUtf8(saved.readAll());
    // The time varies, so only its form is matched. Of the three line ends after it, one closes
    // the "Saved" line, one is the blank line below the header, and one comes from the return that
    // begins the redraw.
    QVERIFY2(
        QRegularExpression("^QV20 Calibration Tool v0\\.37\nSaved: \\d{4}-\\d\\d-\\d\\dT\\d\\d:"
                           "\\d\\d:\\d\\dZ\n\n\n 40%\\|####      \\|\nSystemExit: 130\n$")
            .match(text)
            .hasMatch(),
        qPrintable(text));
    // The folder "missing" was never made, so the file can't be opened. Only the start of the
    // error is compared, as the reason after it depends on the system.
    QVERIFY(!window->saveLogTo(dir.filePath("missing/log.txt"), error));
    QVERIFY2(error.startsWith("Cannot write " + dir.filePath("missing/log.txt")),
             qPrintable(error));
}

// After a run the header says which run, on which board, when.
void DdrWindowTest::savedLogNamesItsRun() {
    window->ui.lineEdit_w->setText("ddr_image.bin");
    window->ui.lineEdit_length->setText("100");
    window->ui.radioButton_s2->click();
    window->ui.pushButton_w->click();
    finish_jobs(*window);
    QTemporaryDir dir;
    QString error;
    QVERIFY2(window->saveLogTo(dir.filePath("log.txt"), error), qPrintable(error));
    QFile saved(dir.filePath("log.txt"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(saved.readAll()).split('\n');
    // The run line gives the speed as the user knows it, 800, not the option 2 that the operation
    // receives. With no board there, the header says "none" instead of leaving the line out.
    QCOMPARE(lines.mid(0, 3),
             QStringList({"QV20 Calibration Tool v0.37",
                          "Run: DDR calibration ddr_image.bin 100 800", "Board: none"}));
    // The two times can't be known beforehand, so only their labels and the first digits of the
    // year are compared.
    QVERIFY(lines.value(3).startsWith("Started: 20"));
    QVERIFY(lines.value(4).startsWith("Saved: 20"));
    // The blank line divides the header from the pane's text, which begins at index 6.
    QCOMPARE(lines.value(5), QString());
    QVERIFY(lines.value(6).startsWith("ran ddr_test"));
}

// The dialog sits over the window and opens where the field's file is.
void DdrWindowTest::dialogStartsInTheFieldsFolder() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("images"));
    // Only the folder exists; old.bin is never created, so the dialog has to start from the folder
    // part of the typed name.
    window->ui.lineEdit_w->setText(dir.filePath("images/old.bin"));
    QString folder;
    QWidget* parent = nullptr;
    // The click below blocks in the dialog's own event loop, and the timer, set beforehand, fires
    // inside that loop. Rejecting the dialog lets the click return; without it the test would
    // hang. The captured locals are filled in by then.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        folder = dialog->directory().absolutePath();
        parent = dialog->parentWidget();
        dialog->reject();
    });
    window->ui.pushButton_browse_w->click();
    QCOMPARE(folder, QDir(dir.filePath("images")).absolutePath());
    QCOMPARE(parent, static_cast<QWidget*>(window));
}

void DdrWindowTest::burstShowsAsEachPieceAppendedAlone_data() {
    QTest::addColumn<QStringList>("pieces");
    // The return ends one piece and the line feed begins the next. Joined into one burst they
    // become neighbours, which must not change the number of line breaks shown.
    QTest::newRow("return, then line feed") << QStringList{"a\r", "\nb"};
    QTest::newRow("both in one piece") << QStringList{"a\r\n", "b"};
    QTest::newRow("meter redraws")
        << QStringList{"\r  0%|", "\r 50%|", "\r100%|", "\n", "Test Pass"};
    QTest::newRow("map cells") << QStringList{"  o", " ", "  x", " ", "\n", "\n"};
    QTest::newRow("empty pieces") << QStringList{"", "\x1b[A", "x", ""};
}

// The pane takes a burst of pieces in one insertion; what it shows must be what inserting
// each filtered piece alone at the end shows.
void DdrWindowTest::burstShowsAsEachPieceAppendedAlone() {
    QFETCH(QStringList, pieces);
    // The reference is a plain document filled piece by piece. One bar_num, starting at 0 like the
    // watermark of a new window, goes along through the whole burst.
    QTextDocument reference;
    QTextCursor end(&reference);
    int bar_num = 0;
    for (const QString& piece : pieces) {
        end.movePosition(QTextCursor::End);
        end.insertText(qv20gui::filter_piece(piece, bar_num));
    }
    deliver(*window, pieces);
    QCOMPARE(pane_text(window->ui.textBrowser), reference.toPlainText());
    // The character count includes the document's closing paragraph mark, so the last cursor
    // position is one less: "ab" counts 3 and ends at 2. The pane's cursor must be there after the
    // burst.
    QCOMPARE(window->ui.textBrowser->textCursor().position(),
             window->ui.textBrowser->document()->characterCount() - 1);
}

QTEST_MAIN(DdrWindowTest)
#include "test_ddr_window.moc"
