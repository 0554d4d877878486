// The console progress meter's pieces, as the window's filter reads them.

#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>

#include "base/output.h"
#include "engine/meter.h"
#include "tests/support/captured_output.h"

namespace {

using qv20::ProgressMeter;

// Returns what a meter writes to standard error, one element per write. The inner block destroys
// the meter while the sink is still set, so anything its destructor wrote would be caught as well.
std::vector<std::string> meter_pieces(int offset, std::vector<unsigned> values,
                                      qv20::MeterStyle style = qv20::MeterStyle::redraw) {
    std::vector<std::string> pieces;
    qv20::out::set_stderr_sink([&](std::string_view p) { pieces.emplace_back(p); });
    {
        ProgressMeter meter(offset, style);
        for (unsigned v : values) {
            meter.show(v);
        }
        meter.close();
    }
    qv20::out::set_stderr_sink({});
    return pieces;
}

// The number before the first "%", or -1 when anything but white space stands around it.
int percent_of(const std::string& piece) {
    // Without a "%" the whole piece is taken. "\r 40%|####" gives "\r 40", trimmed to "40" and
    // returned as 40; a lone "\n" has nothing left after trimming and gives -1.
    const std::string head = piece.substr(0, piece.find('%'));
    std::size_t b = head.find_first_not_of(" \r\n\t");
    std::size_t e = head.find_last_not_of(" \r\n\t");
    if (b == std::string::npos) {
        return -1;
    }
    const std::string digits = head.substr(b, e - b + 1);
    for (char c : digits) {
        // The cast is needed because isdigit is undefined for negative char values.
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return -1;
        }
    }
    return std::stoi(digits);
}

TEST(Meter, LineHoldsThePercentageBarAndFiller) {
    // The second argument is the width of the whole line, with the carriage return counted. The
    // text up to the closing bar takes 17 characters, so a width of 30 adds 13 spaces, 20 adds 3,
    // and 10 adds none and cuts nothing.
    EXPECT_EQ(ProgressMeter::line(40, 30), "\r 40%|####      |             ");
    EXPECT_EQ(ProgressMeter::line(0, 10), "\r  0%|          |");
    EXPECT_EQ(ProgressMeter::line(100, 20), "\r100%|##########|   ");
}

TEST(Meter, RedrawsOnlyWhenTheValueChanges) {
    auto pieces = meter_pieces(0, {0, 40, 40, 30, 100});
    std::vector<int> shown;
    for (const auto& p : pieces) {
        if (p.find('%') != std::string::npos) {
            shown.push_back(percent_of(p));
        }
    }
    // The opening 0 appears once although it is also passed to show, the repeated 40 is skipped,
    // and the drop to 30 is drawn. The second 100 comes from close, which draws the last value
    // again before ending the line.
    EXPECT_EQ(shown, (std::vector<int>{0, 40, 30, 100, 100}));
    EXPECT_EQ(pieces.back(), "\n");
}

TEST(Meter, EveryPieceIsAsciiAndBeginsWithTheReadablePercentage) {
    for (int offset : {0, 1, 3}) {
        // 255 lies outside the percentage range, yet its piece must still begin with a readable
        // number.
        for (const auto& p : meter_pieces(offset, {20, 255, 100})) {
            for (char c : p) {
                EXPECT_LT(static_cast<unsigned char>(c), 0x80);
            }
            if (p.find('%') != std::string::npos) {
                EXPECT_EQ(p[0], '\r');
                EXPECT_GE(percent_of(p), 0) << "piece: " << p;
            } else {
                // Movements only: line feeds down, ESC [A up.
                std::string rest = p;
                for (std::size_t at; (at = rest.find("\x1b[A")) != std::string::npos;) {
                    rest.erase(at, 3);
                }
                EXPECT_EQ(rest.find_first_not_of("\n"), std::string::npos) << "piece: " << p;
            }
        }
    }
}

// A run cut off by an error destroys its meter unclosed: the line is ended all the same, once.
TEST(Meter, AMeterCutOffEndsItsLine) {
    for (int offset : {0, 2}) {
        std::string err;
        {
            qv20test::CapturedOutput captured;
            try {
                ProgressMeter meter(offset);
                meter.show(40);
                // Unwinding destroys the meter before the handler runs, so whatever its destructor
                // writes lands ahead of the "ERROR" mark added there.
                throw std::runtime_error("bulk read failed");
            } catch (const std::runtime_error&) {
                captured.err += "ERROR";
            }
            err = captured.err;
        }
        const std::string before = err.substr(0, err.find("ERROR"));
        EXPECT_EQ(before.back(), '\n') << offset;
        const std::string last_line = before.substr(0, before.size() - 1);
        // With the final line feed dropped, the text from the last carriage return on is the last
        // drawing, which must still show 40.
        EXPECT_EQ(percent_of(last_line.substr(last_line.rfind('\r'))), 40) << offset;
    }
    EXPECT_EQ(meter_pieces(0, {50}).back(), "\n");
    // The four pieces are the opening 0, the 50, the 50 drawn again by close, and the line feed. A
    // destructor that ended the line again would make it five.
    EXPECT_EQ(meter_pieces(0, {50}).size(), 4u) << "a closed meter ends its line only once";
}

// A console that cannot move the cursor gets whole lines, for every board alike: one at the
// start, one at each new tenth, one at the end when the last value was not yet shown.
TEST(Meter, WithoutCursorMovementWritesALinePerTenth) {
    struct Run {
        std::vector<unsigned> values;
        std::vector<int> lines;
    };
    // In the first run 5 is still in the tenth of the opening 0, 12 starts a new one, 18 stays in
    // it, and 40, 99 and 100 each start another. In the second, 55 shares the tenth of 50 and is
    // written only at the end. A final 100 already shown is not repeated.
    const Run runs[] = {
        {{5, 12, 18, 40, 99, 100}, {0, 12, 40, 99, 100}},
        {{50, 55}, {0, 50, 55}},
        {{100}, {0, 100}},
        {{}, {0}},
    };
    for (int offset : {0, 3}) {
        for (const Run& run : runs) {
            std::string text;
            for (const auto& p : meter_pieces(offset, run.values, qv20::MeterStyle::lines)) {
                text += p;
            }
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
            std::vector<int> shown;
            // Splits the text at line feeds. A tail without one would be passed over here, so the
            // check of the last character below catches it.
            for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                const std::string line = text.substr(start, end - start);
                EXPECT_EQ(line.rfind('\r'), 0u) << "one line, drawn from its start: " << line;
                shown.push_back(percent_of(line));
            }
            EXPECT_EQ(shown, run.lines) << "offset " << offset;
            EXPECT_EQ(text.back(), '\n');
        }
    }
}

}  // namespace
