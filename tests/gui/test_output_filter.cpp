// The output filter, one piece at a time, against a watermark; the meter line an error cut
// off; and the verdict that a job's board results and its ending give.

#include <QtTest>

#include "gui/job_report.h"
#include "gui/output_filter.h"

using qv20gui::filter_piece;

// Checks the text side of a job's output without a window: strings go in, strings and a watermark
// come out. Qt Test runs a slot ending in _data first and then calls its namesake once per row.
// filter_piece changes the watermark it is handed, and MeterLineEnd remembers whether a meter line
// is still open, so both depend on pieces arriving in order. The verdict test feeds board results
// and one job ending to a JobReport and reads back a text and a tone.
class OutputFilterTest : public QObject {
    Q_OBJECT
  private slots:
    void filtersOnePiece_data();
    void filtersOnePiece();
    void showsRisingProgressAndHidesFallingProgress();
    void meterLineEndsBeforeTheTextThatCutIt_data();
    void meterLineEndsBeforeTheTextThatCutIt();
    void verdictOfAJob_data();
    void verdictOfAJob();
};

// A row gives the watermark before the call and the piece, then the text to show and the watermark
// afterwards. Values are streamed in the order of the columns, so a new column has to be added to
// the rows at the same position.
void OutputFilterTest::filtersOnePiece_data() {
    QTest::addColumn<int>("watermark");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("watermarkAfter");

    const QString up = QStringLiteral("\x1b[A");
    // Cursor movements of a meter standing below the first line.
    QTest::newRow("only cursor-up sequences") << 0 << up + up << "" << 0;
    // The console's padding of a redraw is not shown.
    QTest::newRow("meter padding dropped")
        << 0 << "\r 40%|####      |" + QString(60, ' ') << "\r 40%|####      |" << 40;
    // Runs of blanks are cut from a meter's redraw, as in the row above, but a piece without a
    // percentage keeps its blanks at both ends.
    QTest::newRow("blanks of other text kept") << 0 << "  o "
                                               << "  o " << 0;
    // The carriage return goes together with the cursor-up sequence. Without such a sequence it
    // stays, as the row for 20 shows.
    QTest::newRow("cursor-up, return and redraw at 50") << 0 << up + "\r 50%|#####     |"
                                                        << " 50%|#####     |" << 50;
    // A line feed parts the escape character from "[A". The whole sequence in front causes line
    // feeds to be dropped, the two halves then meet, and the sequence they form has to go as well.
    // A single pass over the sequences would leave it in the text.
    QTest::newRow("removal joins a new sequence") << 0 << up + "\x1b\n[A" + "x"
                                                  << "x" << 0;
    QTest::newRow("line feeds go only with a sequence") << 0 << "\n" + up + "\r\nok\n"
                                                        << "ok" << 0;
    QTest::newRow("redraw keeps its carriage return") << 0 << "\r 20%|##        |"
                                                      << "\r 20%|##        |" << 20;
    // The watermark.
    QTest::newRow("equal to the watermark is shown") << 30 << "\r 30%|"
                                                     << "\r 30%|" << 30;
    // 30 is less than 40, so nothing is shown, and the watermark stays at 40 instead of following
    // the lower number down.
    QTest::newRow("below the watermark is hidden") << 40 << "\r 30%|"
                                                   << "" << 40;
    // Reaching 100 puts the watermark back to 0, so that a following meter can start from the
    // bottom again.
    QTest::newRow("100 is shown and resets") << 40 << "\r100%|"
                                             << "\r100%|" << 0;
    // The reset does not depend on the piece being shown: 100 is below 150 and is hidden, yet the
    // watermark still drops to 0.
    QTest::newRow("100 above 100 is hidden and resets") << 150 << "100%"
                                                        << "" << 0;
    QTest::newRow("signed number") << 0 << " +7 %"
                                   << " +7 %" << 7;
    // The sign is read as part of the number: -3 is below 0, so the piece is hidden.
    QTest::newRow("negative number below 0 is hidden") << 0 << "-3%"
                                                       << "" << 0;
    // Text that is no number counts as 0. That equals a watermark of 0 and is shown; in the next
    // row the same text is below 10 and is hidden.
    QTest::newRow("letters before % count as 0, watermark 0") << 0 << "abc%"
                                                              << "abc%" << 0;
    QTest::newRow("letters before % count as 0, watermark up") << 10 << "abc%"
                                                               << "" << 10;
    QTest::newRow("nothing before % at watermark 0") << 0 << "% done"
                                                     << "% done" << 0;
    QTest::newRow("nothing before % above 0") << 1 << "%"
                                              << "" << 1;
    // The watermark becomes 12, not 34, because reading stops at the first percent sign; the rest
    // of the piece is shown unread.
    QTest::newRow("only the first % counts") << 0 << "12%|34%"
                                             << "12%|34%" << 12;
    // Twenty nines do not fit in 64 bits either, so a plain conversion would fail and count as 0.
    // The expected watermark is the largest int instead.
    QTest::newRow("a number too wide saturates") << 0 << "99999999999999999999%"
                                                 << "99999999999999999999%" << INT_MAX;
    QTest::newRow("no % leaves the watermark") << 60 << "Test Fail"
                                               << "Test Fail" << 60;
    // Summary lines.
    QTest::newRow("success summary set apart") << 0 << "Successfully attached 1 device(s)"
                                               << "\nSuccessfully attached 1 device(s)" << 0;
    QTest::newRow("failure summary set apart") << 5 << "Failed to program 1 device(s)"
                                               << "\nFailed to program 1 device(s)" << 5;
    QTest::newRow("the line end after a summary is unchanged") << 0 << "\n"
                                                               << "\n"
                                                               << 0;
    QTest::newRow("a verdict is not set apart") << 0 << "Test Fail"
                                                << "Test Fail" << 0;
    // What stands before the percent sign is "Successfully 5", which is no number and counts as 0
    // like "abc". So 0 is compared with 3 and the piece is hidden; read as 5, it would have been
    // shown.
    QTest::newRow("summary with % above the watermark is hidden") << 3 << "Successfully 5%"
                                                                  << "" << 3;
    // The word has to open the piece: one leading blank is enough for no line feed to be put in
    // front.
    QTest::newRow("not at the start") << 0 << " Successfully"
                                      << " Successfully" << 0;
}

