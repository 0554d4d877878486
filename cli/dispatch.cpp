#include "cli/dispatch.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "base/exit_request.h"
#include "base/interrupt.h"
#include "base/output.h"
#include "cli/media_forms.h"
#include "cli/station_run.h"
#include "cli/watch.h"
#include "cli/words.h"
#include "engine/constants.h"
#include "engine/operations.h"

namespace qv20 {
namespace {

// The command line's own refusals: the text on standard output, then status 2, so that a
// script never reads a command that did nothing as a success.
template <class... Words>
[[noreturn]] void refuse(const Words&... words) {
    out::print(words...);
    throw ExitRequest(STATUS_USAGE);
}

constexpr const char* ATTACH_WITHOUT_CONFIG = "Please assign a DDR ini file";

// The refusals of each part of a command line, made where the part runs and, for --watch,
// all at once before any board is served.

// The option code of -o, OPT_NONE without one.
int option_of(const CommandLine& line) {
    if (line.option_words.empty()) {
        return OPT_NONE;
    }
    const int option = get_option(line.option_words.front());
    if (option == OPT_UNKNOWN) {
        refuse("Unknown option:", line.option_words.front());
    }
    return option;
}

void require_config(const CommandLine& line, const char* refusal) {
    if (line.config.empty()) {
        refuse(refusal);
    }
}

// The media form that -w's words name.
const MediaForm& form_of(const std::vector<std::string>& words) {
    if (words.size() < 2) {
        refuse("At lease take 2 arguments");
    }
    const MediaForm* form = find_media_form(get_media(words[0]));
    if (form == nullptr) {
        throw ExitRequest("Unknown storage media " + to_upper(words[0]));
    }
    return *form;
}

bool too_few(const std::vector<std::string>& words, const MediaForm& form) {
    return words.size() < form.words;
}

[[noreturn]] void refuse_too_few(const std::vector<std::string>& words, const MediaForm& form) {
    throw ExitRequest(to_upper(words[0]) + " takes " + std::to_string(form.words) +
                      " words: " + form.word_names);
}

void run_write(const std::vector<std::string>& words, int option, StationRun& station,
               PlugIn* plug) {
    const MediaForm& form = form_of(words);
    (plug != nullptr && plug->lines != nullptr ? *plug->lines : out::unlabelled()).print(form.line);
    if (too_few(words, form)) {
        refuse_too_few(words, form);
    }
    // The words past those the form takes are not its business.
    const auto taken_words = static_cast<std::ptrdiff_t>(form.words);
    const std::vector<std::string> taken(words.begin(), words.begin() + taken_words);
    station.perform(
        to_upper(words[0]), {taken.begin() + 1, taken.end()},
        [&](const Station& boards) { form.run(taken, option, boards); }, plug);
}

void print_version() {
    out::print("Wendrel", VERSION);
    out::print(OWNERSHIP);
}

// The command line's operations, in order; with `plug`, for that --watch plug-in's board.
void run_actions(const CommandLine& line, StationRun& station, PlugIn* plug);

// What --watch needs beside the actions: the ports, the heartbeat, and the first operation with
// its words, the one that a plug-in still waiting at the stop did not start.
WatchPlan watch_plan(const CommandLine& line) {
    WatchPlan plan;
    plan.ports = line.watch_ports;
    plan.heartbeat_min = line.heartbeat_min;
    if (line.attach) {
        plan.first_operation = "attach";
        plan.first_arguments = {line.config};
        return plan;
    }
    const MediaForm* form = find_media_form(get_media(line.write_words[0]));
    plan.first_operation = to_upper(line.write_words[0]);
    const auto taken = static_cast<std::ptrdiff_t>(std::min(form->words, line.write_words.size()));
    plan.first_arguments.assign(line.write_words.begin() + 1, line.write_words.begin() + taken);
    return plan;
}

// The refusals of run_actions, made once before --watch serves any board: a plug-in never
// meets one.
void check_actions(const CommandLine& line) {
    option_of(line);
    if (line.attach) {
        require_config(line, ATTACH_WITHOUT_CONFIG);
    }
    if (line.convert || line.version || (!line.attach && line.write_words.empty())) {
        throw ExitRequest("--watch serves boards: give it -a or -w");
    }
    if (line.write_words.empty()) {
        return;
    }
    const MediaForm& form = form_of(line.write_words);
    if (too_few(line.write_words, form)) {
        out::print(form.line);
        refuse_too_few(line.write_words, form);
    }
}

}  // namespace

void run_command_line(const CommandLine& line) {
    if (line.list) {
        do_list();
        return;
    }
    StationRun station(line);
    // A station that serves for long takes SIGHUP as the daemons do: reopen the rotated log.
    hangup_reopens(line.watch || line.wait);
    // Waited for before anything else, so that the first operation finds its board. When the
    // time runs out the operation goes on and finds none, as without --wait.
    if (line.wait && (line.attach || !line.write_words.empty())) {
        if (do_wait(line.port, line.wait_s) && line.settle_s != 0) {
            do_settle(line.settle_s);
        }
    }
    try {
        if (line.watch) {
            check_actions(line);
            watch_boards(
                station, [&](PlugIn& plug) { run_actions(line, station, &plug); },
                watch_plan(line));
        } else {
            run_actions(line, station, nullptr);
        }
    } catch (...) {
        // Every board's line and the summary came first; the report's trouble is told last.
        if (!station.report_error().empty()) {
            out::write_err(station.report_error() + "\n");
        }
        throw;
    }
    if (!station.report_error().empty()) {
        throw ExitRequest(station.report_error());
    }
    // With every board served at once, one that failed fails the run.
    if (line.all && station.any_board_failed()) {
        throw ExitRequest(STATUS_FAILED);
    }
}

namespace {

void run_actions(const CommandLine& line, StationRun& station, PlugIn* plug) {
    const int option = option_of(line);
    if (line.attach) {
        require_config(line, ATTACH_WITHOUT_CONFIG);
        try {
            station.perform(
                "attach", {line.config},
                [&](const Station& boards) { do_attach(line.config, option, boards); }, plug);
        } catch (const ExitRequest& failed) {
            // With --all, a board whose attach failed keeps only itself from the action: the
            // others go on, and it gets a "not started" line for the action.
            const bool some_failed = failed.status() == STATUS_FAILED && !failed.has_message();
            if (!(line.all && some_failed && !line.write_words.empty() && !line.convert)) {
                throw;
            }
        }
    }
    if (line.convert) {
        require_config(line, "No config file assigned");
        station.perform(
            "convert", {line.config}, [&](const Station&) { do_txt_convert(line.config); }, plug);
    } else if (!line.write_words.empty()) {
        run_write(line.write_words, option, station, plug);
    } else if (line.version) {
        print_version();
    }
}

}  // namespace

}  // namespace qv20
