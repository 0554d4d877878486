#include <string>
#include <vector>

#include "base/exit_status.h"
#include "base/output.h"
#include "cli/command_line.h"
#include "cli/dispatch.h"

int main(int argc, char** argv) {
    using qv20::ParseResult;
    // argv[0] is the program name, when there is one at all.
    const int first = argc > 0 ? 1 : 0;
    const ParseResult parsed =
        qv20::parse_command_line(std::vector<std::string>(argv + first, argv + argc));
    switch (parsed.kind) {
        case ParseResult::Kind::help:
            qv20::out::write_out(parsed.text);
            return qv20::STATUS_OK;
        case ParseResult::Kind::usage_error:
            qv20::out::write_err(parsed.text);
            return qv20::STATUS_USAGE;
        case ParseResult::Kind::run:
            break;
    }
    return qv20::exit_status_of([&] { qv20::run_command_line(parsed.line); });
}
