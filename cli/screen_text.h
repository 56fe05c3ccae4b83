// Text as a terminal shows it: what comes from outside (file and port names, a unit's
// letters, the system's words) made harmless, the width a line takes, and lines broken
// between words. Pure functions, so they are tested without a terminal.
//
// A terminal acts on control characters: an escape sequence in a file name could move
// the cursor or rewrite the screen. Shown text spells them out instead: \n, \r, \t,
// \x1B for the other C0 bytes and DEL, \u009B for the C1 controls and the marks that
// reverse the text's direction, \xFF for a byte that is not UTF-8. Only the display is
// changed; JSON carries the exact bytes (json_line.h).
#pragma once
#include <cstddef>
#include <string>

enum class LineBreaks { Keep, Show };

// The text with every control character and every byte that is not UTF-8 spelled out.
// LineBreaks::Keep leaves '\n' as a line break (for the tool's own words); Show spells it
// too (for a name, a cell or a log line, which must stay one line).
std::string VisibleText(const std::string& text, LineBreaks breaks = LineBreaks::Show);

// The text's lines joined into one, with a space where each line break was: for a
// table's cell or row, which must stay one line.
std::string JoinedLines(const std::string& text);

// Columns the text takes: one per character (UTF-8 continuation bytes take none).
size_t DisplayWidth(const std::string& text);

// The text padded with spaces to width columns; longer text is left as it is.
std::string PaddedTo(const std::string& text, size_t width);

// The text cut to at most width columns, never inside a character.
std::string ClippedTo(const std::string& text, size_t width);

// Each line of the text broken between words so that no line is wider than width
// columns; a continuation starts under its line's value ("Label:   value") or at its
// indentation. A word too wide for a line of its own stays where it is, whole rather than
// cut. width 0: the text as it is.
std::string WrappedTo(const std::string& text, size_t width);
