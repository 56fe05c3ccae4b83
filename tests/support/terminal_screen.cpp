/*
 * Replays captured output onto a grid of rows whose cells each hold one UTF-8 character, tracking
 * a cursor and a VT100-style deferred wrap. ScreenOf walks the bytes and hands each ESC [ sequence
 * to Screen::Sequence. It turns CR and LF into cursor moves and passes every other character to
 * Screen::Put. The grid is then flattened into lines with trailing spaces and trailing empty rows
 * removed.
 */
#include "terminal_screen.h"

#include <cstdlib>

namespace {

struct Screen {
    size_t columns;
    // Starts with one empty row, so row 0 always exists.
    std::vector<std::vector<std::string>> lines{1};  // each cell one character
    size_t row = 0, column = 0;
    bool pendingWrap = false;

    // Grows the grid with empty rows until row r exists.
    std::vector<std::string>& Line(size_t r) {
        while (lines.size() <= r) lines.emplace_back();
        return lines[r];
    }
    void NewLine() {
        ++row;
        column = 0;
        pendingWrap = false;
        Line(row);
    }
    // With columns 4, "abcde" fills "abcd" and leaves the cursor on the last column, then "e"
    // starts the next row. Writing past a row's end pads the gap with spaces.
    void Put(const std::string& character) {
        if (pendingWrap) NewLine();
        std::vector<std::string>& line = Line(row);
        if (line.size() <= column) line.resize(column + 1, " ");
        line[column] = character;
        if (++column == columns) {
            column = columns - 1;
            pendingWrap = true;  // as a VT100: the wrap waits for the next character
        }
    }
    // ESC [ n A | ESC [ 2 K | ESC [ K | ESC [ J
    size_t Sequence(const std::string& out, size_t at) {
        // Digits and ';' are skipped, and atoi reads only the first number, so "1;5" gives 1 and
        // no digits give 0. A sequence cut off at the end of the output is dropped whole.
        size_t end = at + 2;
        while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
        if (end >= out.size()) return end;
        const int n = std::atoi(out.substr(at + 2, end - at - 2).c_str());
        switch (out[end]) {
        case 'A':
            // An n of 0, or a missing n, moves one row; the row stops at 0 rather than going above
            // the top.
            row = row >= static_cast<size_t>(n < 1 ? 1 : n) ? row - static_cast<size_t>(n < 1 ? 1 : n) : 0;
            pendingWrap = false;
            break;
        case 'K':
            // Code 2 clears the whole row; any other value erases from the cursor to the row's
            // end.
            if (n == 2) Line(row).clear();
            else if (Line(row).size() > column) Line(row).resize(column);
            break;
        case 'J':
            // Erases from the cursor onward and drops every row below.
            if (Line(row).size() > column) Line(row).resize(column);
            lines.resize(row + 1);
            break;
        // Unknown final characters are consumed and ignored.
        default: break;
        }
        return end + 1;
    }
};

}  // namespace

std::vector<std::string> ScreenOf(const std::string& output, size_t columns) {
    Screen screen{columns};
    for (size_t at = 0; at < output.size();) {
        const char c = output[at];
        // Only ESC followed by '[' starts a sequence; a lone ESC is put as an ordinary character.
        if (c == '\x1b' && at + 1 < output.size() && output[at + 1] == '[') {
            at = screen.Sequence(output, at);
            continue;
        }
        // LF also returns to column 0, as a terminal that translates output newlines shows it.
        if (c == '\n') screen.NewLine();
        else if (c == '\r') screen.column = 0, screen.pendingWrap = false;
        if (c == '\n' || c == '\r') {
            ++at;
            continue;
        }
        size_t length = 1;
        while (at + length < output.size() && (static_cast<unsigned char>(output[at + length]) & 0xC0) == 0x80) ++length;
        screen.Put(output.substr(at, length));
        at += length;
    }
    std::vector<std::string> shown;
    for (const auto& cells : screen.lines) {
        std::string line;
        for (const std::string& cell : cells) line += cell;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        shown.push_back(line);
    }
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    return shown;
}
