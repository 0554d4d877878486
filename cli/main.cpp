#include <string>
#include <vector>

#include "base/exit_status.h"
#include "base/interrupt.h"
#include "base/output.h"
#include "base/program.h"
#include "base/utf8_args.h"
#include "cli/command_line.h"
#include "cli/dispatch.h"

namespace {

int run(int argc, char** argv) {
    using qv20::ParseResult;
    const ParseResult parsed = qv20::parse_command_line(qv20::utf8_arguments(argc, argv));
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
    qv20::install_interrupt_handler();
    const int status = qv20::exit_status_of([&] { qv20::run_command_line(parsed.line); });
    if (status == qv20::STATUS_INTERRUPTED) {
        // The boards are released and any meter line is ended by now.
        qv20::out::write_err("Interrupted\n");
        return qv20::interrupted_status();
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    qv20::start_program();
    return qv20::finish_program(run(argc, argv));
}
