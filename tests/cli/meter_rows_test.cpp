// The meters of boards served at once: labelled rows on a terminal, read back from the screen
// that a pseudo-terminal (script(1)) shows; whole lines at a coarse step elsewhere; and one
// board's meter exactly as it always was.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/station_fixture.h"
#include "tests/support/sim_run.h"

namespace {

using qv20test::lines_of;
using qv20test::SimResult;

// The screen as a terminal shows the text: carriage return, line feed, ESC [ n A (up),
// ESC [ J (clear below), ESC [ K (clear to the line's end), ESC [ n m (a colour, no text); every
// line that ever scrolled is
// kept, so the whole run reads from top to bottom.
class Screen {
  public:
    explicit Screen(const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
                i = control(text, i + 2);
            } else if (c == '\r') {
                col_ = 0;
            } else if (c == '\n') {
                ++row_;
            } else {
                put(c);
            }
        }
    }
    // The lines without trailing blanks, the empty ones at the end left out.
    std::vector<std::string> lines() const {
        std::vector<std::string> shown;
        for (std::string line : lines_) {
            line.erase(line.find_last_not_of(' ') + 1);
            shown.push_back(line);
        }
        while (!shown.empty() && shown.back().empty()) {
            shown.pop_back();
        }
        return shown;
    }

  private:
    std::size_t control(const std::string& text, std::size_t at) {
        int n = 0;
        bool digits = false;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            n = n * 10 + (text[at++] - '0');
            digits = true;
        }
        if (at >= text.size()) {
            return at;
        }
        line();
        switch (text[at]) {
            case 'A':
                row_ -= std::min(row_, static_cast<std::size_t>(digits ? n : 1));
                break;
            case 'J':
                lines_[row_].resize(col_);
                lines_.resize(row_ + 1);
                break;
            case 'K':
                lines_[row_].resize(col_);
                break;
            case 'm':
                // A colour: the text stays as it is.
                break;
            default:
                ADD_FAILURE() << "unexpected sequence ESC [" << text[at];
        }
        return at;
    }
    std::string& line() {
        if (lines_.size() <= row_) {
            lines_.resize(row_ + 1);
        }
        return lines_[row_];
    }
    void put(char c) {
        std::string& l = line();
        if (l.size() <= col_) {
            l.resize(col_ + 1, ' ');
        }
        l[col_++] = c;
    }

    std::vector<std::string> lines_;
    std::size_t row_ = 0;
    std::size_t col_ = 0;
};

std::string eight_boards() {
    std::string script = R"({"boards":[)";
    for (int k = 0; k < 8; ++k) {
        script +=
            std::string(k == 0 ? "" : ",") +
            R"({"mode":"firmware","progress_interval_ms":40,"progress":[0,10,20,25,40,50,60,75,80,90,100]})";
    }
    return script + "]}";
}

std::string board(int k) {
    return "[1-" + std::to_string(k) + "]";
}

class MeterRows : public qv20test::StationFixture {
  protected:
    // wendrel with `args` on a terminal of 100 columns: what the terminal was sent.
    SimResult on_terminal(const std::string& script, const std::string& args) {
        return shell(script, "script -qec 'stty cols 100 rows 40; exec \"$W\" " + args +
                                 "' /dev/null </dev/null");
    }
};

TEST_F(MeterRows, EightBoardsOnATerminalEndWithOneLabelledRowEachBelowTheirLines) {
    put("img.bin", 5000);
    const SimResult r = on_terminal(eight_boards(), "--all -w DDR img.bin 100");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto screen = Screen(r.out).lines();
    std::string shown;
    for (const auto& line : screen) {
        shown += line + "\n";
    }
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(screen.front(), "DDR") << shown;
    // Every board's verdict and then its line as it ends, whole, above the rows; then the
    // eight rows at their last value, then the summary.
    ASSERT_EQ(screen.size(), 1u + 8 + 8 + 8 + 1) << shown;
    const std::vector<std::string> above(screen.begin() + 1, screen.begin() + 17);
    // The rows in the order of their labels.
    const std::vector<std::string> rows(screen.begin() + 17, screen.begin() + 25);
    for (int k = 1; k <= 8; ++k) {
        const auto verdict = std::find(above.begin(), above.end(), board(k) + " Test Pass");
        const auto line = std::find(above.begin(), above.end(), board(k) + " pass");
        EXPECT_NE(verdict, above.end()) << shown;
        EXPECT_NE(line, above.end()) << shown;
        EXPECT_LT(verdict, line) << shown;
        EXPECT_EQ(rows[k - 1], board(k) + " 100%|##########| pass") << shown;
    }
    EXPECT_EQ(screen.back(), "Successfully programmed 8 device(s)") << shown;
}

