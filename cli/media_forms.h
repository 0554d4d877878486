#pragma once

// The forms of the command line's -w, keyed by media code: the words each one takes and the
// engine operation it runs.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/station.h"

namespace qv20 {

struct MediaForm {
    int media;
    // Words the form takes, the media word included.
    std::size_t words;
    // The line printed first.
    const char* line;
    // The words it takes, for a message when some are missing: "DDR IMAGE LENGTH".
    const char* word_names;
    // Runs the operation with the -w words (media word first), the option code and the boards
    // to serve.
    std::function<void(const std::vector<std::string>& words, int option, const Station& station)>
        run;
};

// Every registered form.
const std::vector<MediaForm>& media_forms();
// The form of a media code, or nullptr.
const MediaForm* find_media_form(int media);

}  // namespace qv20
