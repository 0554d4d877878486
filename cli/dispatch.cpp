#include "dispatch.h"

#include <string>
#include <vector>

#include "constants.h"
#include "exit_request.h"
#include "media_forms.h"
#include "operations.h"
#include "output.h"
#include "words.h"

namespace qv20 {
namespace {

constexpr const char* OWNERSHIP = "Copyright (C) 2026 Tessaly Tools. All rights reserved.";

// The words each form takes, for the message when some are missing.
const char* form_word_names(int media) {
    switch (media) {
        case DEV_DDR:
            return "DDR IMAGE LENGTH";
        case DEV_SDH:
            return "SDH SPEED PJ_DSL PJ_DSH";
        case DEV_SPI:
            return "SPI SPEED";
        case DEV_USBD:
            return "USBD IMAGE";
        default:
            return nullptr;
    }
}

std::string too_few_words(const std::string& media_word, const MediaForm& form) {
    std::string text = to_upper(media_word) + " takes " + std::to_string(form.words) + " words";
    if (const char* names = form_word_names(form.media)) {
        text += std::string(": ") + names;
    }
    return text;
}

void run_write(const std::vector<std::string>& words, int option) {
    if (words.size() < 2) {
        out::print("At lease take 2 arguments");
        return;
    }
    const MediaForm* form = find_media_form(get_media(words[0]));
    if (form == nullptr) {
        throw ExitRequest("Unknown storage media " + to_upper(words[0]));
    }
    out::print(form->line);
    if (words.size() < form->words) {
        throw ExitRequest(too_few_words(words[0], *form));
    }
    // The words past those the form takes are not its business.
    form->run(std::vector<std::string>(words.begin(), words.begin() + form->words), option);
}

void print_version() {
    out::print("Wendrel", VERSION);
    out::print(OWNERSHIP);
}

}  // namespace

void run_command_line(const CommandLine& line) {
    int option = OPT_NONE;
    if (!line.option_words.empty()) {
        option = get_option(line.option_words.front());
        if (option == OPT_UNKNOWN) {
            out::print("Unknown option:", line.option_words.front());
            return;
        }
    }
    if (line.attach) {
        if (line.config.empty()) {
            out::print("Please assign a DDR ini file");
            return;
        }
        do_attach(line.config, option);
    }
    if (line.convert) {
        if (line.config.empty()) {
            out::print("No config file assigned");
            return;
        }
        do_txt_convert(line.config);
    } else if (!line.write_words.empty()) {
        run_write(line.write_words, option);
    } else if (line.version) {
        print_version();
    }
}

}  // namespace qv20