TEST_F(MeterRows, MessagesAndTraceLinesScrollAboveTheRowsWhole) {
    put("img.bin", 5000);
    const SimResult r = on_terminal(eight_boards(), "--all --trace -w DDR img.bin 100");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto screen = Screen(r.out).lines();
    std::size_t rows = 0;
    for (const auto& line : screen) {
        const bool row = line.find("%|") != std::string::npos;
        rows += row ? 1 : 0;
        if (row) {
            EXPECT_EQ(line.substr(line.find(']')), "] 100%|##########| pass") << line;
        } else {
            EXPECT_EQ(line.find('|'), std::string::npos) << line;
        }
        // A trace line is whole: it starts as one and names one transfer.
        if (line.find(" ms ") != std::string::npos) {
            EXPECT_EQ(line[0], '+') << line;
        }
    }
    EXPECT_EQ(rows, 8u);
}

TEST_F(MeterRows, UnderWatchTheTallyRowCountsABoardFromItsStart) {
    // On a terminal until the plug-in has ended, then Ctrl+C.
    const SimResult r = shell(
        R"({"boards":[{"mode":"firmware","progress_interval_ms":100,"progress":[0,20,40,60,80,100]}]})",
        "script -qec 'stty cols 100 rows 40; \"$W\" --watch -w SPI 100 & echo $! >pid; wait' "
        "/dev/null </dev/null >screen.txt &\n"
        "i=0; until grep -qs 'served 1:' screen.txt || [ $i -ge 200 ]; do sleep 0.05; "
        "i=$((i+1)); done\n"
        "kill -INT $(cat pid); wait; cat screen.txt\n");
    // Drawn while the board runs, before any plug-in has ended.
    EXPECT_NE(r.out.find("served 0: 0 pass, 0 fail; 1 running"), std::string::npos) << r.out;
    const auto screen = Screen(r.out).lines();
    ASSERT_GE(screen.size(), 2u) << r.out;
    EXPECT_EQ(screen[screen.size() - 2], "[1-1] 100%|##########| pass") << r.out;
    EXPECT_EQ(screen.back(), "served 1: 1 pass, 0 fail; 0 running") << r.out;
}

