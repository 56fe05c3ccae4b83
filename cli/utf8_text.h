// Reading UTF-8 strictly: what is one character and what is a stray byte. File and port
// names are bytes, so both the shown text and the JSON lines ask this.
#pragma once
#include <cstddef>
#include <string>

struct Utf8Char {
    size_t length = 0;       // 0: the bytes at that place are not a UTF-8 character
    unsigned codePoint = 0;
};

// The character at text[at]; overlong forms, surrogates and cut sequences are not one.
Utf8Char Utf8CharAt(const std::string& text, size_t at);

// True when every byte of the text belongs to a UTF-8 character.
bool IsUtf8(const std::string& text);