void OutputFilterTest::filtersOnePiece() {
    QFETCH(int, watermark);
    QFETCH(QString, piece);
    QFETCH(QString, shown);
    QFETCH(int, watermarkAfter);
    // filter_piece writes the new watermark into its second argument, so the row's value goes into
    // a variable of its own.
    int bar_num = watermark;
    QCOMPARE(filter_piece(piece, bar_num), shown);
    QCOMPARE(bar_num, watermarkAfter);
}

// A run's redraws in a row: 0, 10, 5, 20 shows all but 5; two 100s in a row both show.
void OutputFilterTest::showsRisingProgressAndHidesFallingProgress() {
    // One watermark lives through the whole list. After 10 it hides the 5; the first 100 resets it
    // to 0, which lets the second 100 and then the 30 through. Without that reset the 30 would be
    // missing.
    int bar_num = 0;
    QStringList shown;
    for (const char* percent : {"0", "10", "5", "20", "100", "100", "30"}) {
        shown << filter_piece(QStringLiteral("\r%1%|").arg(QString::fromLatin1(percent)), bar_num);
    }
    QCOMPARE(shown, QStringList({"\r0%|", "\r10%|", "", "\r20%|", "\r100%|", "\r100%|", "\r30%|"}));
    QCOMPARE(bar_num, 30);
}

void OutputFilterTest::meterLineEndsBeforeTheTextThatCutIt_data() {
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("joined");
    // The meter piece has no line end, so the next text gets a line feed in front. The final "\n"
    // closes that text and is not doubled.
    QTest::newRow("error after a redraw")
        << QStringList{"\n 30%|###", "SystemExit: 130", "\n"} << "\n 30%|###\nSystemExit: 130\n";
    // The second redraw brings its own leading line feed; adding another would leave an empty line
    // between the two.
    QTest::newRow("redraw after redraw") << QStringList{"\n 30%|", "\n 40%|"} << "\n 30%|\n 40%|";
    QTest::newRow("the meter's own line end")
        << QStringList{"\n100%|", "\n", "Test Pass"} << "\n100%|\nTest Pass";
    // An empty piece, which is what the filter returns for a hidden redraw, must not count as
    // text: no line feed is added for it, and the error after it still gets one.
    QTest::newRow("a suppressed redraw keeps the line open")
        << QStringList{"\n 30%|", "", "An Error occurred: x"} << "\n 30%|\nAn Error occurred: x";
    QTest::newRow("no meter, nothing added") << QStringList{"Test", " ", "Fail"} << "Test Fail";
}

