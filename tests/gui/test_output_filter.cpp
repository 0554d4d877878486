// The output filter, one piece at a time, against a watermark.

#include <QtTest>

#include "gui/output_filter.h"

using qv20gui::filter_piece;

class OutputFilterTest : public QObject {
    Q_OBJECT
  private slots:
    void filtersOnePiece_data();
    void filtersOnePiece();
    void showsRisingProgressAndHidesFallingProgress();
};

void OutputFilterTest::filtersOnePiece_data() {
    QTest::addColumn<int>("watermark");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("watermarkAfter");

    const QString up = QStringLiteral("\x1b[A");
    // Cursor movements of a meter standing below the first line.
    QTest::newRow("only cursor-up sequences") << 0 << up + up << "" << 0;
    QTest::newRow("cursor-up, return and redraw at 50") << 0 << up + "\r 50%|#####     |"
                                                        << " 50%|#####     |" << 50;
    QTest::newRow("removal joins a new sequence") << 0 << up + "\x1b\n[A" + "x"
                                                  << "x" << 0;
    QTest::newRow("line feeds go only with a sequence") << 0 << "\n" + up + "\r\nok\n"
                                                        << "ok" << 0;
    QTest::newRow("redraw keeps its carriage return") << 0 << "\r 20%|##        |"
                                                      << "\r 20%|##        |" << 20;
    // The watermark.
    QTest::newRow("equal to the watermark is shown") << 30 << "\r 30%|"
                                                     << "\r 30%|" << 30;
    QTest::newRow("below the watermark is hidden") << 40 << "\r 30%|"
                                                   << "" << 40;
    QTest::newRow("100 is shown and resets") << 40 << "\r100%|"
                                             << "\r100%|" << 0;
    QTest::newRow("100 above 100 is hidden and resets") << 150 << "100%"
                                                        << "" << 0;
    QTest::newRow("signed number") << 0 << " +7 %"
                                   << " +7 %" << 7;
    QTest::newRow("negative number below 0 is hidden") << 0 << "-3%"
                                                       << "" << 0;
    QTest::newRow("letters before % count as 0, watermark 0") << 0 << "abc%"
                                                              << "abc%" << 0;
    QTest::newRow("letters before % count as 0, watermark up") << 10 << "abc%"
                                                               << "" << 10;
    QTest::newRow("nothing before % at watermark 0") << 0 << "% done"
                                                     << "% done" << 0;
    QTest::newRow("nothing before % above 0") << 1 << "%"
                                              << "" << 1;
    QTest::newRow("only the first % counts") << 0 << "12%|34%"
                                             << "12%|34%" << 12;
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
    QTest::newRow("summary with % above the watermark is hidden") << 3 << "Successfully 5%"
                                                                  << "" << 3;
    QTest::newRow("not at the start") << 0 << " Successfully"
                                      << " Successfully" << 0;
}

void OutputFilterTest::filtersOnePiece() {
    QFETCH(int, watermark);
    QFETCH(QString, piece);
    QFETCH(QString, shown);
    QFETCH(int, watermarkAfter);
    int bar_num = watermark;
    QCOMPARE(filter_piece(piece, bar_num), shown);
    QCOMPARE(bar_num, watermarkAfter);
}

// A run's redraws in a row: 0, 10, 5, 20 shows all but 5; two 100s in a row both show.
void OutputFilterTest::showsRisingProgressAndHidesFallingProgress() {
    int bar_num = 0;
    QStringList shown;
    for (const char* percent : {"0", "10", "5", "20", "100", "100", "30"}) {
        shown << filter_piece(QStringLiteral("\r%1%|").arg(QString::fromLatin1(percent)), bar_num);
    }
    QCOMPARE(shown, QStringList({"\r0%|", "\r10%|", "", "\r20%|", "\r100%|", "\r100%|", "\r30%|"}));
    QCOMPARE(bar_num, 30);
}

QTEST_APPLESS_MAIN(OutputFilterTest)
#include "test_output_filter.moc"
