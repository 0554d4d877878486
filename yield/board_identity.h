#pragma once

// Which physical board a run was made on. A board's USB serial number names it wherever it is
// plugged in; without one, under --watch, the plug-in (the count of boards plugged in at its
// port within one invocation of wendrel, a session); else a station's label and the port (on
// that host); else the port within a session, since the next batch of boards on the same hub
// is tested by another invocation. Lines older than the session have only the port.

#include <array>
#include <cstdint>
#include <string>

#include "yield/report_line.h"
#include "yield/text_pool.h"

namespace qv20::yield {

enum class TellApart : uint8_t {
    SERIAL,           // "serial"
    PLUG_IN_SESSION,  // "session", "host", "board" and "plug"
    LABEL_AND_PORT,   // "label", "host" and "board"
    PORT_IN_SESSION,  // "session", "host" and "board"
    PORT,             // "board" alone: lines without a session, or --by-port
};
inline constexpr int TELL_APART_KINDS = 5;

// A board as the runs name it: the texts as numbers of a TextPool, the session of 32
// hexadecimal digits (as wendrel makes it) as its 16 bytes. Only the fields that tell the board
// apart are set (a board with a serial number has no port here).
struct BoardKey {
    uint32_t port = 0;
    uint32_t host = 0;
    uint32_t label = 0;
    uint32_t serial = 0;
    uint32_t plug = 0;
    TellApart by = TellApart::PORT;
    uint8_t session_kind = 0;  // SESSION_NONE, SESSION_HEX or SESSION_TEXT
    uint8_t flags = 0;         // the record's own (board_store.h), no part of the key
    uint8_t unused = 0;
    std::array<uint8_t, 16> session{};  // the bytes, or for SESSION_TEXT the pool's number

    static constexpr uint8_t SESSION_NONE = 0;
    static constexpr uint8_t SESSION_HEX = 1;
    static constexpr uint8_t SESSION_TEXT = 2;

    // Equal for the runs of one board, unequal between boards.
    bool same_board(const BoardKey& other) const;
    uint64_t hash() const;
};

// `by_port`: the port alone, whatever else the line has.
BoardKey key_of(const ReportRun& run, bool by_port, TextPool& pool);

// The session as it was written; empty for none.
std::string session_text(const BoardKey& key, const TextPool& pool);

// What a board's name adds to its port, serial number or label: "plug-in 2", the session's
// first 8 digits or the host where two boards would read alike, the time of its latest run.
struct NameParts {
    bool session = false;
    bool host = false;
    std::string time;  // empty for none
};

// "1-2", "batch-7 1-2", "A1B2C3", with the parts in brackets: "1-1 (plug-in 2, session
// 17f1d391, 10:02)".
std::string board_name(const BoardKey& key, const TextPool& pool, const NameParts& parts);

// "by serial number", "by port and plug-in within a session", "by label and port", "by port
// within a session", "by port".
const char* tell_apart_text(TellApart by);

}  // namespace qv20::yield
