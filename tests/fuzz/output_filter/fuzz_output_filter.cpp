// Fuzzes the windows' output filter over a stream of pieces: the input split at NUL, each piece
// read as UTF-8 as the console bridge does, all through one watermark. Checked per piece: a
// piece that had a cursor-up sequence keeps no line break and no such sequence; any other
// piece is kept whole (a meter redraw without its padding blanks), suppressed or set apart
// with one line feed; the watermark only moves for a piece with "%", never goes down but to 0,
// and only a kept piece raises it.

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "gui/output_filter.h"
#include "tests/fuzz/common/fuzz_support.h"

namespace {

const QString CURSOR_UP = QStringLiteral("\x1b[A");

bool is_summary(const QString& text) {
    return text.startsWith(QLatin1String("Successfully")) ||
           text.startsWith(QLatin1String("Failed"));
}

// A kept meter redraw loses the blanks that pad it to the console's width.
QString without_padding(const QString& piece) {
    if (!piece.contains(QLatin1Char('%'))) {
        return piece;
    }
    int end = piece.size();
    while (end > 0 && piece.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    return piece.left(end);
}

void check_text(const QString& piece, const QString& out) {
    if (!piece.contains(CURSOR_UP)) {
        const QString body = without_padding(piece);
        const QString kept = is_summary(piece) ? QLatin1Char('\n') + body : body;
        qv20fuzz::require(out == kept || (out.isEmpty() && piece.contains(QLatin1Char('%'))));
        return;
    }
    // What is left has no line feed of its own, so a leading one is the summary's.
    const bool set_apart = out.startsWith(QLatin1Char('\n'));
    const QString body = set_apart ? out.mid(1) : out;
    qv20fuzz::require(set_apart == is_summary(body));
    qv20fuzz::require(!body.contains(CURSOR_UP));
    qv20fuzz::require(!body.contains(QLatin1Char('\r')) && !body.contains(QLatin1Char('\n')));
}

void check_watermark(const QString& piece, const QString& out, int before, int after) {
    if (after == before) {
        return;
    }
    qv20fuzz::require(piece.contains(QLatin1Char('%')));
    qv20fuzz::require(after > before ? !out.isEmpty() : after == 0);
}

void check_piece(const QString& piece, int& bar_num) {
    const int before = bar_num;
    const QString out = qv20gui::filter_piece(piece, bar_num);
    check_text(piece, out);
    check_watermark(piece, out, before, bar_num);
    const QString plain = qv20gui::plain_line_breaks(out);
    qv20fuzz::require(!plain.contains(QLatin1Char('\r')));
}

// A meter redraw written from a number reads back as that number.
void check_percentage(const uint8_t* data, std::size_t size) {
    if (size < sizeof(int32_t)) {
        return;
    }
    int32_t n = 0;
    std::memcpy(&n, data, sizeof n);
    const QString redraw = QStringLiteral("\r ") + QString::number(n) + QStringLiteral(" ");
    qv20fuzz::require(qv20gui::leading_percentage(redraw) == n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    int bar_num = 0;
    while (!input.empty()) {
        const std::size_t end = input.find('\0');
        const std::string_view piece = input.substr(0, end);
        check_piece(QString::fromUtf8(piece.data(), static_cast<int>(piece.size())), bar_num);
        if (end == std::string_view::npos) {
            break;
        }
        input.remove_prefix(end + 1);
    }
    check_percentage(data, size);
    return 0;
}