TEST_F(MeterRows, ElsewhereEachBoardWritesWholeLinesAtEachQuarter) {
    if (!qv20test::sys_is_mounted()) {
        GTEST_SKIP() << qv20test::NO_SYS;
    }
    put("img.bin", 5000);
    const SimResult r = run(eight_boards(), {"--all", "-w", "DDR", "img.bin", "100"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    for (int k = 1; k <= 8; ++k) {
        std::vector<std::string> own;
        for (const auto& line : lines_of(r.err)) {
            if (line.rfind(board(k) + " ", 0) == 0) {
                own.push_back(line);
            }
        }
        EXPECT_EQ(own, (std::vector<std::string>{
                           board(k) + "  25%|##        |", board(k) + "  50%|#####     |",
                           board(k) + "  75%|#######   |", board(k) + " 100%|##########|"}))
            << r.err;
    }
    EXPECT_EQ(lines_of(r.err).size(), 32u) << r.err;
}

// The redraw of one value, padded to one column short of the width.
std::string redraw(const std::string& percent_and_bar, std::size_t width) {
    std::string piece = "\r" + percent_and_bar;
    piece.resize(width, ' ');
    return piece;
}

TEST_F(MeterRows, OneBoardKeepsItsMeterByteForByte) {
    if (!qv20test::sys_is_mounted()) {
        GTEST_SKIP() << qv20test::NO_SYS;
    }
    put("img.bin", 5000);
    const std::string one = R"({"boards":[{"mode":"firmware","progress":[0,50,100]}]})";
    const SimResult piped = run(one, {"-w", "DDR", "img.bin", "100"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, redraw("  0%|          |", 80) + redraw(" 50%|#####     |", 80) +
                             redraw("100%|##########|", 80) + redraw("100%|##########|", 80) +
                             "\n");
    EXPECT_EQ(piped.out, "DDR\nTest Pass\nSuccessfully programmed 1 device(s)\n");

    const SimResult tty = on_terminal(one, "-w DDR img.bin 100");
    ASSERT_EQ(tty.status, 0) << tty.out;
    // The terminal shows both streams; its line ends are CR LF.
    EXPECT_NE(
        tty.out.find(redraw("  0%|          |", 100) + redraw(" 50%|#####     |", 100) +
                     redraw("100%|##########|", 100) + redraw("100%|##########|", 100) + "\r\n"),
        std::string::npos)
        << tty.out;

    const SimResult lines = run(one, {"--progress", "lines", "-w", "DDR", "img.bin", "100"});
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(lines.err, " 50%|#####     |\n100%|##########|\n");
    const SimResult lines_tty = on_terminal(one, "--progress lines -w DDR img.bin 100");
    EXPECT_EQ(Screen(lines_tty.out).lines(),
              (std::vector<std::string>{"DDR", " 50%|#####     |", "100%|##########|", "Test Pass",
                                        "Successfully programmed 1 device(s)"}));
}

// On a terminal the verdict words take colour, in the lines and at the rows' ends: pass green,
// fail red; NO_COLOR, or standard output into a pipe, turns it off, and with standard output
// not a terminal no rows are drawn at all (| tee).
TEST_F(MeterRows, VerdictsInColourOnATerminalOnlyAndNoRowsIntoAPipe) {
    put("img.bin", 5000);
    const std::string script = R"({"boards":[{"mode":"firmware","progress":[0,50,100]},)"
                               R"({"mode":"firmware","command_ack_words":{"0":7}}]})";
    const std::string green = "\x1b[32mpass\x1b[0m";
    const std::string red = "\x1b[31mfail\x1b[0m";
    const SimResult coloured = on_terminal(script, "--all -w DDR img.bin 100");
    EXPECT_NE(coloured.out.find("[1-1] " + green + "\r\n"), std::string::npos) << coloured.out;
    EXPECT_NE(coloured.out.find("[1-2] " + red + ": Receive ACK error"), std::string::npos)
        << coloured.out;
    EXPECT_NE(coloured.out.find("100%|##########| " + green), std::string::npos)
        << "the row ends with the verdict\n"
        << coloured.out;
    const auto screen = Screen(coloured.out).lines();
    EXPECT_NE(std::find(screen.begin(), screen.end(), "[1-1] 100%|##########| pass"), screen.end());

    const SimResult plain =
        shell(script,
              "NO_COLOR=1 script -qec 'stty cols 100 rows 40; exec \"$W\" --all -w DDR "
              "img.bin 100' /dev/null </dev/null");
    EXPECT_EQ(plain.out.find("\x1b[3"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("[1-1] pass\r\n"), std::string::npos) << plain.out;

    // Standard error on the terminal, standard output into a pipe: whole lines, no rows.
    const SimResult piped = shell(script,
                                  "script -qec 'stty cols 100 rows 40; \"$W\" --all -w "
                                  "DDR img.bin 100 | cat' /dev/null </dev/null");
    EXPECT_EQ(piped.out.find("\x1b["), std::string::npos) << piped.out;
    EXPECT_NE(piped.out.find("[1-1] pass"), std::string::npos) << piped.out;
}

// Under --watch, the row of a board that left is taken away; a new plug-in's row starts anew.
TEST_F(MeterRows, TheRowOfABoardThatLeftIsCleared) {
    const SimResult r =
        shell(R"({"boards":[{"mode":"firmware","plug":[{"at_ms":300},{"at_ms":1500,"out":true}]},)"
              R"({"mode":"firmware"}]})",
              "script -qec 'stty cols 100 rows 40; \"$W\" --watch -w SPI 100 & pid=$!; sleep 3; "
              "kill -INT $pid; wait $pid' /dev/null </dev/null");
    const auto screen = Screen(r.out).lines();
    std::string shown;
    for (const auto& line : screen) {
        shown += line + "\n";
    }
    const auto row_of = [&](const std::string& board) {
        return std::find(screen.begin(), screen.end(), board + " 100%|##########| pass");
    };
    EXPECT_EQ(row_of("[1-1]"), screen.end()) << "1-1 left\n" << shown;
    EXPECT_NE(row_of("[1-2]"), screen.end()) << shown;
    EXPECT_NE(std::find(screen.begin(), screen.end(), "[1-1] pass"), screen.end()) << shown;
}

}  // namespace
