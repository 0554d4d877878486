/*
 * Reads the command line in one pass from left to right and stops at the first error. The caller
 * must look at `error` before `start`, which may still hold an option read earlier: "--ddr --sd"
 * leaves DdrWindow beside the error.
 */
#include "gui/start_options.h"

namespace qv20gui {
namespace {

bool is_layout_name(const std::string& name) {
    return name == "ddr" || name == "sd" || name == "launcher";
}

}  // namespace

// Qt's own options (-platform and the like) are Qt's business; only ours are read here, and
// only one of them may be given.
StartOptions parse_start_options(int argc, char** argv) {
    StartOptions options;
    bool chosen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Only a match at position 0 counts, so "-platform" and its value "offscreen" are both
        // passed over.
        if (word.rfind("--", 0) != 0) {
            continue;
        }
        if (chosen) {
            options.error = "only one start option may be given";
            return options;
        }
        chosen = true;
        if (word == "--ddr") {
            options.start = Start::DdrWindow;
        } else if (word == "--sd") {
            options.start = Start::SdWindow;
        } else if (word == "--help") {
            options.start = Start::Help;
        } else if (word == "--version") {
            options.start = Start::Version;
        } else if (word == "--preview" && i + 1 < argc && is_layout_name(argv[i + 1])) {
            // The condition tests i + 1 < argc first, because argv[argc] is null and cannot become
            // a std::string.
            options.start = Start::Preview;
            options.preview = argv[++i];
        } else if (word == "--preview") {
            options.error = "--preview takes ddr, sd or launcher";
            return options;
        } else {
            options.error = "unknown start option " + word;
            return options;
        }
    }
    return options;
}

}  // namespace qv20gui
