#pragma once

// The boards' meter rows at the foot of a terminal: one row per board ("[1-1.2]  40%|####  |"),
// all drawn by one writer under one lock, each redraw a single write. A line written to either
// stream while the rows are up goes above them: the rows are taken away, the line written, and
// the rows drawn again below it, so that text and rows never mix. When the rows close, each
// keeps its last value on the screen and the text after them starts below.

#include <cstdio>
#include <string>
#include <string_view>

namespace qv20::out {

class BoardRows {
  public:
    // Opens the rows when standard error is a terminal that moves the cursor, standard output
    // is a terminal too and neither stream goes to a sink; otherwise, or while other rows are
    // open, opens nothing.
    BoardRows();
    ~BoardRows();
    BoardRows(const BoardRows&) = delete;
    BoardRows& operator=(const BoardRows&) = delete;

  private:
    bool owner_ = false;
};

// Shows `text` in the row of `label`, added below the others on its first call. False when no
// rows are open: the caller draws its own way.
bool show_row(const std::string& label, const std::string& text);
// Ends the row of `label` with `verdict` after its last value ("[1-2] 100%|##########| pass"),
// or shows "LABEL VERDICT" where the board had no row yet. False when no rows are open.
bool end_row(const std::string& label, const std::string& verdict);
// Takes the row of `label` away (a board that left; a new plug-in at its port). False when no
// rows are open.
bool remove_row(const std::string& label);
bool rows_open();
// The order of the rows: labels by their paths, each run of digits as a number ("[1-2]" before
// "[1-12]", "[1-1.9]" before "[1-1.10]"), a path's end before its further parts ("[1-1]" before
// "[1-1.2]"), other characters by their codes.
bool label_before(const std::string& a, const std::string& b);

namespace detail {
// The piece straight to the real stream, its failure remembered (output.cpp).
void write_stream(std::FILE* file, std::string_view piece);
// The piece above the rows; false when no rows are open or the stream is not their terminal.
bool write_above_rows(std::FILE* file, std::string_view piece);
// Whether a sink replaces the stream (output.cpp).
bool has_sink(std::FILE* file);
}  // namespace detail

}  // namespace qv20::out
