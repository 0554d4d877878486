#include "base/board_rows.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "base/console.h"

namespace qv20::out {
namespace {

struct Rows {
    std::mutex lock;
    bool open = false;
    // Standard output shows on the same terminal, so its lines go above the rows too.
    bool stdout_here = false;
    int width = 0;
    std::vector<std::pair<std::string, std::string>> rows;
    // The rows on the screen now; the cursor stands at the start of the line below them.
    int drawn = 0;
    // A piece without its line end is on the screen: the rows wait for the line's end.
    bool line_open = false;
};

Rows& state() {
    static Rows r;
    return r;
}

// Back to the first row's start and everything below it cleared.
std::string erase(const Rows& r) {
    if (r.drawn == 0) {
        return {};
    }
    return "\r\x1b[" + std::to_string(r.drawn) + "A\x1b[J";
}

// The rows as one piece, each cut to one column short of the width so that none wraps.
void draw(Rows& r) {
    std::string piece = erase(r);
    for (const auto& row : r.rows) {
        const std::size_t most = r.width > 1 ? static_cast<std::size_t>(r.width - 1) : 1;
        piece += row.second.substr(0, most);
        // A colour cut off before its end is ended all the same.
        if (row.second.size() > most && row.second.find('\x1b') != std::string::npos) {
            piece += "\x1b[0m";
        }
        piece += '\n';
    }
    r.drawn = static_cast<int>(r.rows.size());
    detail::write_stream(stderr, piece);
}

}  // namespace

BoardRows::BoardRows() {
    // Both streams on the terminal: a line into a pipe (| tee) would be drawn over by the rows.
    if (detail::has_sink(stdout) || detail::has_sink(stderr) || !stdout_is_console()) {
        return;
    }
    const int width = stderr_console_width();
    if (width <= 0 || !enable_console_sequences()) {
        return;
    }
    Rows& r = state();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.open) {
        return;
    }
    r.open = true;
    r.stdout_here = stdout_is_console();
    r.width = width;
    r.rows.clear();
    r.drawn = 0;
    r.line_open = false;
    owner_ = true;
}

BoardRows::~BoardRows() {
    if (!owner_) {
        return;
    }
    Rows& r = state();
    std::lock_guard<std::mutex> guard(r.lock);
    // The rows stay on the screen as they were last drawn.
    r.open = false;
    r.rows.clear();
    r.drawn = 0;
}

bool label_before(const std::string& a, const std::string& b) {
    constexpr const char* DIGITS = "0123456789";
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            const std::size_t a_end = std::min(a.find_first_not_of(DIGITS, i), a.size());
            const std::size_t b_end = std::min(b.find_first_not_of(DIGITS, j), b.size());
            // Leading zeros aside, a longer number is the larger.
            while (i + 1 < a_end && a[i] == '0') {
                ++i;
            }
            while (j + 1 < b_end && b[j] == '0') {
                ++j;
            }
            const std::string_view x(a.data() + i, a_end - i);
            const std::string_view y(b.data() + j, b_end - j);
            if (x != y) {
                return x.size() != y.size() ? x.size() < y.size() : x < y;
            }
            i = a_end;
            j = b_end;
            continue;
        }
        if (a[i] != b[j]) {
            // A path's end comes before its further parts: "[1-1]" before "[1-1.2]".
            const auto rank = [](char c) { return c == ']' ? 0 : static_cast<unsigned char>(c); };
            return rank(a[i]) < rank(b[j]);
        }
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

bool rows_open() {
    Rows& r = state();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.open;
}

namespace {

// A new row in the order of the labels, whichever board starts first; under the rows' lock.
bool set_row_new(Rows& r, const std::string& label, const std::string& text) {
    const auto at = std::find_if(r.rows.begin(), r.rows.end(),
                                 [&](const auto& row) { return label_before(label, row.first); });
    r.rows.emplace(at, label, text);
    if (!r.line_open) {
        draw(r);
    }
    return true;
}

// Shows the row under the rows' lock; `extend` puts `text` after the row's last value.
bool set_row(const std::string& label, const std::string& text, bool extend) {
    Rows& r = state();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.open) {
        return false;
    }
    bool found = false;
    for (auto& row : r.rows) {
        if (row.first == label) {
            row.second = extend ? row.second + " " + text : text;
            found = true;
        }
    }
    if (!found && extend) {
        return set_row_new(r, label, label + " " + text);
    }
    if (!found) {
        return set_row_new(r, label, text);
    }
    if (!r.line_open) {
        draw(r);
    }
    return true;
}

}  // namespace

bool show_row(const std::string& label, const std::string& text) {
    return set_row(label, text, false);
}

bool end_row(const std::string& label, const std::string& verdict) {
    return set_row(label, verdict, true);
}

bool remove_row(const std::string& label) {
    Rows& r = state();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.open) {
        return false;
    }
    const auto at = std::find_if(r.rows.begin(), r.rows.end(),
                                 [&](const auto& row) { return row.first == label; });
    if (at != r.rows.end()) {
        r.rows.erase(at);
        if (!r.line_open) {
            draw(r);
        }
    }
    return true;
}

namespace detail {

bool write_above_rows(std::FILE* file, std::string_view piece) {
    Rows& r = state();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.open || (file == stdout && !r.stdout_here) || piece.empty()) {
        return false;
    }
    if (!r.line_open && r.drawn > 0) {
        write_stream(stderr, erase(r));
        r.drawn = 0;
    }
    write_stream(file, piece);
    r.line_open = piece.back() != '\n';
    if (!r.line_open && !r.rows.empty()) {
        draw(r);
    }
    return true;
}

}  // namespace detail

}  // namespace qv20::out