void OutputFilterTest::meterLineEndsBeforeTheTextThatCutIt() {
    QFETCH(QStringList, pieces);
    QFETCH(QString, joined);
    // One object serves all pieces of a row, since it has to remember from one call to the next
    // whether a meter line is open.
    qv20gui::MeterLineEnd lineEnd;
    QString pane;
    for (const QString& piece : pieces) {
        pane += lineEnd.next(piece);
    }
    QCOMPARE(pane, joined);
}

namespace {

using Outcome = qv20::BoardOutcome;

// Builds one board's result for the table. A pass always gets Failure::none, whatever failure is
// passed in; other outcomes keep the given reason, which is Failure::other by default. The verdict
// flag separates a test's own judgement from failures such as a refused answer.
qv20gui::BoardEnd board(const char* operation, Outcome outcome, bool verdict,
                        const char* message = "", qv20::Failure failure = qv20::Failure::other) {
    qv20gui::BoardEnd end;
    end.board = QStringLiteral("1-1");
    end.operation = operation;
    end.outcome = outcome;
    end.verdict = verdict;
    end.message = message;
    end.result.failure = outcome == Outcome::pass ? qv20::Failure::none : failure;
    return end;
}

}  // namespace

// QFETCH and addColumn need the list type known to Qt's meta-type system. The macro has to stand
// at global scope, ahead of the first use.
Q_DECLARE_METATYPE(QList<qv20gui::BoardEnd>)

