// The console bridge and the background job: engine text from any thread reaches the GUI
// thread piece by piece and in order; a job reports how its operation ended.

#include <unistd.h>

#include <QTemporaryFile>
#include <QtTest>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/exit_request.h"
#include "base/output.h"
#include "gui/emitting_stream.h"
#include "gui/worker.h"

using qv20gui::EmittingStream;
using qv20gui::StreamReplacement;
using qv20gui::Worker;

namespace {

// Receives the pieces on the GUI thread and notes the thread each arrived on.
class Receiver : public QObject {
  public:
    QStringList pieces;
    bool allOnGuiThread = true;
    // Runs on whichever thread delivers the signal. The flag is and-ed with its old value, so a
    // single piece on a wrong thread keeps it false for the rest of the test.
    void take(const QString& piece) {
        pieces << piece;
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread();
    }
};

// What `action` writes on the process's standard output, which is a scratch file meanwhile.
template <class Action>
QByteArray capturedStdout(Action action) {
    // Text still buffered from before must leave for the real output now, or it would end up in
    // the scratch file.
    std::fflush(stdout);
    QTemporaryFile file;
    if (!file.open()) {
        qFatal("cannot create a scratch file for standard output");
    }
    // The duplicate keeps the real output reachable while descriptor 1 points at the scratch file;
    // it is what the restore below copies back.
    const int saved = ::dup(STDOUT_FILENO);
    if (saved < 0 || ::dup2(file.handle(), STDOUT_FILENO) < 0) {
        qFatal("cannot redirect standard output: %s", std::strerror(errno));
    }
    action();
    // Flushed while descriptor 1 is still the file; later, the buffered rest of the action's text
    // would go to the real console.
    std::fflush(stdout);
    if (::dup2(saved, STDOUT_FILENO) < 0) {
        qFatal("cannot restore standard output: %s", std::strerror(errno));
    }
    ::close(saved);
    // The duplicated descriptor shares its offset with the file's own, so the writes left it at
    // the end; reading starts from the beginning again.
    file.seek(0);
    return file.readAll();
}

}  // namespace

// Qt Test calls init and cleanup around each test and each data row, so every one gets a fresh
// stream, receiver and guard. The receiver lives on the GUI thread: a piece emitted there arrives
// directly, one from another thread waits as a posted event.
class ConsoleBridgeTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void piecesFromOtherThreadsArriveInOrderOnTheGuiThread();
    void writeOnTheGuiThreadIsDeliveredAtOnce();
    void bytesAreReadAsUtf8_data();
    void bytesAreReadAsUtf8();
    void lateTextGoesToTheConsoleOnceTheGuardIsGone();
    void jobReportsHowItsOperationEnded_data();
    void jobReportsHowItsOperationEnded();
    void jobKeepsTheArgumentsItWasMadeWith();

  private:
    EmittingStream* stream = nullptr;
    Receiver* receiver = nullptr;
    StreamReplacement* replacement = nullptr;
};

// The receiver is connected before the guard is made, so no piece can pass through the stream
// unheard.
void ConsoleBridgeTest::init() {
    stream = new EmittingStream;
    receiver = new Receiver;
    connect(stream, &EmittingStream::textWritten, receiver, &Receiver::take);
    replacement = new StreamReplacement(*stream);
}

// Takes things down in the reverse order of init, the guard before the stream it refers to.
// Clearing both sinks afterwards leaves nothing set for the next test.
void ConsoleBridgeTest::cleanup() {
    delete replacement;
    delete receiver;
    delete stream;
    qv20::out::set_stdout_sink({});
    qv20::out::set_stderr_sink({});
}

// Both streams share the one sink: messages and meter redraws keep their relative order.
void ConsoleBridgeTest::piecesFromOtherThreadsArriveInOrderOnTheGuiThread() {
    QStringList written;
    std::thread writer([&written] {
        for (int i = 0; i < 2000; ++i) {
            const std::string piece = std::to_string(i);
            if (i % 3 == 0) {
                qv20::out::write_err("\r" + piece + "%");
            } else {
                qv20::out::write_out(piece);
            }
        }
    });
    // The writer has ended before anything is checked, yet the receiver must still be empty: its
    // pieces are only posted. Sending the posted events then delivers them in one go, "\r0%", "1",
    // "2", "\r3%" and so on.
    writer.join();
    for (int i = 0; i < 2000; ++i) {
        written << (i % 3 == 0 ? QString("\r%1%").arg(i) : QString::number(i));
    }
    QVERIFY(receiver->pieces.isEmpty());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(receiver->pieces, written);
    QVERIFY(receiver->allOnGuiThread);
}

// No events are sent here, so the pieces can only have come by a direct call. The text and its
// line end are two pieces.
void ConsoleBridgeTest::writeOnTheGuiThreadIsDeliveredAtOnce() {
    qv20::out::print("length missing!");
    QCOMPARE(receiver->pieces, QStringList({"length missing!", "\n"}));
}

