// Progress: the figures, their words, and which notifications make a line; the live table
// of several units and the summary after it, read off a played terminal screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli_json.h"
#include "flash_summary.h"
#include "interrupt_control.h"
#include "progress_view.h"
#include "screen_text.h"
#include "terminal_screen.h"
#include "unit_table.h"

namespace {

TEST(CliProgressText, FiguresAndWords) {
    struct Case {
        ProgressFigures figures;
        int percent;
        const char* rate;
        const char* left;
    };
    const Case cases[] = {
        {{0, 65536, 0.0}, 0, "-- B/s", "--:--"},
        {{32768, 65536, 2.0}, 50, "16.0 KiB/s", "0:02"},
        {{512, 1024, 1.0}, 50, "512 B/s", "0:01"},
        {{65536, 65536, 5.9}, 100, "10.8 KiB/s", "0:00"},
        {{256, 300000000, 1.0}, 0, "256 B/s", "325:31:14"},
        {{0, 0, 1.0}, 100, "-- B/s", "--:--"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.figures.Percent(), c.percent) << c.figures.bytesDone;
        EXPECT_EQ(FormatRate(c.figures.BytesPerSecond()), c.rate) << c.figures.bytesDone;
        EXPECT_EQ(FormatDuration(c.figures.SecondsLeft()), c.left) << c.figures.bytesDone;
    }
}

TEST(CliProgressText, BarLineAndJsonSayTheSame) {
    const ProgressFigures half{32768, 65536, 2.0};
    EXPECT_EQ(FormatProgressBar(half, 10), "[#####.....]  32768/65536 bytes   50%  16.0 KiB/s  0:02 left");
    EXPECT_EQ(FormatProgressLine(half), "progress: 32768/65536 bytes (50%), 16.0 KiB/s, 0:02 left");
    JsonValue value;
    ASSERT_TRUE(ParseJson(ProgressJson(half).Text(), &value));
    EXPECT_EQ(value["event"].text, "progress");
    EXPECT_EQ(value["bytes"].number, 32768);
    EXPECT_EQ(value["percent"].number, 50);
    EXPECT_DOUBLE_EQ(value["bytes_per_second"].number, 16384);
    JsonValue start;
    ASSERT_TRUE(ParseJson(ProgressJson({0, 100, 0}).Text(), &start));
    EXPECT_EQ(start["seconds_left"].type, JsonValue::Type::Null);
}

// Feeds a view the notifications of an upload of `bytes` in which `taken` blocks were
// answered 'O', and returns what it wrote.
std::string Shown(ProgressStyle style, uint32_t bytes, uint32_t taken, bool ranged = true, size_t columns = 0) {
    FILE* stream = std::tmpfile();
    EXPECT_NE(stream, nullptr);
    {
        ProgressView view(style, bytes, stream, columns);
        auto now = std::chrono::steady_clock::now();
        if (ranged) {
            view.OnEvent(ProgressEvent::SetRange, static_cast<int32_t>(bytes / 256 + 1), now);
            view.OnEvent(ProgressEvent::SetStep, 1, now);
            view.OnEvent(ProgressEvent::SetPos, 0, now);
        }
        for (uint32_t i = 0; i < taken; ++i) {
            now += std::chrono::milliseconds(10);
            view.OnEvent(ProgressEvent::StepIt, 0, now);
        }
        view.OnEvent(ProgressEvent::SetPos, 0, now);
        EXPECT_EQ(view.StepsTaken(), taken);
        EXPECT_EQ(view.Finished(), ranged);
    }
    std::string text;
    std::rewind(stream);
    for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
    std::fclose(stream);
    return text;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(CliProgressView, LinesEveryTenthJsonEveryPercentNothingWhenQuiet) {
    // 65,536 bytes: 256 blocks taken, the percent runs 0..100.
    const std::string lines = Shown(ProgressStyle::Lines, 65536, 256);
    EXPECT_EQ(Count(lines, "\n"), 11u) << lines;  // 0%, 10%, ..., 100%
    EXPECT_NE(lines.find("progress: 65536/65536 bytes (100%)"), std::string::npos);

    const std::string json = Shown(ProgressStyle::Json, 65536, 256);
    EXPECT_EQ(Count(json, "\"event\":\"progress\""), 101u);

    EXPECT_EQ(Shown(ProgressStyle::None, 65536, 256), "");

    // A short last block: bytes never pass the image size.
    EXPECT_NE(Shown(ProgressStyle::Lines, 300, 2).find("300/300 bytes (100%)"), std::string::npos);
    // A failure before the image check sends only the closing reset: nothing to show.
    EXPECT_EQ(Shown(ProgressStyle::Lines, 300, 0, false), "");
    // A failure mid-way ends with the last figures, not 100%.
    const std::string stopped = Shown(ProgressStyle::Lines, 65536, 100);
    EXPECT_EQ(stopped.find("(100%)"), std::string::npos);
}

TEST(CliProgressView, TheBarRedrawsInPlaceAndEndsWithALineBreak) {
    const std::string bar = Shown(ProgressStyle::Bar, 65536, 256);
    EXPECT_GT(Count(bar, "\r"), 5u);
    EXPECT_EQ(Count(bar, "\n"), 1u);
    EXPECT_EQ(bar.back(), '\n');
    EXPECT_NE(bar.find("65536/65536 bytes  100%"), std::string::npos);
    // On a narrow terminal the bar is cut, so it never wraps onto a line of its own.
    const std::string narrow = Shown(ProgressStyle::Bar, 65536, 256, true, 59);
    const std::vector<std::string> screen = ScreenOf(narrow, 60);
    ASSERT_EQ(screen.size(), 1u) << narrow;
    EXPECT_EQ(screen[0].rfind("[##############################]  65536/65536", 0), 0u) << screen[0];
}

// Lines broken between words at a width; a cell joined to one line; a row cut to a width.
TEST(CliScreenText, BreaksBetweenWordsAndKeepsRowsOneLine) {
    const struct {
        std::string text;
        size_t width;
        std::string wrapped;
    } cases[] = {
        {"short line", 40, "short line"},
        {"one two three four", 9, "one two\nthree\nfour"},
        {"  indented words wrap under themselves", 20, "  indented words\n  wrap under\n  themselves"},
        {"Image:   /a/long/path/to/fw.enc here", 24, "Image:   /a/long/path/to/fw.enc\n         here"},
        {"a-very-long-word-stays-whole x", 10, "a-very-long-word-stays-whole\nx"},
        {"first paragraph words\nsecond", 12, "first\nparagraph\nwords\nsecond"},
        {"Gr\xC3\xBC\xC3\x9F Gr\xC3\xBC\xC3\x9F", 9, "Gr\xC3\xBC\xC3\x9F Gr\xC3\xBC\xC3\x9F"},  // 9 columns, 13 bytes
        {"no width given", 0, "no width given"},
    };
    for (const auto& c : cases) EXPECT_EQ(WrappedTo(c.text, c.width), c.wrapped) << c.text;
    EXPECT_EQ(JoinedLines("Firmware failed.\nYou will need to  \n  try again."), "Firmware failed. You will need to try again.");
    EXPECT_EQ(ClippedTo("Gr\xC3\xBC\xC3\x9F!", 3), "Gr\xC3\xBC");
    EXPECT_EQ(PaddedTo("\xC3\xBC", 3), "\xC3\xBC  ");
}

std::string Written(std::FILE* stream) {
    std::string text;
    std::rewind(stream);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
    return text;
}

// The column where each line has `word`, for lines that have it.
std::vector<size_t> ColumnsOf(const std::vector<std::string>& lines, const std::string& word) {
    std::vector<size_t> at;
    for (const std::string& line : lines)
        if (line.find(word) != std::string::npos) at.push_back(DisplayWidth(line.substr(0, line.find(word))));
    return at;
}

// The live table redraws exactly the rows it drew: a message written while it is shown
// (the first Ctrl-C's warning) stays whole above them, no row is left behind, and a
// failure of two lines stays one row.
TEST(CliUnitTable, ARedrawCoversOnlyItsOwnRowsWhateverIsWrittenBetween) {
    constexpr size_t kColumns = 100;
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        UnitTable table(TableStyle::Live, stream, static_cast<int>(kColumns));
        const char* ports[] = {"COM2", "COM12", "\x1b[2J/dev/ttyUSB0"};
        for (const char* port : ports) table.AddRow(port, "Kestrale USB v1.5.A", port);
        for (size_t row = 0; row < 3; ++row) table.SetState(row, "switching to 921600 bit/s");
        const ProgressTarget target = table.StartProgress(1, 1024);
        target.notify(target.context, ProgressEvent::SetRange, 4);
        target.notify(target.context, ProgressEvent::StepIt, 0);
        table.Notice(InterruptControl::Message(InterruptAction::Warned));
        target.notify(target.context, ProgressEvent::StepIt, 0);
        table.Notice("Stopping the upload after the current block.");
        table.SetState(0, "updated");
        table.SetState(1, "Firmware failed during flash process.\nYou will need to cold-reboot the unit.");
        table.SetState(2, "updated");
        table.Close();
    }
    const std::vector<std::string> screen = ScreenOf(Written(stream), kColumns);
    std::fclose(stream);
    std::string all;
    for (const std::string& line : screen) all += line + "|";
    ASSERT_EQ(screen.size(), 6u) << all;  // the warning in two lines, the second message, three rows
    EXPECT_EQ(JoinedLines(screen[0] + "\n" + screen[1]), InterruptControl::Message(InterruptAction::Warned)) << all;
    EXPECT_EQ(screen[2], "Stopping the upload after the current block.") << all;
    EXPECT_EQ(screen[3].rfind("COM2 ", 0), 0u) << all;
    EXPECT_EQ(screen[4].rfind("COM12 ", 0), 0u) << all;
    EXPECT_EQ(screen[5].rfind("\\x1B[2J/dev/ttyUSB0 ", 0), 0u) << "spelled out, not obeyed: " << all;
    // Too long for the bar as well, the row keeps its percent and its state.
    EXPECT_NE(screen[4].find(" 50%  Firmware failed during"), std::string::npos) << all;
    const std::vector<size_t> units = ColumnsOf(screen, "Kestrale");
    ASSERT_EQ(units.size(), 3u) << all;
    EXPECT_EQ(units[0], units[1]);
    EXPECT_EQ(units[1], units[2]);
    for (const std::string& line : screen) EXPECT_LT(DisplayWidth(line), kColumns) << line;
}

UnitResult ResultOf(const char* port, ExitCode exit, const std::string& headline, const std::string& detail) {
    UnitResult result;
    result.report.port.name = port;
    result.report.description = "Kestrale USB v1.5.A";
    result.report.version = {1, 5, 'A'};
    result.end = FlashEnd(exit, headline, detail, exit == ExitCode::Success ? "01.06.A" : "");
    result.seconds = 1.5;
    return result;
}

// The summary: rows stay rows and columns line up, with names of different lengths, a
// message of two lines and one too long for the terminal.
TEST(CliFlashSummary, RowsStayRowsAndColumnsLineUpWhateverTheWords) {
    const std::string twoLines = "Firmware failed during flash process.\nYou will need to cold-reboot the unit and try again.";
    const std::vector<UnitResult> results = {
        ResultOf("COM2", ExitCode::Success, "", ""),
        ResultOf("COM12", ExitCode::UnitFailure, twoLines, "COM12: the unit answered 'E' after the last block."),
        ResultOf("/dev/ttyUSB0", ExitCode::Success, "", ""),
    };
    const struct {
        size_t columns;  // the widest line; 0: not a terminal
        size_t lines;    // header, rows (one each, or more where the result goes on), the detail
        bool aligned;    // the header and each row's first line fit: every cell under its title
    } cases[] = {{0, 5, true}, {200, 5, true}, {99, 7, true}, {79, 9, false}, {49, 15, false}};
    for (const auto& c : cases) {
        const std::string table = SummaryTable(results, c.columns);
        const size_t width = c.columns ? c.columns : 1000;  // the widest line; the terminal is one wider
        const std::vector<std::string> screen = ScreenOf(WrappedTo(table, c.columns), width + 1);
        std::string all, joined;
        for (const std::string& line : screen) all += line + "|", joined += line + "\n";
        EXPECT_EQ(screen.size(), c.lines) << c.columns << ": " << all;
        for (const std::string& line : screen) EXPECT_LE(DisplayWidth(line), width) << c.columns << ": " << line;
        // Every word of the two-line failure, in order, on the lines of its row.
        EXPECT_NE(JoinedLines(joined).find(JoinedLines(twoLines)), std::string::npos) << c.columns << ": " << all;
        EXPECT_NE(JoinedLines(joined).find("COM12: the unit answered 'E' after the last block."), std::string::npos);
        if (!c.aligned) continue;
        const struct {
            const char* title;
            const char* cell;
        } columns[] = {{"Unit", "Kestrale"}, {"Version", "01.05.A"}, {"Time", "1.5 s"}, {"Result", "updated"}};
        for (const auto& column : columns) {
            const size_t title = ColumnsOf({screen[0]}, column.title).at(0);
            for (size_t at : ColumnsOf(screen, column.cell)) EXPECT_EQ(at, title) << column.title << ", " << c.columns << ": " << all;
        }
        EXPECT_EQ(ColumnsOf(screen, "Firmware"), ColumnsOf({screen[0]}, "Result")) << all;
    }
    const FlashVerdict verdict = VerdictOf(results);
    EXPECT_EQ(verdict.detail, "The first to fail: COM12: Firmware failed during flash process. You will need to "
                              "cold-reboot the unit and try again.");
}
}  // namespace