// The verdict comes from the boards' results and the job's ending alone: equal failures read
// the same whichever step of the attach they came at.
void OutputFilterTest::verdictOfAJob_data() {
    using Kind = qv20gui::JobEnd::Kind;
    using Tone = qv20gui::Verdict::Tone;
    using Boards = QList<qv20gui::BoardEnd>;
    QTest::addColumn<Boards>("boards");
    // The kind and the tone travel as int, which Qt Test can store without declaring the enums as
    // meta-types; verdictOfAJob casts the kind back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("endText");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("passed");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<int>("tone");
    // The %1 is left open for the report to fill with a count. The attach row shows it filled with
    // 1, while a test that passed says "Test Pass" and leaves this text unused.
    const QString programmed = "Successfully programmed %1 device(s)";
    const QString attached = "Successfully attached %1 device(s)";
    const Boards pass{board("SPI", Outcome::pass, true)};
    const Boards fail{board("SPI", Outcome::fail, true, "Test Fail")};
    QTest::newRow("pass") << pass << int(Kind::Returned) << ""
                          << "" << programmed << "Test Pass" << int(Tone::Good);
    QTest::newRow("fail, status 1") << fail << int(Kind::ExitRequest) << ""
                                    << "" << programmed << "Test Fail" << int(Tone::Bad);
    QTest::newRow("one of two boards failed")
        << Boards{board("SPI", Outcome::pass, true), board("SPI", Outcome::fail, true, "Test Fail")}
        << int(Kind::ExitRequest) << ""
        << "" << programmed << "Test Fail" << int(Tone::Bad);
    // The refused answer comes first in the list, yet the later "Test Fail" is what is said,
    // because its verdict flag is set. Taking the first failure would give the wrong text here.
    QTest::newRow("a test verdict says more than a protocol failure")
        << Boards{board("DDR", Outcome::fail, false, "Receive ACK error",
                        qv20::Failure::refused_ack),
                  board("DDR", Outcome::fail, true, "Test Fail", qv20::Failure::test_failed)}
        << int(Kind::ExitRequest) << ""
        << "" << programmed << "Test Fail" << int(Tone::Bad);
    // The same hint as the command line's line after it.
    QTest::newRow("not acknowledged: a board busy with a stopped run")
        << Boards{board("SDH", Outcome::fail, false, "Receive ACK error",
                        qv20::Failure::refused_ack)}
        << int(Kind::ExitRequest) << ""
        << "" << programmed
        << "Error: Receive ACK error: the board may still be busy with an earlier run that was "
           "stopped: power it up and attach it again"
        << int(Tone::Bad);
    // The hint goes by why the board failed, not by the words of its line.
    QTest::newRow("no hint for another failure with the same words")
        << Boards{board("SDH", Outcome::fail, false, "Receive ACK error", qv20::Failure::other)}
        << int(Kind::ExitRequest) << ""
        << "" << programmed << "Error: Receive ACK error" << int(Tone::Bad);
    QTest::newRow("attach") << Boards{board("attach", Outcome::pass, false)} << int(Kind::Returned)
                            << ""
                            << "" << attached << "Successfully attached 1 device(s)"
                            << int(Tone::Good);
    QTest::newRow("attach: bad init answer")
        << Boards{board("attach", Outcome::fail, false, "Ack error 5")} << int(Kind::ExitRequest)
        << ""
        << "" << attached << "Error: Ack error 5" << int(Tone::Bad);
    QTest::newRow("attach: bad chunk answer")
        << Boards{board("attach", Outcome::fail, false, "Ack size error 5 4096")}
        << int(Kind::ExitRequest) << ""
        << "" << attached << "Error: Ack size error 5 4096" << int(Tone::Bad);
    // The board and the ending carry the same message, which must appear once in the verdict.
    QTest::newRow("a board's USB error")
        << Boards{board("SPI", Outcome::error, false, "bulk read of board 1-1 failed")}
        << int(Kind::ExitRequest) << "bulk read of board 1-1 failed"
        << "" << programmed << "Error: bulk read of board 1-1 failed" << int(Tone::Bad);
    // With no board result and no text from the ending, the last thing the operation said is used;
    // the next row falls back to the exit status.
    QTest::newRow("status only: the line the operation said")
        << Boards{} << int(Kind::ExitRequest) << ""
        << "Device not found" << programmed << "Error: Device not found" << int(Tone::Bad);
    QTest::newRow("status only, nothing said")
        << Boards{} << int(Kind::ExitRequest) << ""
        << "" << programmed << "Error: exit status 2" << int(Tone::Bad);
    QTest::newRow("other error") << Boards{} << int(Kind::Error) << "bad"
                                 << "" << programmed << "Error: bad" << int(Tone::Bad);
    // A run without boards that returned normally shows the success text as it stands, having no
    // %1 to fill.
    QTest::newRow("conversion") << Boards{} << int(Kind::Returned) << ""
                                << ""
                                << "Generate output image(s) in directory complete"
                                << "Generate output image(s) in directory complete"
                                << int(Tone::Good);
    // Stopping outranks the pass already reported, and the tone is neutral, neither good nor bad.
    QTest::newRow("stopped after a pass") << pass << int(Kind::Stopped) << ""
                                          << "" << programmed << "Stopped" << int(Tone::Neutral);
}

void OutputFilterTest::verdictOfAJob() {
    QFETCH(QList<qv20gui::BoardEnd>, boards);
    QFETCH(int, kind);
    QFETCH(QString, endText);
    QFETCH(QString, said);
    QFETCH(QString, passed);
    QFETCH(QString, verdict);
    QFETCH(int, tone);
    qv20gui::JobReport report;
    // A failure is added and cleared first, so that a clear() that left something behind would
    // turn the "pass" row into "Test Fail".
    report.add(board("SPI", Outcome::fail, true, "Test Fail"));
    report.clear();
    for (const auto& end : boards) {
        report.add(end);
    }
    qv20gui::JobEnd end;
    end.kind = static_cast<qv20gui::JobEnd::Kind>(kind);
    end.text = endText.toStdString();
    end.said = said.toStdString();
    // The status is 2 just where there is neither a text nor a board, as "exit status 2" expects.
    // The conversion row gets 2 as well and still ends well, so the kind decides, not the status.
    end.status = endText.isEmpty() && boards.isEmpty() ? 2 : 1;
    const qv20gui::Verdict shown = report.verdict(end, passed);
    QCOMPARE(shown.text, verdict);
    QCOMPARE(int(shown.tone), tone);
}

QTEST_APPLESS_MAIN(OutputFilterTest)
#include "test_output_filter.moc"
