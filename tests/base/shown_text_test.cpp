// Text from outside as every program shows it: control characters, line ends and
// bidirectional controls escaped, everything else as it is.

#include "base/shown_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/output.h"

namespace qv20 {
namespace {

struct Shown {
    const char* text;
    const char* as_field;  // shown_text
    const char* as_lines;  // shown_lines
};

TEST(ShownText, EscapesWhatATerminalWouldObey) {
    const Shown cases[] = {
        {"plain name.jsonl", "plain name.jsonl", "plain name.jsonl"},
        {"x\x1b]0;TITLE\a\x1b[2Jy", "x\\x1B]0;TITLE\\x07\\x1B[2Jy", "x\\x1B]0;TITLE\\x07\\x1B[2Jy"},
        {"S1\nPassed on every board", "S1\\x0APassed on every board", "S1\nPassed on every board"},
        {"a\tb\rc\x7f", "a\\x09b\\x0Dc\\x7F", "a\\x09b\\x0Dc\\x7F"},
        // U+009B (CSI in C1) and U+0085, in UTF-8.
        {"\xc2\x9b"
         "2J\xc2\x85",
         "\\xC2\\x9B2J\\xC2\\x85", "\\xC2\\x9B2J\\xC2\\x85"},
        // U+202A, U+202E (right-to-left override), U+2066, U+2069; U+202F and U+2065 stay.
        {"L\xe2\x80\xaa\xe2\x80\xae"
         "EVIL\xe2\x81\xa6\xe2\x81\xa9",
         "L\\xE2\\x80\\xAA\\xE2\\x80\\xAEEVIL\\xE2\\x81\\xA6\\xE2\\x81\\xA9",
         "L\\xE2\\x80\\xAA\\xE2\\x80\\xAEEVIL\\xE2\\x81\\xA6\\xE2\\x81\\xA9"},
        {"\xe2\x80\xaf\xe2\x81\xa5 \xc3\xa9t\xc3\xa9 \xc2\xa0",
         "\xe2\x80\xaf\xe2\x81\xa5 \xc3\xa9t\xc3\xa9 \xc2\xa0",
         "\xe2\x80\xaf\xe2\x81\xa5 \xc3\xa9t\xc3\xa9 \xc2\xa0"},
        // A sequence cut at the end of the text is left as it is.
        {"end\xe2\x80", "end\xe2\x80", "end\xe2\x80"},
    };
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shown_text(c.text), c.as_field);
        EXPECT_EQ(shown_lines(c.text), c.as_lines);
    }
    EXPECT_EQ(shown_text(std::string("a\0b", 3)), "a\\x00b");
}

// Every message goes through out::print, to the terminal and to the windows' pane alike: a
// name in it is shown escaped, and the message stays one line.
TEST(ShownText, PrintedMessagesShowTheirNamesEscaped) {
    std::string printed;
    out::set_stdout_sink([&](std::string_view piece) { printed += piece; });
    out::print("Open x\x1b]0;TITLE\a\ny.jsonl failed");
    out::print("board", std::string("1-1\xe2\x80\xae"), 7);
    out::set_stdout_sink({});
    EXPECT_EQ(printed,
              "Open x\\x1B]0;TITLE\\x07\\x0Ay.jsonl failed\n"
              "board 1-1\\xE2\\x80\\xAE 7\n");
}

}  // namespace
}  // namespace qv20
