#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv20 {
namespace {

constexpr const char* PROGRAM = "wendrel";

// CLI11 fills the first word of a list even when it is a switch ("-o -w SPI 1" would give -o
// the word "-w"). Later words never are, since a switch ends the list. So a switch in a list
// means its switch was given without a word. A dash before a digit is a negative number.
std::string refuse_switch(const std::string& word) {
    const bool is_switch =
        word.size() > 1 && word[0] == '-' && !std::isdigit(static_cast<unsigned char>(word[1]));
    return is_switch ? "expected a word, not " + word : std::string();
}

const CLI::Validator WORD(refuse_switch, "");

// A word that names a board, a file or a label: an empty one (a script's unset variable) is
// refused rather than taken as "not given".
std::string refuse_empty(const std::string& word) {
    return word.empty() ? std::string("expected a word, not an empty one") : std::string();
}

const CLI::Validator NONEMPTY(refuse_empty, "");

constexpr unsigned MOST_SECONDS = 86400;

// Decimal seconds only, as a person counts them: no octal "010", no "0x3".
std::string refuse_seconds(const std::string& word) {
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) {
        return "not a number of seconds: " + word;
    }
    const std::string digits = word.substr(std::min(word.find_first_not_of('0'), word.size()));
    if (digits.empty() || digits.size() > 5 || std::stoul(digits) > MOST_SECONDS) {
        return "not in range 1 to " + std::to_string(MOST_SECONDS) + ": " + word;
    }
    return {};
}

const CLI::Validator SECONDS(refuse_seconds, "");

// Every word of a list is kept as typed. CLI11 reads a word in brackets as a list of its own
// ("[a,b]" gives "a" and "b", "[]" nothing) in any list that allows extra words, and a list
// without end must allow them. So the lists allow none and take at most MOST_WORDS words:
// more than a command line can carry (the kernel passes at most a few MiB of arguments, each
// word costing a pointer), and below the count from which CLI11 takes a list as endless.
// The label keeps the help's "...". The words are taken one by one as they were given, not
// through CLI11's conversion to a list, which since CLI11 2.4 reads "{}" followed by "%%" as an
// empty list.
constexpr int MOST_WORDS = (1 << 25) - 1;

CLI::Option* add_word_list(CLI::App& app, const char* names, std::vector<std::string>& words,
                           const char* description) {
    return app.add_option(names)
        ->description(description)
        ->type_name("WORD ...")
        ->expected(1, MOST_WORDS)
        ->allow_extra_args(false)
        ->check(WORD)
        ->each([&words](const std::string& word) { words.push_back(word); });
}

// The one form of --progress besides the meter.
std::string refuse_progress(const std::string& word) {
    return word == "lines" ? std::string() : "expected lines, not " + word;
}

const CLI::Validator PROGRESS(refuse_progress, "");

// The words that the parser fills in beside `line`; they must outlive the parser.
struct RawWords {
    std::string seconds;
    std::string wait_seconds;
    std::string settle_seconds;
    std::string heartbeat_minutes;
    std::string progress;
    // -p, once, or under --watch once per port.
    std::vector<std::string> ports;
};

// The parser writes into `line` and the words it checks further into `raw`.
std::unique_ptr<CLI::App> make_parser(CommandLine& line, RawWords& raw) {
    std::string& seconds = raw.seconds;
    auto app = std::make_unique<CLI::App>("QV20 series calibration engine", PROGRAM);
    app->add_option("CONFIG", line.config, "Config file");
    app->add_flag("-a,--attach", line.attach, "Attach to QV20 Series");
    // A word list ends at the next switch; a free word after it belongs to the list.
    add_word_list(*app, "-o,--option", line.option_words, "Option flag");
    auto* convert = app->add_flag("-c,--convert", line.convert, "Convert DDR Parameter");
    auto* version = app->add_flag("-v,--version", line.version, "Show version number");
    auto* write = add_word_list(*app, "-w,--write", line.write_words, "Test Speed");
    convert->excludes(version)->excludes(write);
    version->excludes(write);

    auto* list = app->add_flag("-l,--list", line.list, "List the boards with their USB paths");
    // One word each time: a free word after it is CONFIG, as it always was.
    auto* port = app->add_option("-p,--port", raw.ports,
                                 "Serve only the board at this USB path (with --watch, each -p "
                                 "one more port)")
                     ->type_name("PATH")
                     ->expected(1)
                     ->allow_extra_args(false)
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                     ->check(WORD)
                     ->check(NONEMPTY);
    auto* all = app->add_flag("--all", line.all, "Serve every board at once");
    port->excludes(all);
    auto* report =
        app->add_option("--report", line.report, "Append one JSON line per board and run to FILE")
            ->type_name("FILE")
            ->check(WORD)
            ->check(NONEMPTY);
    auto* trace = app->add_flag(
        "--trace", line.trace,
        "Print every USB transfer to standard error, or with --trace=FILE append it to FILE");
    auto* timeout = app->add_option("--timeout", seconds,
                                    "Fail a board whose whole run has no verdict within SECONDS")
                        ->type_name("SECONDS")
                        ->check(SECONDS);
    auto* label =
        app->add_option("--label", line.label, "Name the batch or board in the report's lines")
            ->type_name("TEXT")
            ->check(WORD)
            ->check(NONEMPTY);
    auto* wait = app->add_flag("--wait", line.wait,
                               "Wait for a board when none is there yet, until Ctrl+C or for "
                               "SECONDS (--wait SECONDS, --wait=SECONDS)");
    auto* wait_for = app->add_option("--wait-seconds", raw.wait_seconds)->check(SECONDS);
    wait_for->group("");
    wait_for->needs(wait);
    auto* watch = app->add_flag(
        "--watch", line.watch, "Serve every board as it is plugged in, the same way, until Ctrl+C");
    watch->excludes(all)->excludes(wait);
    auto* settle = app->add_option("--settle", raw.settle_seconds,
                                   "With --wait --all: after the first board, wait until no "
                                   "other came for SECONDS")
                       ->type_name("SECONDS")
                       ->check(SECONDS);
    settle->needs(wait)->needs(all);
    auto* heartbeat = app->add_option("--heartbeat", raw.heartbeat_minutes,
                                      "With --watch: the tally line every MINUTES when nothing "
                                      "else said it")
                          ->type_name("MINUTES")
                          ->check(SECONDS);
    heartbeat->needs(watch);
    auto* progress =
        app->add_option("--progress", raw.progress,
                        "lines: show the meter as whole lines at each quarter, one board too")
            ->type_name("lines")
            ->check(PROGRESS);
    // The list takes no other switch or word: one given with it would silently do nothing.
    for (CLI::Option* other :
         {app->get_option("CONFIG"), app->get_option("--attach"), app->get_option("--option"),
          convert, version, write, port, all, report, trace, timeout, label, progress, wait, watch,
          settle, heartbeat}) {
        list->excludes(other);
    }
    return app;
}

