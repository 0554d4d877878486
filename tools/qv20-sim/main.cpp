#include <CLI/CLI.hpp>

#include <cstring>

#include "tools/qv20-sim/supervisor.h"

int main(int argc, char** argv) {
    qv20sim::Options options;
    int split = 1;
    while (split < argc && std::strcmp(argv[split], "--") != 0) {
        ++split;
    }
    CLI::App app{"Virtual QV20 boards on a umockdev bus; runs COMMAND against them"};
    app.footer(
        "Usage: qv20-sim [--boards N] [--script FILE] [--log FILE] [--watchdog SECONDS] "
        "-- COMMAND [ARGS...]");
    app.add_option("--boards", options.boards, "number of boards (default 1)")
        ->check(CLI::Range(0, 40));
    app.add_option("--script", options.script_path, "JSON script of the boards' behaviour");
    app.add_option("--log", options.log_path, "JSON-lines log of every request");
    app.add_option("--watchdog", options.watchdog_s, "kill COMMAND after this many seconds")
        ->check(CLI::Range(1u, 86400u));
    try {
        app.parse(split, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    for (int i = split + 1; i < argc; ++i) {
        options.command.emplace_back(argv[i]);
    }
    if (options.command.empty()) {
        std::fprintf(stderr, "qv20-sim: no COMMAND after --\n%s", app.help().c_str());
        return 2;
    }
    return qv20sim::run_session(options);
}
