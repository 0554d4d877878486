// wendrel-yield: from a test station's results logs, which settings of the SDH and SPI
// calibrations pass on every board, and by what margin.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/exit_request.h"
#include "base/exit_status.h"
#include "base/output.h"
#include "base/utf8_args.h"
#include "yield/report_reader.h"
#include "yield/report_time.h"
#include "yield/run_choice.h"
#include "yield/shown_text.h"
#include "yield/yield_text.h"
#ifdef QV20_YIELD_PNG
#include "picture/yield_png.h"
#endif

namespace {

using namespace qv20::yield;

struct Arguments {
    std::vector<std::string> reports;
    std::string operation;
    std::string since;
    std::vector<std::string> boards;
    std::string png;
};

// The picture, or false with the reason told.
bool write_png(const std::vector<YieldMap>& maps, const std::string& path) {
#ifdef QV20_YIELD_PNG
    std::string error;
    if (qv20gui::write_yield_png(maps, path, error)) {
        return true;
    }
    qv20::out::write_err(error + "\n");
    return false;
#else
    // Refused with the command line already.
    (void)maps;
    (void)path;
    return false;
#endif
}

// The filter, or a CLI::ValidationError naming the option.
RunFilter filter_of(const Arguments& args) {
    RunFilter filter;
    if (!args.operation.empty()) {
        filter.operation = args.operation;
    }
    if (!args.since.empty()) {
        filter.since = parse_report_time(args.since);
        if (!filter.since) {
            throw CLI::ValidationError("--since", "'" + args.since + "' is not an ISO 8601 time");
        }
    }
#ifndef QV20_YIELD_PNG
    if (!args.png.empty()) {
        throw CLI::ValidationError("--png", "this wendrel-yield was built without pictures");
    }
#endif
    filter.boards.insert(args.boards.begin(), args.boards.end());
    return filter;
}

int summarise(const Arguments& args, RunChooser& chooser) {
    ReadCount total;
    for (const auto& report : args.reports) {
        const ReadCount count = read_report(report, chooser, [](const std::string& complaint) {
            qv20::out::write_err(shown_text(complaint) + "\n");
        });
        total.skipped_lines += count.skipped_lines;
        total.unread_files += count.unread_files;
    }
    const std::vector<YieldMap> maps = chooser.maps();
    qv20::out::write_out(shown_text(yield_text(maps)));
    bool usable = false;
    for (const auto& map : maps) {
        usable = usable || map.boards > 0;
    }
    if (!usable) {
        qv20::out::write_err("no passed SDH or SPI run to summarise\n");
        return qv20::STATUS_USAGE;
    }
    const bool drawn = args.png.empty() || write_png(maps, args.png);
    return !drawn || total.skipped_lines > 0 || total.unread_files > 0 ? qv20::STATUS_FAILED
                                                                       : qv20::STATUS_OK;
}

void add_options(CLI::App& app, Arguments& args) {
    app.add_option("REPORT", args.reports, "results log of wendrel --report (JSON Lines)")
        ->required();
    app.add_option("--operation", args.operation, "only this operation")
        ->transform(CLI::IsMember({"SDH", "SPI"}, CLI::ignore_case));
    app.add_option("--since", args.since,
                   "only runs at or after this ISO 8601 time (2025-03-01 or 2025-03-01T14:00Z)");
    app.add_option("--png", args.png,
                   "also write the maps as a picture, one under another with a title each: "
                   "cells from red (no board) to green (every board) with their counts");
    // The list takes every word up to the next option: reports go before it, or after "--".
    app.add_option("--board", args.boards,
                   "only these boards (USB paths such as 1-2); give the REPORTs first or end "
                   "the list with --");
}

int run(int argc, char** argv) {
    CLI::App app(
        "Shows which combinations of the SDH and SPI calibrations passed on every board: from "
        "the results logs, each board's latest passed run per operation and settings.\n"
        "Status 0; 1 when a line or file was skipped or the picture not written; 2 when no run "
        "was usable (or a usage error).",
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
        if (app.count("--png") > 0 && args.png.empty()) {
            throw CLI::ValidationError("--png", "needs a file name, not an empty one");
        }
        filter = filter_of(args);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? qv20::STATUS_OK : qv20::STATUS_USAGE;
    }
    RunChooser chooser(std::move(filter));
    int status = qv20::STATUS_OK;
    const int stopped = qv20::exit_status_of([&] { status = summarise(args, chooser); });
    return stopped == qv20::STATUS_OK ? status : stopped;
}

}  // namespace

int main(int argc, char** argv) {
    return qv20::guarded_main([&] { return run(argc, argv); });
}
