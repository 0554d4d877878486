/*
 * Checks how a vector of argument words becomes a filled CommandLine, a help text or a usage
 * error, by calling parse_command_line directly. Each table test walks its rows, names the failing
 * row through show() and looks at ParseResult: its kind first, then line for a run or text for the
 * other two. The accepting tests settle which switch owns a word, the refusing ones which
 * combinations and values end in an error. The tests share no state, so a row can be added to one
 * table without touching the others.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv20 {
namespace {

using Words = std::vector<std::string>;

// Pairs the words with the line they must become. A row may fill just the six fields that line()
// takes, because the loop compares no others.
struct RunCase {
    Words words;
    CommandLine expected;
};

// Builds an expected line from the fields the older switches set. The station fields keep
// CommandLine's own defaults.
CommandLine line(std::string config, bool attach, bool convert, bool version, Words option,
                 Words write) {
    CommandLine parsed;
    parsed.config = std::move(config);
    parsed.attach = attach;
    parsed.convert = convert;
    parsed.version = version;
    parsed.option_words = std::move(option);
    parsed.write_words = std::move(write);
    return parsed;
}

// Quotes each word, so that an empty word shows as '' and one word with a space in it differs from
// two words. No words at all give an empty text.
std::string show(const Words& words) {
    std::string text;
    for (const auto& w : words) {
        text += " '" + w + "'";
    }
    return text;
}

// Every row must be accepted. A list takes words until the next switch: in -o 800 667 -w DDR
// img.bin 100, the option list ends at -w with two words, the write list gets the other three, and
// CONFIG stays empty.
TEST(ParseCommandLine, PlacesEveryWord) {
    const RunCase cases[] = {
        // The free word after a flag and before a word-taking switch.
        {{"-a", "init.bin", "-w", "DDR", "img", "100"},
         line("init.bin", true, false, false, {}, {"DDR", "img", "100"})},
        {{"init.bin", "-a", "-c"}, line("init.bin", true, true, false, {}, {})},
        {{"-a", "-c", "init.bin"}, line("init.bin", true, true, false, {}, {})},
        // A word after a word list belongs to the list.
        {{"-w", "SPI", "100", "cfg.txt"},
         line("", false, false, false, {}, {"SPI", "100", "cfg.txt"})},
        {{"-o", "800", "cfg.txt"}, line("", false, false, false, {"800", "cfg.txt"}, {})},
        {{"-o", "800", "667", "-w", "DDR", "img.bin", "100"},
         line("", false, false, false, {"800", "667"}, {"DDR", "img.bin", "100"})},
        {{"cfg.txt", "-o", "8bit", "-w", "sdh", "200", "0", "0"},
         line("cfg.txt", false, false, false, {"8bit"}, {"sdh", "200", "0", "0"})},
        {{"--attach", "--option", "SETINFO", "--write", "USBD", "w.bin"},
         line("", true, false, false, {"SETINFO"}, {"USBD", "w.bin"})},
        {{"--convert", "p.txt"}, line("p.txt", false, true, false, {}, {})},
        {{"-v"}, line("", false, false, true, {}, {})},
        {{"--version", "-o", "fast"}, line("", false, false, true, {"fast"}, {})},
        // A dash before a digit is a number, not a switch.
        {{"-w", "DDR", "img.bin", "-1"},
         line("", false, false, false, {}, {"DDR", "img.bin", "-1"})},
        {{"cfg.txt"}, line("cfg.txt", false, false, false, {}, {})},
        // An empty word is still a word: it is CONFIG, and empty.
        {{""}, line("", false, false, false, {}, {})},
        // Brackets and commas are part of the word, never a list of their own, wherever the
        // word stands: in a list, glued to its switch, or as CONFIG.
        {{"-w", "SPI", "[50]"}, line("", false, false, false, {}, {"SPI", "[50]"})},
        {{"-w", "SPI", "[a,b]"}, line("", false, false, false, {}, {"SPI", "[a,b]"})},
        {{"-w", "SPI", "[]"}, line("", false, false, false, {}, {"SPI", "[]"})},
        {{"-w", "SPI", "[-a]"}, line("", false, false, false, {}, {"SPI", "[-a]"})},
        {{"-w", "SPI", "[[1],[2]]"}, line("", false, false, false, {}, {"SPI", "[[1],[2]]"})},
        {{"-w", "DDR", "[old]ddr.txt", "100"},
         line("", false, false, false, {}, {"DDR", "[old]ddr.txt", "100"})},
        {{"-w", "DDR", "[ddr,img]", "[1]"},
         line("", false, false, false, {}, {"DDR", "[ddr,img]", "[1]"})},
        {{"-w", "DDR", "img[1].bin", "a,b"},
         line("", false, false, false, {}, {"DDR", "img[1].bin", "a,b"})},
        {{"-w[a,b]", "[c]"}, line("", false, false, false, {}, {"[a,b]", "[c]"})},
        {{"--write=[x,y]"}, line("", false, false, false, {}, {"[x,y]"})},
        {{"-o", "[800]", "[8bit,800]", "--option=[a]"},
         line("", false, false, false, {"[800]", "[8bit,800]", "[a]"}, {})},
        {{"-w", "{}", "%%"}, line("", false, false, false, {}, {"{}", "%%"})},
        {{"-o", "{}"}, line("", false, false, false, {"{}"}, {})},
        {{"-c", "[old,new].txt]"}, line("[old,new].txt]", false, true, false, {}, {})},
        {{"[a,b]", "-a", "-w", "[DDR]"}, line("[a,b]", true, false, false, {}, {"[DDR]"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.words));
        // The words hold no program name: the first element is already an argument, as init.bin in
        // the row that starts with it becomes CONFIG.
        const ParseResult r = parse_command_line(c.words);
        // A wrong kind ends the whole test here, since the fields of a line that was refused mean
        // nothing; r.text then tells why it was refused.
        ASSERT_EQ(r.kind, ParseResult::Kind::run) << r.text;
        EXPECT_EQ(r.line.config, c.expected.config);
        EXPECT_EQ(r.line.attach, c.expected.attach);
        EXPECT_EQ(r.line.convert, c.expected.convert);
        EXPECT_EQ(r.line.version, c.expected.version);
        EXPECT_EQ(r.line.option_words, c.expected.option_words);
        EXPECT_EQ(r.line.write_words, c.expected.write_words);
    }
}

// Unlike -o and -w, switches such as -p and --timeout take exactly one word, so a free word after
// that value can still be CONFIG.
TEST(ParseCommandLine, ReadsTheStationSwitches) {
    ParseResult r =
        parse_command_line({"-p", "1-1.2", "-a", "init.bin", "-w", "SPI", "100", "--report",
                            "log.jsonl", "--trace", "--timeout", "30", "--label", "batch 7"});
    ASSERT_EQ(r.kind, ParseResult::Kind::run) << r.text;
    EXPECT_EQ(r.line.port, "1-1.2");
    EXPECT_EQ(r.line.config, "init.bin");
    EXPECT_TRUE(r.line.attach);
    EXPECT_EQ(r.line.write_words, (Words{"SPI", "100"}));
    EXPECT_EQ(r.line.report, "log.jsonl");
    EXPECT_TRUE(r.line.trace);
    EXPECT_EQ(r.line.timeout, 30u);
    EXPECT_EQ(r.line.label, "batch 7");
    EXPECT_FALSE(r.line.all);
    EXPECT_FALSE(r.line.list);

    // The assignment replaces the whole result, so the 30 and the "batch 7" of the line above
    // cannot leak into the defaults checked next.
    r = parse_command_line({"--all", "-w", "DDR", "img", "100"});
    ASSERT_EQ(r.kind, ParseResult::Kind::run) << r.text;
    EXPECT_TRUE(r.line.all);
    EXPECT_EQ(r.line.timeout, 0u) << "no bound by default";
    EXPECT_EQ(r.line.label, "") << "no label by default";
    EXPECT_EQ(r.line.write_words, (Words{"DDR", "img", "100"}));
    // Seconds are decimal, also with leading zeros.
    r = parse_command_line({"--timeout", "010", "-w", "SPI", "1"});
    ASSERT_EQ(r.kind, ParseResult::Kind::run) << r.text;
    // Read as octal, 010 would give 8.
    EXPECT_EQ(r.line.timeout, 10u);
    // The trace's file only joined by "=": a word after --trace is CONFIG, as it always was.
    r = parse_command_line({"--trace", "init.bin", "-a", "-w", "SPI", "1"});
    ASSERT_EQ(r.kind, ParseResult::Kind::run) << r.text;
    EXPECT_TRUE(r.line.trace);
    // A set trace flag with an empty trace_file stands for plain --trace; an explicit empty name,
    // --trace=, is refused in the next test.
    EXPECT_EQ(r.line.trace_file, "");
    EXPECT_EQ(r.line.config, "init.bin");
    r = parse_command_line({"--trace=usb.log", "-w", "SPI", "1", "--progress", "lines"});
    ASSERT_EQ(r.kind, ParseResult::Kind::run) << r.text;
    EXPECT_TRUE(r.line.trace);
    EXPECT_EQ(r.line.trace_file, "usb.log");
    // The write list stops at --progress, which takes "lines" for itself.
    EXPECT_EQ(r.line.write_words, (Words{"SPI", "1"}));
    EXPECT_TRUE(r.line.progress_lines);
    // Under --watch, each -p one more port; a free word after -p PATH is CONFIG.
    r = parse_command_line({"--watch", "-p", "1-1", "init.bin", "-a", "-p", "1-1.2", "--heartbeat",
                            "10", "-w", "SPI", "1"});
    ASSERT_EQ(r.kind, ParseResult::Kind::run) << r.text;
    EXPECT_EQ(r.line.watch_ports, (Words{"1-1", "1-1.2"}));
    // Under --watch the ports gather in watch_ports in the order typed, and port stays empty even
    // when -p is given. Without --watch, a second -p is an error.
    EXPECT_EQ(r.line.port, "");
    EXPECT_EQ(r.line.config, "init.bin");
    EXPECT_EQ(r.line.heartbeat_min, 10u);
    r = parse_command_line({"--wait", "--all", "--settle", "5", "-w", "SPI", "1"});
    ASSERT_EQ(r.kind, ParseResult::Kind::run) << r.text;
    // --settle is accepted here because both --wait and --all are present; with either one missing
    // it is refused.
    EXPECT_EQ(r.line.settle_s, 5u);
    // The elements are spelled as Words because the loop cannot deduce a type from nested braces
    // alone.
    for (const Words& words : {Words{"-l"}, Words{"--list"}}) {
        r = parse_command_line(words);
        ASSERT_EQ(r.kind, ParseResult::Kind::run) << r.text;
        EXPECT_TRUE(r.line.list);
    }
}

// Covers switches that exclude each other, values that are missing or out of range, and switches
// without the one they depend on. Zero is refused for --timeout, so a timeout of 0 in a parsed
// line can only mean that the switch was not given.
TEST(ParseCommandLine, RefusesStationSwitchesThatContradict) {
    const Words cases[] = {
        {"--port", "1-2", "--all", "-w", "SPI", "1"},
        {"--list", "-w", "SPI", "1"},
        {"--list", "-a", "init.bin"},
        {"--list", "--all"},
        {"-p"},
        {"-p", "-w", "SPI", "1"},
        {"--report"},
        {"--timeout", "0", "-w", "SPI", "1"},
        {"--timeout", "ten", "-w", "SPI", "1"},
        {"--timeout", "-5", "-w", "SPI", "1"},
        {"--trace=", "-w", "SPI", "1"},
        {"--progress", "dots", "-w", "SPI", "1"},
        {"--progress", "-w", "SPI", "1"},
        {"--list", "--trace=usb.log"},
        {"-p", "1-1", "-p", "1-2", "-w", "SPI", "1"},
        {"--settle", "5", "--all", "-w", "SPI", "1"},
        {"--wait", "--settle", "5", "-w", "SPI", "1"},
        {"--wait", "--all", "--settle", "0", "-w", "SPI", "1"},
        {"--heartbeat", "5", "-w", "SPI", "1"},
        {"--watch", "--heartbeat", "0", "-w", "SPI", "1"},
        {"--watch", "--all", "-w", "SPI", "1"},
    };
    for (const auto& words : cases) {
        SCOPED_TRACE(show(words));
        const ParseResult r = parse_command_line(words);
        EXPECT_EQ(r.kind, ParseResult::Kind::usage_error);
        // The leading line break requires the error to start a line of its own below other text.
        // The reason after the prefix is not compared, so a new row should break one rule only.
        EXPECT_NE(r.text.find("\nwendrel: error: "), std::string::npos) << r.text;
    }
}

// Covers unknown switches, pairs among -c, -v and -w, lists left without a word, and a second free
// word: in -a init.bin -c other.txt, init.bin is already CONFIG and other.txt has no place.
TEST(ParseCommandLine, AnswersMalformedLinesWithUsageAndError) {
    const Words cases[] = {
        {"-x"},
        {"--attach-all"},
        {"-c", "-w", "DDR", "a", "b"},
        {"-c", "-v"},
        {"-v", "-w", "SPI", "1"},
        {"--version", "--convert"},
        {"-o"},
        {"-w"},
        {"-o", "800", "-w"},
        {"-o", "-w", "SPI", "1"},
        {"-w", "--attach", "x"},
        {"-o", "--", "x"},
        {"a.txt", "b.txt"},
        {"-a", "init.bin", "-c", "other.txt"},
    };
    for (const auto& words : cases) {
        SCOPED_TRACE(show(words));
        const ParseResult r = parse_command_line(words);
        EXPECT_EQ(r.kind, ParseResult::Kind::usage_error);
        // rfind with position 0 tries only the start of the text, so a result of 0 means that the
        // text begins with the usage.
        EXPECT_EQ(r.text.rfind("Usage: wendrel", 0), 0u) << r.text;
        EXPECT_NE(r.text.find("\nwendrel: error: "), std::string::npos) << r.text;
        // Must stop the test, because back() on an empty string is undefined and the checks above
        // let the run go on.
        ASSERT_FALSE(r.text.empty());
        EXPECT_EQ(r.text.back(), '\n');
    }
}

TEST(ParseCommandLine, GivesHelpForNoWordsAndForHelpSwitch) {
    // The last common row shows that -h wins even after other switches that would have made a run.
    const Words cases[] = {
        {},     {"-h"}, {"--help"}, {"-a", "x", "-h"},
#ifdef _WIN32
        {"/?"},
#endif
    };
    for (const auto& words : cases) {
        SCOPED_TRACE(show(words));
        const ParseResult r = parse_command_line(words);
        ASSERT_EQ(r.kind, ParseResult::Kind::help);
        // Looks for each piece anywhere in the text, so order and column layout may change, but a
        // short and long name must stay joined by a comma without a space.
        for (const char* piece : {"CONFIG",       "Config file",
                                  "-a,--attach",  "Attach to QV20 Series",
                                  "-o,--option",  "Option flag",
                                  "-c,--convert", "Convert DDR Parameter",
                                  "-v,--version", "Show version number",
                                  "-w,--write",   "Test Speed",
                                  "-h,--help",    "-l,--list",
                                  "-p,--port",    "--all",
                                  "--report",     "--trace",
                                  "--timeout",    "--label"}) {
            EXPECT_NE(r.text.find(piece), std::string::npos) << piece;
        }
    }
}

}  // namespace
}  // namespace qv20
