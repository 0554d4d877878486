/*
 * Splits the command line at the first "--", reads the part before it as options and hands the
 * rest to run_session() as the command. run() returns the exit status, and main() turns an
 * exception that escapes it into a message and status 2.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "tools/qv20-sim/supervisor.h"

namespace {

// The usage line names the program and COMMAND after "--", which CLI11 cannot know of: the
// command line is split there before CLI11 sees it.
class Usage : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App*, std::string) const override {
        return "Usage: qv20-sim [--boards N] [--script FILE] [--log FILE] [--watchdog SECONDS] "
               "-- COMMAND [ARGS...]\n";
    }
};

int run(int argc, char** argv) {
    qv20sim::Options options;
    int split = 1;
    // For "qv20-sim --boards 2 -- prog x" split ends at 3, so CLI11 sees the first three words and
    // the command is "prog x". Without "--" it ends at argc and the command stays empty.
    while (split < argc && std::strcmp(argv[split], "--") != 0) {
        ++split;
    }
    CLI::App app{"Virtual QV20 boards on a umockdev bus; runs COMMAND against them", "qv20-sim"};
    app.formatter(std::make_shared<Usage>());
    app.footer(
        "Exit status: COMMAND's; 124 after the watchdog; 125 when the boards did not\n"
        "follow their script or the host broke the protocol; 127 for a COMMAND that\n"
        "cannot start; 2 for a malformed command line or script or a log that cannot\n"
        "be written.");
    app.add_option("--boards", options.boards, "number of boards (default 1)")
        ->type_name("N")
        ->check(CLI::Range(0, 40));
    app.add_option("--script", options.script_path, "JSON script of the boards' behaviour")
        ->type_name("FILE");
    app.add_option("--log", options.log_path, "JSON-lines log of every request")->type_name("FILE");
    app.add_option("--watchdog", options.watchdog_s,
                   "kill COMMAND after this many seconds (default 120)")
        ->type_name("SECONDS")
        ->check(CLI::Range(1u, 86400u));
    try {
        app.parse(split, argv);
    } catch (const CLI::ParseError& e) {
        // A request for help also arrives as a ParseError, with exit code 0; CLI11's various error
        // codes are all folded into 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    for (int i = split + 1; i < argc; ++i) {
        options.command.emplace_back(argv[i]);
    }
    // Tested only after parsing, so that --help works without a command.
    if (options.command.empty()) {
        std::fprintf(stderr, "qv20-sim: no COMMAND after --\n%s", app.help().c_str());
        return 2;
    }
    return qv20sim::run_session(options);
}

}  // namespace

// qv20-sim's own failures end with status 2, also one that nothing below expected.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv20-sim: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "qv20-sim: unexpected error\n");
    }
    return 2;
}