void ConsoleBridgeTest::bytesAreReadAsUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("Test Pass") << "Test Pass";
    // The literals are split because a hex escape takes in every hex digit after it: an "e" right
    // behind \x9f would become part of the escape.
    QTest::newRow("file name in UTF-8") << QByteArray(
                                               "Open /tmp/gr\xc3\xb6\xc3\x9f"
                                               "e \xe2\x82\xac.bin failed")
                                        << QString::fromUtf8("Open /tmp/größe €.bin failed");
    // 0xff and 0xfe can't occur in UTF-8 and 0xc3 lacks its second byte, so each of the three
    // becomes one replacement character while "a" and "b" survive.
    QTest::newRow("malformed bytes") << QByteArray(
                                            "a\xff\xfe"
                                            "b\xc3")
                                     << QString("a\uFFFD\uFFFDb\uFFFD");
    // The explicit length 3 keeps the text from ending at its zero byte.
    QTest::newRow("embedded zero") << QByteArray("a\0b", 3) << QString::fromLatin1("a\0b", 3);
}

void ConsoleBridgeTest::bytesAreReadAsUtf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    qv20::out::write_out(std::string_view(bytes.constData(), bytes.size()));
    QCOMPARE(receiver->pieces, QStringList{text});
}

// Once the window's guard is gone, text still coming from a running job goes to the real
// console, even though the stream object and its connection still exist.
void ConsoleBridgeTest::lateTextGoesToTheConsoleOnceTheGuardIsGone() {
    delete replacement;
    // Set to null so that the delete in cleanup does nothing the second time.
    replacement = nullptr;
    const QByteArray console = capturedStdout([] {
        qv20::out::write_out("late piece\n");
        std::thread([] { qv20::out::write_out("late from a job\n"); }).join();
    });
    // Delivers whatever may have been posted, so that an empty list proves nothing went to the
    // receiver.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(receiver->pieces, QStringList());
    QCOMPARE(console, QByteArray("late piece\nlate from a job\n"));
}

// The number picks the case in the operation's switch; 0 matches none and falls through to
// printing "done".
void ConsoleBridgeTest::jobReportsHowItsOperationEnded_data() {
    QTest::addColumn<int>("ending");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("returns") << 0 << QStringList{"done", "\n"};
    QTest::newRow("exit status") << 1 << QStringList{"SystemExit: 2", "\n"};
    QTest::newRow("exit message") << 2 << QStringList{"SystemExit: LIBUSB_ERROR_TIMEOUT", "\n"};
    QTest::newRow("other error") << 3 << QStringList{"An Error occurred: bad text", "\n"};
    QTest::newRow("anything else") << 4 << QStringList{"except", "\n"};
    // A stop is told by the window ("Stopped: ..."), not as an exit status.
    QTest::newRow("stopped") << 5 << QStringList{};
    // Only the interrupt status is silent; an exit carrying a message is printed, even when it
    // tells of an interruption.
    QTest::newRow("interrupted with a message")
        << 6 << QStringList{"SystemExit: Interrupted", "\n"};
}

void ConsoleBridgeTest::jobReportsHowItsOperationEnded() {
    QFETCH(int, ending);
    QFETCH(QStringList, pieces);
    auto operation = [](int how) {
        switch (how) {
            case 1:
                throw qv20::ExitRequest(2);
            case 2:
                throw qv20::ExitRequest(std::string("LIBUSB_ERROR_TIMEOUT"));
            case 3:
                throw qv20::ConversionError("bad text");
            case 4:
                throw 42;
            case 5:
                throw qv20::ExitRequest(qv20::STATUS_INTERRUPTED);
            case 6:
                throw qv20::ExitRequest(std::string("Interrupted"));
        }
        qv20::out::print("done");
    };
    // The job runs on a thread of its own pool, so waiting concerns this job alone, and its pieces
    // need the posted events sent before they can be compared.
    QThreadPool pool;
    pool.start(new Worker(operation, ending));
    QVERIFY(pool.waitForDone(10000));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(receiver->pieces, pieces);
}

// The variable changes between making the job and running it, so "first.bin" appears only if the
// job holds its own copy. The job runs on the GUI thread here, hence no wait and no posted events.
void ConsoleBridgeTest::jobKeepsTheArgumentsItWasMadeWith() {
    std::string name = "first.bin";
    auto operation = [](const std::string& file, int option) { qv20::out::print(file, option); };
    Worker job(operation, name, 1);
    name = "edited later";
    job.run();
    QCOMPARE(receiver->pieces, QStringList({"first.bin", " ", "1", "\n"}));
}

QTEST_MAIN(ConsoleBridgeTest)
#include "test_console_bridge.moc"
