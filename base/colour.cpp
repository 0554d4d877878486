#include "base/colour.h"

#include <cstdlib>
#include <cstring>

#include "base/console.h"

namespace qv20::out {

bool colour_on(std::FILE* file) {
    const char* no_colour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    if ((no_colour != nullptr && no_colour[0] != '\0') ||
        (term != nullptr && std::strcmp(term, "dumb") == 0)) {
        return false;
    }
    const bool terminal = file == stdout ? stdout_is_console() : stderr_console_width() > 0;
    return terminal && enable_console_sequences();
}

std::string painted(const std::string& word, Tone tone, bool on) {
    if (!on || tone == Tone::plain) {
        return word;
    }
    return (tone == Tone::good ? "\x1b[32m" : "\x1b[31m") + word + "\x1b[0m";
}

}  // namespace qv20::out
