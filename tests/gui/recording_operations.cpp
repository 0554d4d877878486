/*
 * Builds a set of engine operations that run nothing on a board: they write their arguments into a
 * CallLog and print the same line to the engine's output. A window given these operations starts
 * its jobs as usual, and a test then compares the log and the pane with the expected call. The
 * lambdas hold the log by reference, so it must outlive the returned operations and any job still
 * running them.
 */
#include "tests/gui/recording_operations.h"

#include "base/output.h"

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Quotes texts so that blanks and empty fields show in the call line.
QString quoted(const std::string& text) {
    return "'" + q(text) + "'";
}

// Turns the station's choice into the words a test compares, e.g. "at 1-2" for a path. A listed
// choice gives only "listed", without naming its boards.
QString boards_of(const qv20::Station& station) {
    using Kind = qv20::BoardChoice::Kind;
    QString text;
    switch (station.boards.kind) {
        case Kind::first:
            text = "first";
            break;
        case Kind::at_path:
            text = "at " + q(station.boards.path);
            break;
        case Kind::all:
            text = "all";
            break;
        case Kind::listed:
            text = "listed";
            break;
    }
    // The suffix needs both flags; one of them alone leaves the plain text.
    if (station.label_lines && station.errors_per_board) {
        text += ", labelled";
    }
    return text;
}

// Adds one entry to each of the log's two lists, so that the same index in both means the same
// call, then prints "ran" and the call for the pane.
void note(CallLog& log, const QString& call, const qv20::Station& station) {
    log.add(call);
    log.addBoards(boards_of(station));
    qv20::out::print("ran", call.toStdString());
}

}  // namespace

qv20gui::WindowOperations recording_operations(CallLog& log) {
    qv20gui::WindowOperations ops;
    ops.attach = [&log](const std::string& name, int option, const qv20::Station& station) {
        note(log, QString("attach %1 %2").arg(quoted(name)).arg(option), station);
    };
    ops.txt_convert = [&log](const std::string& cfg, int option, const qv20::Station& station) {
        note(log, QString("txt_convert %1 %2").arg(quoted(cfg)).arg(option), station);
    };
    // The start address is written in base 16 after a literal 0x, e.g. "ddr_test 0 0x2803c000
    // 'img.bin' '100' 0".
    ops.ddr_test = [&log](int media, uint64_t start, const std::string& image,
                          const std::string& length, int option, const qv20::Station& station) {
        note(log,
             QString("ddr_test %1 0x%2 %3 %4 %5")
                 .arg(media)
                 .arg(start, 0, 16)
                 .arg(quoted(image), quoted(length))
                 .arg(option),
             station);
        // The one progress word of its board, as the engine tells a meter's value.
        station.board_progress("1-1", 40);
    };
    ops.sdh_test = [&log](int media, const std::string& speed, const std::string& dsl,
                          const std::string& dsh, int option, const qv20::Station& station) {
        note(log,
             QString("sdh_test %1 %2 %3 %4 %5")
                 .arg(media)
                 .arg(q(speed), quoted(dsl), quoted(dsh))
                 .arg(option),
             station);
    };
    ops.spi_test = [&log](int media, const std::string& speed, int option,
                          const qv20::Station& station) {
        note(log, QString("spi_test %1 %2 %3").arg(media).arg(q(speed)).arg(option), station);
    };
    return ops;
}
