/*
 * Builds the inside of a one-line JSON object, one "key":value pair per Add. Key puts a comma
 * before every key but the first, and Text in the header wraps the body in braces. Strings go
 * through JsonQuote, which escapes quotes, backslashes and control bytes and copies valid UTF-8
 * sequences whole. A string that is not valid UTF-8 also gets a KEY_bytes field holding its exact
 * bytes in hex.
 */
#include "json_line.h"

#include <cmath>
#include <cstdio>

#include "utf8_text.h"

namespace {

void AppendEscapedByte(std::string& out, unsigned char byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
    out += escaped;
}

// "6677ff": two lower-case hex digits a byte.
std::string HexDigits(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The high nibble comes first, so 0xA5 gives "a5".
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

}  // namespace

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '"') out += "\\\"";
        else if (byte == '\\') out += "\\\\";
        else if (byte == '\n') out += "\\n";
        else if (byte == '\r') out += "\\r";
        else if (byte == '\t') out += "\\t";
        else if (byte < 0x20 || byte == 0x7F) AppendEscapedByte(out, byte);
        else if (byte < 0x80) out += static_cast<char>(byte);
        else {
            const size_t length = Utf8CharAt(text, i).length;
            if (length == 0) {
                out += "\\ufffd";  // the exact bytes go in the field's _bytes twin
            } else {
                out.append(text, i, length);
                i += length;
                continue;
            }
        }
        ++i;
    }
    out += "\"";
    return out;
}

void JsonLine::Key(const char* key) {
    if (!body_.empty()) body_ += ",";
    body_ += JsonQuote(key);
    body_ += ":";
}

JsonLine& JsonLine::Add(const char* key, const std::string& value) {
    Key(key);
    body_ += JsonQuote(value);
    if (IsUtf8(value)) return *this;
    Key((std::string(key) + "_bytes").c_str());
    body_ += '"';
    body_ += HexDigits(value);
    body_ += '"';
    return *this;
}

JsonLine& JsonLine::Add(const char* key, const char* value) { return Add(key, std::string(value ? value : "")); }

JsonLine& JsonLine::Add(const char* key, int64_t value) {
    Key(key);
    body_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::Add(const char* key, double value) {
    Key(key);
    if (!std::isfinite(value)) {
        body_ += "null";  // JSON has no infinity; an unknown rate or time is null
        return *this;
    }
    char number[64];
    // Three decimals, rounded, e.g. 2.5 gives 2.500.
    std::snprintf(number, sizeof number, "%.3f", value);
    body_ += number;
    return *this;
}

JsonLine& JsonLine::Add(const char* key, bool value) {
    Key(key);
    body_ += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::Add(const char* key, const std::vector<uint8_t>& values) {
    Key(key);
    body_ += "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) body_ += ",";
        body_ += std::to_string(values[i]);
    }
    body_ += "]";
    return *this;
}

JsonLine& JsonLine::AddRaw(const char* key, const std::string& json) {
    // The text is inserted as given, so the caller must pass valid JSON.
    Key(key);
    body_ += json;
    return *this;
}
