// wendrel-yield: from a test station's results logs, which settings of the SDH and SPI
// calibrations pass on every board, and by what margin.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/console.h"
#include "base/exit_request.h"
#include "base/exit_status.h"
#include "base/file_name.h"
#include "base/interrupt.h"
#include "base/output.h"
#include "base/shown_text.h"
#include "base/utf8_args.h"
#include "yield/natural_order.h"
#include "yield/picture_layout.h"
#include "yield/report_follow.h"
#include "yield/report_reader.h"
#include "yield/report_time.h"
#include "yield/run_choice.h"
#include "yield/station_copies.h"
#include "yield/yield_fails.h"
#include "yield/yield_rank.h"
#include "yield/yield_table.h"
#include "yield/yield_text.h"
#ifdef QV20_YIELD_PNG
#include "picture/yield_png.h"
#endif

namespace {

using namespace qv20::yield;

// Turns results logs into maps of passed calibration settings and prints them, once or again and
// again as the logs grow. run parses the words into Arguments, filter_of checks them and makes the
// RunFilter, and a RunChooser built from it takes in the runs that read_report or a FollowedReport
// passes on. Its maps then go to print and, in a single pass, to write_png. summarise reads
// everything once and answers an exit status; follow loops and never returns. One LineSet is
// shared by all files of a session, so it must outlive the reading loops.
struct Arguments {
    std::vector<std::string> reports;
    // Empty means not given, as for the other text options without a default; run refuses an
    // explicitly empty --png or --copies before that meaning is relied on.
    std::string copies;
    std::string operation;
    std::string since;
    std::string until;
    std::vector<std::string> boards;
    std::string png;
    bool by_port = false;
    bool retest = false;
    bool rank = false;
    // The default counts as no mode of its own: refuse_together looks for any value but "text",
    // and print falls through to the maps or the ranking.
    std::string format = "text";
    std::string fails;
    bool follow = false;
    // Used off a terminal only, and kept positive by the option's check.
    long every = 100;
};

#ifdef QV20_YIELD_PNG
// The pieces of an earlier picture past the `written` files (map-2.png after a picture that
// now fits map.png), named on standard error: they are no part of this picture, and another
// program's file of that name is not removed on a guess.
void name_old_pieces(const std::string& path, std::size_t written) {
    // Counts up from the first number this picture did not use and stops at the first gap. After 3
    // written files it tries the fourth name; if that is there and the fifth is not, only the
    // fourth is named, even if a sixth exists. A name that cannot be looked up ends the search
    // too, as exists answers false with its error code set.
    for (std::size_t count = written + 1;; ++count) {
        const std::string piece = numbered_files(path, count).back();
        std::error_code ignored;
        if (!std::filesystem::exists(qv20::system_path(piece), ignored)) {
            return;
        }
        qv20::out::write_err(qv20::shown_text(piece) +
                             ": left from an earlier picture; no part of this one\n");
    }
}
#endif

// The picture, or false with the reason told.
bool write_png(const std::vector<YieldMap>& maps, const std::string& path) {
#ifdef QV20_YIELD_PNG
    std::string error;
    std::vector<std::string> files;
    const bool written = qv20gui::write_yield_png(maps, path, error, &files);
    if (files.size() > 1) {
        std::string text = "The maps do not fit in one picture; a file for each page of them:\n";
        for (const auto& file : files) {
            text += "  " + qv20::shown_text(file) + "\n";
        }
        qv20::out::write_out(text);
    }
    if (written) {
        // At least 1, as the list of files may be empty for a picture in one file. With 0 the
        // search would start at the first name and report the picture just written as an old
        // piece.
        name_old_pieces(path, std::max<std::size_t>(files.size(), 1));
        return true;
    }
    qv20::out::write_err(qv20::shown_text(error) + "\n");
    return false;
#else
    // Refused with the command line already.
    (void)maps;
    (void)path;
    return false;
#endif
}

// --rank, --fails and --format csv|json each print instead of the maps: one at a time.
void refuse_together(const Arguments& args) {
    // Collected in a fixed order, of which the message names the first two: --rank with --fails
    // and --format csv is refused as "--rank and --fails".
    std::vector<std::string> modes;
    if (args.rank) {
        modes.push_back("--rank");
    }
    if (!args.fails.empty()) {
        modes.push_back("--fails");
    }
    if (args.format != "text") {
        modes.push_back("--format " + args.format);
    }
    if (modes.size() > 1) {
        throw CLI::ValidationError(modes[0] + " and " + modes[1],
                                   "each prints in place of the maps; give one of them");
    }
}

// The filter, or a CLI::ValidationError naming the option.
RunFilter filter_of(const Arguments& args) {
    RunFilter filter;
    // Either source is enough, so REPORT cannot be marked as required on the option itself; the
    // check waits until both are known.
    if (args.reports.empty() && args.copies.empty()) {
        throw CLI::RequiredError("REPORT (or --copies DIR)");
    }
    if (!args.operation.empty()) {
        filter.operation = args.operation;
    }
    // Each tuple holds pointers, so the copy made for the loop still reads the option's text and
    // writes the filter's own field. A time not given leaves its field as the filter made it.
    for (auto [name, text, time] : {std::tuple{"--since", &args.since, &filter.since},
                                    std::tuple{"--until", &args.until, &filter.until}}) {
        if (!text->empty()) {
            *time = parse_local_time(*text);
            if (!*time) {
                throw CLI::ValidationError(name, "'" + *text + "' is not an ISO 8601 time");
            }
        }
    }
    // Has to pass before print runs: print picks the first mode that applies and would silently
    // drop a second one.
    refuse_together(args);
#ifndef QV20_YIELD_PNG
    if (!args.png.empty()) {
        throw CLI::ValidationError("--png", "this wendrel-yield was built without pictures");
    }
#endif
    // follow never calls write_png, so a picture asked for with it would not appear.
    if (args.follow && !args.png.empty()) {
        throw CLI::ValidationError("--png", "not with --follow, which prints the maps");
    }
    if (args.follow &&
        std::find(args.reports.begin(), args.reports.end(), "-") != args.reports.end()) {
        throw CLI::ValidationError("--follow",
                                   "reads files again by their names; standard input cannot be");
    }
    // Parsed here only to refuse a bad choice with the command line. print parses the same text
    // again and dereferences the result without a test, so this check must stay ahead of it.
    if (!args.fails.empty() && !parse_cell_choice(args.fails)) {
        throw CLI::ValidationError("--fails", "'" + args.fails +
                                                  "' is not ROW,COLUMN (SPI) or "
                                                  "CLK,ROW,COLUMN (SDH)");
    }
    filter.boards.insert(args.boards.begin(), args.boards.end());
    filter.by_port = args.by_port;
    filter.retest = args.retest;
    return filter;
}

// "1 run has", "3 runs have".
std::string runs(long count) {
    return std::to_string(count) + (count == 1 ? " run has" : " runs have");
}

// What was asked for but found nowhere, and how boards without a name were told apart; true
// when something asked for was not found.
bool warn(const RunChooser& chooser) {
    bool missing = false;
    for (const auto& board : chooser.unmatched_boards()) {
        qv20::out::write_err("--board " + qv20::shown_text(board) +
                             ": no SDH or SPI run of this board\n");
        // Only a board asked for and not found makes the result true; the two warnings below leave
        // the exit status alone.
        missing = true;
    }
    const long unnamed = chooser.runs_without_serial_or_label();
    const long sessionless = chooser.runs_without_session();
    // The runs without a session are among the unnamed ones and get their own warning, so they are
    // taken off here. With 5 unnamed runs, 2 of them without a session, the first warning says 3
    // and the second 2.
    if (unnamed > sessionless) {
        qv20::out::write_err("warning: " + runs(unnamed - sessionless) +
                             " neither serial number nor label: their boards are told apart by "
                             "port within each session of wendrel\n");
    }
    if (sessionless > 0) {
        qv20::out::write_err("warning: " + runs(sessionless) +
                             " no serial number, label or session: their boards are told apart "
                             "by port alone, so boards tested one after another at one port "
                             "count as one\n");
    }
    return missing;
}

// The output the options ask for; false when --fails names a cell of no map.
bool print(const Arguments& args, const std::vector<YieldMap>& maps) {
    if (!args.fails.empty()) {
        const std::string text = fails_text(maps, *parse_cell_choice(args.fails));
        // Empty text is the sign that no map holds the cell. summarise turns the false into a
        // usage status, while follow ignores it and goes on reading.
        if (text.empty()) {
            qv20::out::write_err("--fails " + args.fails + ": no map has this cell\n");
            return false;
        }
        qv20::out::write_out(qv20::shown_lines(text));
    } else if (args.format == "csv") {
        qv20::out::write_out(qv20::shown_lines(yield_csv(maps)));
    } else if (args.format == "json") {
        // Written as it was made, without the shown_lines pass that the other outputs get, since
        // it is meant for a program to read.
        qv20::out::write_out(yield_json_lines(maps));
    } else {
        qv20::out::write_out(qv20::shown_lines(args.rank ? rank_text(maps) : yield_text(maps)));
    }
    return true;
}

#ifdef _WIN32
// A folder's results logs, its *.jsonl and *.jsonl.gz files in natural order; none when `name`
// is no folder. Windows' shells expand no wildcards, so a folder stands for its logs there.
std::vector<std::string> logs_in_folder(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<std::string> logs;
    // "-" is standard input even where a folder has that name. The error code keeps a name that
    // cannot be looked up from raising; it counts as no folder and goes on to the reader as given.
    if (name == "-" || !fs::is_directory(qv20::system_path(name), error)) {
        return logs;
    }
    for (const auto& entry : fs::directory_iterator(qv20::system_path(name), error)) {
        const std::string file = qv20::utf8_of(entry.path().filename());
        const auto ends_with = [&](const std::string& end) {
            // The strict comparison keeps the subtraction from wrapping below zero, and leaves out
            // a file named just ".jsonl", which has nothing before its ending.
            return file.size() > end.size() &&
                   qv20::same_name_ignoring_case(file.substr(file.size() - end.size()), end);
        };
        if ((ends_with(".jsonl") || ends_with(".jsonl.gz")) && !entry.is_directory(error)) {
            logs.push_back(file);
        }
    }
    // Sorted as bare names, before the folder is put in front; the prefix is the same for all, so
    // the order holds.
    natural_sort(logs);
    // The name passed the folder test, so it has a last character to look at. "logs" gives
    // "logs\a.jsonl" and "logs/" gives "logs/a.jsonl".
    const bool separated = name.back() == '\\' || name.back() == '/';
    for (auto& log : logs) {
        log = name + (separated ? "" : "\\") + log;
    }
    return logs;
}
#endif

// The results logs named, a folder given as its logs on Windows.
std::vector<std::string> reports_of(const Arguments& args) {
#ifdef _WIN32
    std::vector<std::string> reports;
    for (const auto& name : args.reports) {
        std::vector<std::string> logs = logs_in_folder(name);
        // A plain file, "-" and a folder without logs all come back empty. The name itself is then
        // kept, so that read_report deals with it instead of it vanishing unnoticed.
        if (logs.empty()) {
            reports.push_back(name);
        }
        reports.insert(reports.end(), logs.begin(), logs.end());
    }
    return reports;
#else
    return args.reports;
#endif
}

// The callback given to the readers and to StationCopies for their complaints; each goes to
// standard error as one line, apart from the maps on standard output.
void complain(const std::string& complaint) {
    qv20::out::write_err(qv20::shown_text(complaint) + "\n");
}

// One pass: the reports first, then the stations' copies, then warnings, output and picture.
// Status 2 is decided before status 1, so a run with skipped lines and no passed run answers 2.
// Either return of 2 also comes before the picture is drawn.
int summarise(const Arguments& args, RunChooser& chooser) {
    ReadCount total;
    // Shared by reports and copies, so a line found in both a REPORT and a station's copy counts
    // once.
    LineSet seen;
    for (const auto& report : reports_of(args)) {
        total += read_report(report, chooser, complain, &seen);
    }
    if (!args.copies.empty()) {
        StationCopies copies(args.copies);
        // The listing gets `total` as well, so what it could not read weighs on the exit status
        // along with the files' own counts.
        for (const auto& file : copies.list(complain, total)) {
            // Made anew for each file, as each belongs to its own station; read_report gets its
            // address for the length of that call.
            const HostCheck host{file.station};
            total += read_report(file.path, chooser, complain, &seen, &host);
        }
    }
    // Only after all reading: a --board counts as unmatched as long as no run of it has been taken
    // in.
    const bool missing = warn(chooser);
    const std::vector<YieldMap> maps = chooser.maps();
    const bool printed = print(args, maps);
    // One map with a passed run is enough. The maps are printed before this test, so logs that
    // hold only failed runs still show their maps and then end with status 2.
    bool usable = false;
    for (const auto& map : maps) {
        usable = usable || map.passed_runs > 0;
    }
    if (!usable) {
        qv20::out::write_err("no passed SDH or SPI run to summarise\n");
        return qv20::STATUS_USAGE;
    }
    if (!printed) {
        return qv20::STATUS_USAGE;
    }
    // Drawn before the other troubles are weighed, so a skipped line or an unmatched --board
    // changes the status but does not cost the picture.
    const bool drawn = args.png.empty() || write_png(maps, args.png);
    return !drawn || missing || total.skipped_lines > 0 || total.unread_files > 0 ||
                   total.other_host_lines > 0
               ? qv20::STATUS_FAILED
               : qv20::STATUS_OK;
}

// Tells follow whether there is anything worth printing; an empty list of maps answers false.
bool usable(const std::vector<YieldMap>& maps) {
    return std::any_of(maps.begin(), maps.end(),
                       [](const YieldMap& map) { return map.passed_runs > 0; });
}

// The files of the stations' copies not followed yet, added to `files`: a station's folder is
// looked at again at each look, for the files that its rotation makes.
void follow_new_copies(StationCopies& copies, std::set<std::string>& followed,
                       std::vector<FollowedReport>& files) {
    ReadCount ignored;
    for (auto& file : copies.list(complain, ignored)) {
        // The set takes its copy of the path before the path is moved away below. A file already
        // followed keeps its FollowedReport, and with it its place in the file, instead of being
        // added and read a second time.
        if (followed.insert(file.path).second) {
            files.emplace_back(std::move(file.path), std::move(file.station));
        }
    }
}

// Reads the logs as they grow and prints the maps again: redrawn in place on a terminal at each
// look that found new runs, elsewhere after a separator line once --every new runs came. Each
// look is a second after the last; only a signal ends it (status 130 or 143).
[[noreturn]] void follow(const Arguments& args, RunChooser& chooser) {
    std::vector<FollowedReport> files;
    for (const auto& report : reports_of(args)) {
        files.emplace_back(report);
    }
    StationCopies copies(args.copies);
    std::set<std::string> followed;
    LineSet seen;
    // Sequences are asked for only on a console. Where the console refuses them the maps are
    // printed one after another, as into a file, since the clearing codes would show up as text.
    const bool in_place = qv20::stdout_is_console() && qv20::enable_console_sequences();
    // New runs since the maps were last printed, summed over all files and looks.
    long unshown = 0;
    bool shown = false;
    bool waiting_told = false;
    for (;;) {
        if (!args.copies.empty()) {
            // Before the loop over `files`, never within it: adding to the vector may move its
            // elements and would break the loop's iterator.
            follow_new_copies(copies, followed, files);
        }
        for (auto& file : files) {
            unshown += file.look(chooser, complain, seen).new_runs;
        }
        // Until the first maps are shown every look tries, whatever the count. After that a
        // terminal needs one new run and other output --every of them: with 100, looks that bring
        // 60 and then 50 runs print once, under "---- 110 new runs ----".
        if (!shown || (in_place ? unshown > 0 : unshown >= args.every)) {
            const std::vector<YieldMap> maps = chooser.maps();
            if (usable(maps)) {
                if (in_place) {
                    // Home and clear the screen: the maps take its place.
                    qv20::out::write_out("\x1b[H\x1b[2J");
                } else if (shown) {
                    qv20::out::write_out("---- " + std::to_string(unshown) + " new runs ----\n");
                }
                print(args, maps);
                shown = true;
                // Reset only once the maps are out, so runs that came while nothing was printed
                // stay in the count.
                unshown = 0;
            } else if (!waiting_told) {
                qv20::out::write_err("no passed SDH or SPI run yet; following (Ctrl+C to stop)\n");
                // Said once; without this the line would come again each second until a run
                // passes.
                waiting_told = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// Binds each option to a field of `args` by reference, so `args` must stay where it is until the
// parse is done. Fields whose option is not given keep their defaults. Checks that span several
// options are left to filter_of.
void add_options(CLI::App& app, Arguments& args) {
    app.add_option("REPORT", args.reports,
                   "results log of wendrel --report (JSON Lines), compressed with gzip or not; "
                   "- for standard input");
    app.add_option("--copies", args.copies,
                   "also read a plant's copies of its stations' files: DIR/NAME/station.jsonl "
                   "and its rotated files (every regular file whose name starts with "
                   "station.jsonl), a folder per station NAME, taking from each only the runs "
                   "whose \"host\" is NAME; the others are told per file and not counted");
    // The transform puts the listed spelling in place of the user's, so "sdh" reaches the filter
    // as "SDH". --format relies on the same: print compares with lower-case "csv" and "json"
    // exactly.
    app.add_option("--operation", args.operation, "only this operation")
        ->transform(CLI::IsMember({"SDH", "SPI"}, CLI::ignore_case));
    app.add_option("--since", args.since,
                   "only runs at or after this ISO 8601 time; without a zone it is local time "
                   "(2025-03-01, 2025-03-01T14:00 or 2025-03-01T14:00Z)");
    app.add_option("--png", args.png,
                   "also write the maps as a picture with a title each, side by side: cells "
                   "shaded from vermilion (no board) to yellow, blue where every board passed, "
                   "with their counts, each best window framed; when they do not fit one "
                   "picture, pages of as many as fit, FILE, FILE-2, ..., named on standard "
                   "output");
    // The list takes every word up to the next option: reports go before it, or after "--".
    app.add_option("--board", args.boards,
                   "only these boards (USB paths such as 1-2, serial numbers or labels); give "
                   "the REPORTs first or end the list with --");
    app.add_option("--until", args.until,
                   "only runs before this ISO 8601 time, read as --since reads it");
    app.add_flag("--retest", args.retest,
                 "read a board of a later session or plug-in at the port (and label, on the "
                 "host) of a board whose latest run failed as that board re-tested, not as a "
                 "new board");
    app.add_flag("--by-port", args.by_port,
                 "tell boards apart by their USB path alone, not by serial number, label or "
                 "session");
    app.add_flag("--rank", args.rank,
                 "one line per operation and settings instead of the maps: within each operation "
                 "and bus width, the largest share of combinations passed on every board first, "
                 "with each one's best window");
    app.add_option("--format", args.format,
                   "text (the default), csv or json (JSON Lines): "
                   "a row per operation, settings and combination")
        ->transform(CLI::IsMember({"text", "csv", "json"}, CLI::ignore_case));
    app.add_option("--fails", args.fails,
                   "the boards that failed this combination instead of the maps: ROW,COLUMN "
                   "for SPI, CLK,ROW,COLUMN for SDH");
    // Kept as a pointer because --every names it as the option it needs.
    CLI::Option* follow_flag = app.add_flag(
        "--follow", args.follow,
        "keep reading the REPORTs (and the --copies files, a station's new ones too) as they "
        "grow, a look each second, until Ctrl+C or SIGTERM: "
        "a file rotated, replaced or truncated is read again from its start by its name (its "
        "identical lines count once); on a terminal the maps are redrawn in place when new "
        "runs came, elsewhere printed again after a line \"---- N new runs ----\" every "
        "--every new runs");
    // The positive check matters to follow: with 0 its test for new runs would hold at every look,
    // and the same maps would be printed each second.
    app.add_option("--every", args.every,
                   "with --follow when standard output is no terminal: print the maps again once "
                   "this many new SDH or SPI runs were read (default 100)")
        ->check(CLI::PositiveNumber)
        ->needs(follow_flag);
}

// Everything about the command line is settled, with status 2 for a mistake, before any log is
// opened. The chooser takes the filter over, so `filter` is not to be used after that.
int run(int argc, char** argv) {
    CLI::App app(
        "Shows which combinations of the SDH and SPI calibrations passed on every board: from "
        "the results logs, per operation, bus width and settings, every board with a run there, "
        "each counted with its latest passed run; a board with no passed run passes nothing. "
        "Boards are told apart by serial number, else by port and plug-in under --watch, else "
        "by label and port, else by port within one session of wendrel (--by-port: by port "
        "alone; --retest: a later board at a failed board's port is that board re-tested). "
        "\"not started\" lines are counted, no board's result. Identical lines count once. The "
        "best window is the combination passed on every board farthest from any combination "
        "that was not (its margin, in cells; the map's edge counts as not passed), per clock "
        "setting for SDH.\n"
        "Status 0; 1 when a line or file was skipped (a station's copy's line naming another host "
        "among them), a --board matched nothing or the picture was not written; 2 when no run was "
        "usable, --fails named a cell of no map (or a usage "
        "error).",
        "wendrel-yield");
    Arguments args;
    add_options(app, args);
    RunFilter filter;
    try {
        // CLI11 takes the arguments last first; on Windows they come from the wide command
        // line, so that a results log's name may hold any character.
        std::vector<std::string> arguments = qv20::utf8_arguments(argc, argv);
        std::reverse(arguments.begin(), arguments.end());
        app.parse(arguments);
        // Asked of the parser, as the field alone cannot tell an empty value from an option not
        // given: --png "" would otherwise pass for no picture wanted.
        if (app.count("--png") > 0 && args.png.empty()) {
            throw CLI::ValidationError("--png", "needs a file name, not an empty one");
        }
        if (app.count("--copies") > 0 && args.copies.empty()) {
            throw CLI::ValidationError("--copies", "needs a folder's name, not an empty one");
        }
        // Inside the try because its errors are CLI11's own: they are printed and answered like
        // any mistake the parser finds itself.
        filter = filter_of(args);
    } catch (const CLI::ParseError& error) {
        // exit prints the help or the error and answers 0 for --help. Any other code becomes the
        // one usage status, so CLI11's own numbers do not reach the caller.
        const int status = app.exit(error);
        return status == 0 ? qv20::STATUS_OK : qv20::STATUS_USAGE;
    }
    qv20::install_ending_interrupt();
    RunChooser chooser(std::move(filter));
    if (args.follow) {
        // Does not return, so everything below belongs to the single pass.
        follow(args, chooser);
    }
    int status = qv20::STATUS_OK;
    const int stopped = qv20::exit_status_of([&] { status = summarise(args, chooser); });
    // A status from a stop goes before the pass's own, which may not have been set by then. When
    // nothing stopped it, a 1 or 2 from summarise is passed on.
    return stopped == qv20::STATUS_OK ? status : stopped;
}

}  // namespace

// An exception that run lets through, for instance out of follow, which is called outside
// exit_status_of, comes up within guarded_main.
int main(int argc, char** argv) {
    return qv20::guarded_main([&] { return run(argc, argv); });
}