std::string usage_error(const CLI::App& app, const CLI::ParseError& error) {
    return CLI::Formatter().make_usage(&app, PROGRAM) + PROGRAM + ": error: " + error.what() + "\n";
}

ParseResult help(const CLI::App& app) {
    return {ParseResult::Kind::help, {}, app.help()};
}

constexpr std::string_view TRACE_INTO = "--trace=";

constexpr std::string_view WAIT_FOR = "--wait=";

bool decimal(const std::string& word) {
    return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

// "--wait SECONDS" (a decimal word) and "--wait=SECONDS" are the flag --wait and its seconds,
// for the parser a hidden option of their own; any other word after --wait is not its.
std::vector<std::string> take_wait_seconds(const std::vector<std::string>& words) {
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].compare(0, WAIT_FOR.size(), WAIT_FOR) == 0) {
            taken.insert(taken.end(),
                         {"--wait", "--wait-seconds", words[i].substr(WAIT_FOR.size())});
        } else if (words[i] == "--wait" && i + 1 < words.size() && decimal(words[i + 1])) {
            taken.insert(taken.end(), {"--wait", "--wait-seconds", words[++i]});
        } else {
            taken.push_back(words[i]);
        }
    }
    return taken;
}

// "--trace=FILE" is the flag --trace and its file. The file is never a word of its own: in
// "--trace init.bin -a" the word is CONFIG, as it always was.
std::vector<std::string> take_trace_file(std::vector<std::string> words, std::string& file,
                                         bool& empty) {
    for (std::string& word : words) {
        if (word.compare(0, TRACE_INTO.size(), TRACE_INTO) == 0) {
            file = word.substr(TRACE_INTO.size());
            empty = file.empty();
            word = "--trace";
        }
    }
    return words;
}

// "wendrel /?", as Windows' own commands take it; elsewhere "/?" is a file name like any other.
bool asks_for_help_the_windows_way(const std::vector<std::string>& words) {
#ifdef _WIN32
    return words.size() == 1 && words.front() == "/?";
#else
    (void)words;
    return false;
#endif
}

}  // namespace

ParseResult parse_command_line(const std::vector<std::string>& given) {
    ParseResult result;
    bool empty_trace_file = false;
    const std::vector<std::string> words =
        take_trace_file(take_wait_seconds(given), result.line.trace_file, empty_trace_file);
    RawWords raw;
    auto app = make_parser(result.line, raw);
    if (words.empty() || asks_for_help_the_windows_way(words)) {
        return help(*app);
    }
    // CLI11 takes the words last first.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        return help(*app);
    } catch (const CLI::ParseError& error) {
        return {ParseResult::Kind::usage_error, {}, usage_error(*app, error)};
    }
    if (empty_trace_file) {
        return {ParseResult::Kind::usage_error,
                {},
                CLI::Formatter().make_usage(app.get(), PROGRAM) + PROGRAM +
                    ": error: --trace=: expected a file, not an empty word\n"};
    }
    if (!raw.seconds.empty()) {
        result.line.timeout = static_cast<unsigned>(std::stoul(raw.seconds));
    }
    result.line.progress_lines = raw.progress == "lines";
    if (!raw.wait_seconds.empty()) {
        result.line.wait_s = static_cast<unsigned>(std::stoul(raw.wait_seconds));
    }
    if (!raw.settle_seconds.empty()) {
        result.line.settle_s = static_cast<unsigned>(std::stoul(raw.settle_seconds));
    }
    if (!raw.heartbeat_minutes.empty()) {
        result.line.heartbeat_min = static_cast<unsigned>(std::stoul(raw.heartbeat_minutes));
    }
    if (result.line.watch) {
        result.line.watch_ports = raw.ports;
    } else if (raw.ports.size() > 1) {
        return {ParseResult::Kind::usage_error,
                {},
                CLI::Formatter().make_usage(app.get(), PROGRAM) + PROGRAM +
                    ": error: -p: one PATH, or with --watch one -p per port\n"};
    } else if (!raw.ports.empty()) {
        result.line.port = raw.ports.front();
    }
    return result;
}

}  // namespace qv20
