/*
 * Makes outside text fit to show on a terminal and measures it. VisibleText walks the text one
 * UTF-8 character at a time and spells out controls, direction marks and bytes that are not UTF-8.
 * JoinedLines folds a text's lines into one. DisplayWidth counts one column per character, and
 * PaddedTo, ClippedTo and the wrapping all measure with it. WrappedTo cuts the text at its line
 * breaks and passes each line to WrappedLine, which takes the indent of its continuations from
 * HangingIndent.
 */
#include "screen_text.h"

#include <cstdio>

#include "utf8_text.h"

namespace {

// The C1 controls 0x80–0x9F, the bidirectional embedding and override marks U+202A–U+202E, and the
// isolates U+2066–U+2069.
bool ReordersOrControls(unsigned codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9F) || (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

std::string Spelled(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string VisibleText(const std::string& text, LineBreaks breaks) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Utf8Char d = Utf8CharAt(text, i);
        // A length of 0 is taken as a byte that does not start a valid character. It is spelled
        // \xHH and the walk moves on by one byte, so the next byte gets its own chance to start a
        // character.
        if (d.length == 0) {
            out += Spelled("\\x%02X", static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        const unsigned c = d.codePoint;
        // Only '\n' depends on breaks; '\r' and '\t' are spelled in both modes. The checks run in
        // order, so the named escapes come before the generic \xHH for C0 bytes.
        if (c == '\n') out += breaks == LineBreaks::Keep ? "\n" : "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7F) out += Spelled("\\x%02X", c);
        else if (ReordersOrControls(c)) out += Spelled("\\u%04X", c);
        else out.append(text, i, d.length);
        // Moving on by the character's byte length appends multi-byte characters whole: for "é",
        // bytes i and i+1 are copied together.
        i += d.length;
    }
    return out;
}

// Each '\n' becomes one space. The spaces already at the end of out are dropped, and the next
// line's leading spaces are skipped, so "a  \n  b" gives "a b". A final '\n' leaves one trailing
// space, and '\r' is kept.
std::string JoinedLines(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n') {
            out += text[at];
            continue;
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += ' ';
        while (at + 1 < text.size() && text[at + 1] == ' ') ++at;
    }
    return out;
}

// Counts the bytes that are not 10xxxxxx continuation bytes, so "héllo" (6 bytes) is 5 columns.
// Each character counts as one column, whatever it is.
size_t DisplayWidth(const std::string& text) {
    size_t width = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    return width;
}

std::string PaddedTo(const std::string& text, size_t width) {
    const size_t shown = DisplayWidth(text);
    // Nothing is cut here: text at or past width comes back unchanged.
    return shown >= width ? text : text + std::string(width - shown, ' ');
}

std::string ClippedTo(const std::string& text, size_t width) {
    size_t columns = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Stops at the lead byte of character width+1, so the cut falls between characters.
        // "héllo" at width 2 returns "hé" (3 bytes); width 0 returns an empty string.
        if (columns++ == width) return text.substr(0, i);
    }
    return text;
}

namespace {

// Where a line's continuations start: under its label's value ("Image:      /a/long/path")
// when a gap of two spaces ends in the line's first half, else at its own indentation.
size_t HangingIndent(const std::string& line, size_t width) {
    const size_t indent = line.find_first_not_of(' ');
    // An empty or all-space line has no indentation to keep.
    if (indent == std::string::npos) return 0;
    const size_t gap = line.find("  ", indent);
    if (gap != std::string::npos) {
        const size_t value = line.find_first_not_of(' ', gap);
        // For "Image:      /a/long/path" at width 40, the gap is at 6 and the value at 12. Since
        // 12 < 20, continuations start at column 12.
        if (value != std::string::npos && DisplayWidth(line.substr(0, value)) < width / 2)
            return DisplayWidth(line.substr(0, value));
    }
    // This covers a line with no two-space gap, or one whose value starts at or past half the
    // width.
    return DisplayWidth(line.substr(0, indent));
}

// One line broken at its spaces; the spaces inside a line are kept as they are.
std::string WrappedLine(const std::string& line, size_t width) {
    // A line that fits is returned as it is; only too-wide lines are rebuilt.
    if (DisplayWidth(line) <= width) return line;
    const std::string hanging(HangingIndent(line, width), ' ');
    const size_t first = line.find_first_not_of(' ');
    // For an all-space line that is too wide, first is npos: out takes the whole line and the loop
    // below does not run.
    std::string out = line.substr(0, first);
    size_t used = DisplayWidth(out);
    size_t at = first;
    // At width 20, "Name:  alpha beta gamma" (23 columns) gets a hanging indent of 7. "Name:",
    // "alpha" and "beta" use 17 columns; " gamma" would make 23, so gamma moves to a new line at
    // column 7.
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        // The run of spaces before the word is kept when the word stays on the line and dropped at
        // a break.
        const std::string spaces = line.substr(at, start - at);
        const std::string word = line.substr(start, end - start);
        const size_t wordWidth = DisplayWidth(word);
        // A break helps only where the word then fits: a long path stays beside its label.
        if (at != first && used + spaces.size() + wordWidth > width && hanging.size() + wordWidth <= width) {
            out += "\n" + hanging + word;
            used = hanging.size() + wordWidth;
        } else {
            out += spaces + word;
            used += spaces.size() + wordWidth;
        }
        at = end;
    }
    return out;
}

}  // namespace

// Each existing '\n' is kept. Each piece between the breaks is wrapped on its own, including an
// empty last one after a final '\n'.
std::string WrappedTo(const std::string& text, size_t width) {
    if (width == 0) return text;
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        out += WrappedLine(text.substr(start, end == std::string::npos ? std::string::npos : end - start), width);
        if (end == std::string::npos) return out;
        out += '\n';
        start = end + 1;
    }
}
