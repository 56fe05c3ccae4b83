// JSON lines: whatever bytes a field holds, the line parses back to the same text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "cli_json.h"
#include "json_line.h"
#include "output.h"
#include "screen_text.h"

namespace {

struct QuoteCase {
    std::string text;
    std::string quoted;
    std::string parsedBack;  // what a JSON reader gets
};

TEST(CliJsonLine, QuotesEveryKindOfByte) {
    const QuoteCase cases[] = {
        {"plain", "\"plain\"", "plain"},
        {"say \"hi\"", "\"say \\\"hi\\\"\"", "say \"hi\""},
        {"C:\\fw.enc", "\"C:\\\\fw.enc\"", "C:\\fw.enc"},
        {"a\nb\tc\r", "\"a\\nb\\tc\\r\"", "a\nb\tc\r"},
        {std::string("nul\0x", 5), "\"nul\\u0000x\"", std::string("nul\0x", 5)},
        {"\x7f", "\"\\u007f\"", "\x7f"},
        {"Gr\xC3\xBC\xC3\x9F", "\"Gr\xC3\xBC\xC3\x9F\"", "Gr\xC3\xBC\xC3\x9F"},   // valid UTF-8 passes
        {"\xFF", "\"\\ufffd\"", "\xEF\xBF\xBD"},                                  // a stray byte: U+FFFD
        {"\xC3", "\"\\ufffd\"", "\xEF\xBF\xBD"},                                  // a cut sequence too
        {"\xC0\xAF", "\"\\ufffd\\ufffd\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},             // an overlong '/'
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(JsonQuote(c.text), c.quoted);
        JsonValue value;
        ASSERT_TRUE(ParseJson(JsonQuote(c.text), &value)) << JsonQuote(c.text);
        EXPECT_EQ(value.text, c.parsedBack);
    }
}

// A name that is not UTF-8 keeps its exact bytes in a twin field: the text alone would
// lose them, and \u00XX would read as a different, valid name.
TEST(CliJsonLine, ANameThatIsNotUtf8KeepsItsBytesBesideIt) {
    const struct {
        std::string name;
        const char* bytes;  // the twin's value; null: no twin
    } cases[] = {
        {"fw.enc", nullptr},
        {"Gr\xC3\xBC\xC3\x9F.enc", nullptr},
        {"fw\xFF.enc", "6677ff2e656e63"},
        {"\xC3\xA9\xE9", "c3a9e9"},  // one valid character, then a stray byte
        {"esc\x1B", nullptr},          // a control character is JSON's own escape, nothing more
    };
    for (const auto& c : cases) {
        JsonValue value;
        const std::string line = JsonLine().Add("image", c.name).Text();
        ASSERT_TRUE(ParseJson(line, &value)) << line;
        if (c.bytes == nullptr) {
            EXPECT_EQ(value["image"].text, c.name) << line;
            EXPECT_EQ(line.find("image_bytes"), std::string::npos) << line;
        } else {
            EXPECT_EQ(value["image_bytes"].text, c.bytes) << line;
        }
    }
}

// What a terminal is shown of a name: nothing it would act on, every stray byte spelled.
TEST(CliJsonLine, ShownTextSpellsOutWhatATerminalWouldActOn) {
    const struct {
        std::string text;
        LineBreaks breaks;
        std::string shown;
    } cases[] = {
        {"fw.enc", LineBreaks::Show, "fw.enc"},
        {"\x1B[2J\x1B[H.enc", LineBreaks::Show, "\\x1B[2J\\x1B[H.enc"},
        {"a\nb\rc\td\x7F", LineBreaks::Show, "a\\nb\\rc\\td\\x7F"},
        {"line\nnext", LineBreaks::Keep, "line\nnext"},
        {"Gr\xC3\xBC\xC3\x9F", LineBreaks::Show, "Gr\xC3\xBC\xC3\x9F"},
        {"fw\xFF\xC3", LineBreaks::Show, "fw\\xFF\\xC3"},
        {"csi\xC2\x9B" "2J", LineBreaks::Show, "csi\\u009B2J"},              // a C1 control
        {"abc\xE2\x80\xAE" "cne.exe", LineBreaks::Show, "abc\\u202Ecne.exe"},  // right-to-left override
    };
    for (const auto& c : cases) EXPECT_EQ(VisibleText(c.text, c.breaks), c.shown);
}

TEST(CliJsonLine, BuildsOneParsableObject) {
    JsonLine line;
    line.Add("event", "result").Add("exit", int32_t{6}).Add("ok", false).Add("rate", 1234.5);
    line.Add("unknown", std::nan("")).Add("bytes", std::vector<uint8_t>{0x41, 0, 0x55});
    line.AddRaw("nested", JsonLine().Add("state", "busy").Text());
    EXPECT_EQ(line.Text().find('\n'), std::string::npos);
    JsonValue value;
    ASSERT_TRUE(ParseJson(line.Text(), &value)) << line.Text();
    EXPECT_EQ(value["event"].text, "result");
    EXPECT_EQ(value["exit"].number, 6);
    EXPECT_EQ(value["ok"].type, JsonValue::Type::Bool);
    EXPECT_FALSE(value["ok"].boolean);
    EXPECT_DOUBLE_EQ(value["rate"].number, 1234.5);
    EXPECT_EQ(value["unknown"].type, JsonValue::Type::Null);
    ASSERT_EQ(value["bytes"].items.size(), 3u);
    EXPECT_EQ(value["bytes"].items[2].number, 0x55);
    EXPECT_EQ(value["nested"]["state"].text, "busy");
}

// Lines of several threads on one unbuffered stream (as --log writes to stderr while
// ports are probed at once): every line arrives whole, end included.
TEST(CliJsonLine, LinesOfSeveralThreadsStayWhole) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::setvbuf(stream, nullptr, _IONBF, 0);
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([stream, t] {
            const std::string text = "port " + std::to_string(t) + ": " + std::string(60, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) WriteLine(stream, text);
        });
    for (std::thread& writer : writers) writer.join();
    std::rewind(stream);
    char buffer[256];
    int whole = 0;
    while (std::fgets(buffer, sizeof buffer, stream) != nullptr) {
        const std::string line = buffer;
        ASSERT_GE(line.size(), 9u) << line;
        const int t = line[5] - '0';
        EXPECT_EQ(line, "port " + std::to_string(t) + ": " + std::string(60, static_cast<char>('a' + t)) + "\n");
        ++whole;
    }
    EXPECT_EQ(whole, kThreads * kLines);
    std::fclose(stream);
}

}  // namespace
