/*
 * Decodes one strict UTF-8 character at a byte offset. Lead bytes C0, C1 and F5 to FF, cut
 * sequences and out-of-range continuation bytes give length 0. IsUtf8 steps through the text one
 * character at a time with it.
 */
#include "utf8_text.h"

Utf8Char Utf8CharAt(const std::string& text, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned lead = byte(0);
    if (lead < 0x80) return {1, lead};
    Utf8Char c;
    if (lead >= 0xC2 && lead <= 0xDF) c = {2, lead & 0x1Fu};
    else if (lead >= 0xE0 && lead <= 0xEF) c = {3, lead & 0x0Fu};
    else if (lead >= 0xF0 && lead <= 0xF4) c = {4, lead & 0x07u};
    else return {};
    // A sequence that would run past the end is cut, so a 3-byte lead in the last byte gives
    // length 0.
    if (at + c.length > text.size()) return {};
    // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
    const unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    for (size_t k = 1; k < c.length; ++k) {
        const unsigned next = byte(k);
        if (next < (k == 1 ? low : 0x80u) || next > (k == 1 ? high : 0xBFu)) return {};
        // Example: E2 82 AC gives 2, then (2<<6)|2 = 130, then (130<<6)|44 = 8364, which is
        // U+20AC.
        c.codePoint = (c.codePoint << 6) | (next & 0x3Fu);
    }
    return c;
}

bool IsUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const Utf8Char c = Utf8CharAt(text, at);
        // Length 0 also keeps the loop from stalling on a bad byte.
        if (c.length == 0) return false;
        at += c.length;
    }
    return true;
}
