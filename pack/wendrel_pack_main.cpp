// wendrel-pack: tells an engineer whether a pack file is sound, lists its images and, on request,
// writes each image to a file of its own.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/exit_request.h"
#include "base/exit_status.h"
#include "base/interrupt.h"
#include "base/output.h"
#include "base/shown_text.h"
#include "base/utf8_args.h"
#include "pack/pack_extract.h"
#include "pack/pack_listing.h"
#include "pack/unpack_image.h"

namespace {

struct Arguments {
    std::string file;
    bool nocrc = false;
    std::string extract_dir;
};

int inspect(const Arguments& args) {
    qv20::UnpackImage pack(args.file, args.nocrc ? 1 : 0);
    uint64_t unsound = qv20::pack::print_listing(pack);
    if (!args.extract_dir.empty()) {
        qv20::pack::extract_images(pack, args.extract_dir);
    }
    if (unsound > 0) {
        qv20::out::write_err(qv20::shown_text(args.file) + ": " + std::to_string(unsound) +
                             " image(s) not held whole by the file\n");
        return qv20::STATUS_FAILED;
    }
    return qv20::STATUS_OK;
}

int run(int argc, char** argv) {
    CLI::App app("Checks a pack file and lists or extracts its images", "wendrel-pack");
    Arguments args;
    app.add_option("FILE", args.file, "pack file")->required();
    app.add_flag("--nocrc", args.nocrc, "skip the CRC-32 check");
    app.add_option("--extract", args.extract_dir, "write each image to a file in this directory");
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> arguments = qv20::utf8_arguments(argc, argv);
        std::reverse(arguments.begin(), arguments.end());
        app.parse(arguments);
        if (app.count("--extract") > 0 && args.extract_dir.empty()) {
            throw CLI::ValidationError("--extract", "needs a directory name, not an empty one");
        }
    } catch (const CLI::ParseError& error) {
        int status = app.exit(error);
        return status == 0 ? qv20::STATUS_OK : qv20::STATUS_USAGE;
    }
    qv20::install_ending_interrupt();
    // The reader stops with status 0 on a bad marker or CRC, as an orderly end of an operation;
    // here that is exactly the answer "this file is not sound", so it becomes 1.
    int status = qv20::STATUS_OK;
    const int stopped = qv20::exit_status_of([&] { status = inspect(args); }, qv20::STATUS_FAILED);
    return stopped == qv20::STATUS_OK ? status : stopped;
}

}  // namespace

int main(int argc, char** argv) {
    return qv20::guarded_main([&] { return run(argc, argv); });
}
