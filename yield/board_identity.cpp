/*
 * Reduces a report run to a fixed-size key that says which board it was made on, and turns such
 * keys back into text. key_of chooses the strongest identification the run offers and fills in the
 * fields belonging to it; same_board and hash then work on plain numbers. Those numbers index a
 * TextPool, so keys can be compared, or given to session_text and board_name, only with the pool
 * that made them.
 */
#include "yield/board_identity.h"

#include <cstring>

#include "base/shown_text.h"

namespace qv20::yield {
namespace {

// Capitals are refused on purpose of the round trip: session_text writes lower case, so a session
// with capitals is kept as pooled text to come back as it was written.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The session in the key: wendrel's 32 lower-case hexadecimal digits as their bytes, any
// other text as its number in the pool.
void put_session(BoardKey& key, const std::string& session, TextPool& pool) {
    if (session.empty()) {
        return;
    }
    bool hex = session.size() == 32;
    for (std::size_t i = 0; hex && i < 16; ++i) {
        const int high = hex_digit(session[2 * i]);
        const int low = hex_digit(session[2 * i + 1]);
        hex = high >= 0 && low >= 0;
        // Two digits make one byte: "1f" gives 1 * 16 + 15 = 31. After a bad digit the value is
        // meaningless, but the loop ends and the array is cleared below.
        key.session[i] = static_cast<uint8_t>(high * 16 + low);
    }
    if (hex) {
        key.session_kind = BoardKey::SESSION_HEX;
        return;
    }
    // same_board and hash read all 16 bytes, so leftovers of a half-read hexadecimal text must go
    // before the pool number takes the first four.
    key.session = {};
    key.session_kind = BoardKey::SESSION_TEXT;
    const uint32_t number = pool.intern(session);
    std::memcpy(key.session.data(), &number, sizeof number);
}

}  // namespace

// `flags` is left out here and in hash, so a record may change its flags without becoming another
// board.
bool BoardKey::same_board(const BoardKey& other) const {
    return port == other.port && host == other.host && label == other.label &&
           serial == other.serial && plug == other.plug && by == other.by &&
           session_kind == other.session_kind && session == other.session;
}

uint64_t BoardKey::hash() const {
    // Six words of equal size leave no padding bytes to disturb the hash. The last packs two small
    // fields: PLUG_IN_SESSION (1) with SESSION_HEX (1) gives 257.
    const uint32_t words[] = {port,   host, label,
                              serial, plug, static_cast<uint32_t>(by) << 8 | session_kind};
    return bytes_hash(session.data(), session.size(), bytes_hash(words, sizeof words));
}

BoardKey key_of(const ReportRun& run, bool by_port, TextPool& pool) {
    BoardKey key;
    if (!by_port && !run.serial.empty()) {
        key.by = TellApart::SERIAL;
        key.serial = pool.intern(run.serial);
        // Port, host and session stay unset, so a board with a serial number keeps its key when it
        // moves to another port or host.
        return key;
    }
    key.port = pool.intern(run.board);
    // The host is not recorded in this case: equal port names on two hosts give the same key.
    if (by_port || (run.session.empty() && run.label.empty())) {
        return key;
    }
    key.host = pool.intern(run.host);
    key.label = pool.intern(run.label);
    if (!run.session.empty() && run.plug > 0) {
        key.by = TellApart::PLUG_IN_SESSION;
        key.plug = static_cast<uint32_t>(run.plug);
    } else if (key.label != 0) {
        // The label and port name the board on its host, in every session.
        key.by = TellApart::LABEL_AND_PORT;
        return key;
    } else {
        key.by = TellApart::PORT_IN_SESSION;
    }
    // Reached only with a session present, for both kinds of key that hold within one session.
    put_session(key, run.session, pool);
    return key;
}

std::string session_text(const BoardKey& key, const TextPool& pool) {
    if (key.session_kind == BoardKey::SESSION_TEXT) {
        uint32_t number = 0;
        std::memcpy(&number, key.session.data(), sizeof number);
        return std::string(pool.text(number));
    }
    if (key.session_kind != BoardKey::SESSION_HEX) {
        return {};
    }
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : key.session) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 15];
    }
    return text;
}

std::string board_name(const BoardKey& key, const TextPool& pool, const NameParts& parts) {
    std::string name;
    if (key.by == TellApart::SERIAL) {
        name = shown_text(pool.text(key.serial));
    } else {
        name = key.label != 0 ? shown_text(pool.text(key.label)) + " " : std::string();
        name += shown_text(pool.text(key.port));
    }
    std::string more;
    const auto add = [&more](const std::string& part) {
        more += (more.empty() ? "" : ", ") + part;
    };
    if (key.plug > 0) {
        add("plug-in " + std::to_string(key.plug));
    }
    // A key without a session, such as one by label and port, falls back to its host when the
    // session was asked for.
    if (parts.session && key.session_kind != BoardKey::SESSION_NONE) {
        add("session " + shown_text(session_text(key, pool).substr(0, 8)));
    } else if ((parts.session || parts.host) && key.host != 0) {
        add("host " + shown_text(pool.text(key.host)));
    }
    if (!parts.time.empty()) {
        add(parts.time);
    }
    return more.empty() ? name : name + " (" + more + ")";
}

const char* tell_apart_text(TellApart by) {
    switch (by) {
        case TellApart::SERIAL:
            return "by serial number";
        case TellApart::PLUG_IN_SESSION:
            return "by port and plug-in within a session";
        case TellApart::LABEL_AND_PORT:
            return "by label and port";
        case TellApart::PORT_IN_SESSION:
            return "by port within a session";
        default:
            return "by port";
    }
}

}  // namespace qv20::yield
