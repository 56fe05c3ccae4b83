/*
 * Keeps one row per unit under one mutex and turns each unit's progress events and states into the
 * chosen style. The styles are a live table redrawn with cursor moves, lines with the port in
 * front, JSON objects, or nothing. StartProgress gives a unit's thread a callback whose context is
 * its Row, and Notify takes the table's lock before OnEvent counts steps and draws. Each Row lives
 * in its own heap block, so those context pointers stay valid as rows_ grows. Rows have to be
 * added before the first draw, since a redraw moves up by the row count.
 */
#include "unit_table.h"

#include <algorithm>
#include <cstdio>

#include "json_line.h"
#include "output.h"
#include "protocol.h"
#include "screen_text.h"

namespace {

constexpr int ROW_BAR_WIDTH = 10;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

}  // namespace

UnitTable::UnitTable(TableStyle style, FILE* stream, int columns)
    : style_(style), stream_(stream), columns_(columns > 1 ? static_cast<size_t>(columns) : 80) {}

size_t UnitTable::AddRow(const std::string& port, const std::string& unit, const std::string& jsonPort) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto row = std::make_unique<Row>();
    row->port = VisibleText(port);
    row->unit = VisibleText(unit);
    // The widths only grow, and each is measured after spelling out, so escapes count as columns.
    portWidth_ = std::max(portWidth_, DisplayWidth(row->port));
    unitWidth_ = std::max(unitWidth_, DisplayWidth(row->unit));
    row->jsonPort = jsonPort;
    row->state = "waiting";
    row->table = this;
    row->index = rows_.size();
    rows_.push_back(std::move(row));
    return rows_.size() - 1;
}

void UnitTable::SetState(size_t row, const std::string& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    Row& r = *rows_[row];
    // The stored state is joined to one line and spelled out, as a live row needs.
    r.state = VisibleText(JoinedLines(state));
    if (style_ == TableStyle::Lines) LineLocked(r, state);
    if (style_ == TableStyle::Live) DrawLocked(true);
}

ProgressTarget UnitTable::StartProgress(size_t row, uint32_t imageBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    Row& r = *rows_[row];
    r.imageBytes = imageBytes;
    // Resetting the counters lets a row start an upload afresh. lastPercentShown of -1 makes the
    // first step always print.
    r.steps = 0;
    r.positionResets = 0;
    r.lastPercentShown = -1;
    ProgressTarget target;
    // Notify is static, and the Row is its context.
    target.notify = &UnitTable::Notify;
    target.context = &r;
    return target;
}

void UnitTable::Notify(void* context, ProgressEvent event, int32_t) {
    Row& row = *static_cast<Row*>(context);
    std::lock_guard<std::mutex> lock(row.table->mutex_);
    row.table->OnEvent(row, event);
}

ProgressFigures UnitTable::Figures(const Row& row) const {
    ProgressFigures figures;
    // Bytes done is steps times UPLOAD_BLOCK_BYTES, capped at the image size since the last block
    // may be short. uint64_t keeps the product from overflowing.
    const uint64_t bytes = static_cast<uint64_t>(row.steps) * UPLOAD_BLOCK_BYTES;
    figures.bytesDone = bytes > row.imageBytes ? row.imageBytes : static_cast<uint32_t>(bytes);
    figures.bytesTotal = row.imageBytes;
    // While uploading, or before any end was set (ended still before start), time runs to now.
    // After the transfer closes it stops at ended, so the rate stays put.
    const auto until = row.uploading || row.ended < row.start ? std::chrono::steady_clock::now() : row.ended;
    figures.elapsedSeconds = std::chrono::duration<double>(until - row.start).count();
    return figures;
}

void UnitTable::OnEvent(Row& row, ProgressEvent event) {
    switch (event) {
    case ProgressEvent::SetRange:
        row.steps = 0;
        row.positionResets = 0;
        row.start = std::chrono::steady_clock::now();
        row.uploading = true;
        return;
    case ProgressEvent::SetStep: return;
    case ProgressEvent::SetPos:
        // The second reset closes the transfer; the bar stays where it ended.
        if (++row.positionResets >= 2 && row.uploading) {
            row.uploading = false;
            row.ended = std::chrono::steady_clock::now();
        }
        // A live table redraws at once so the stopped bar shows; the other styles print nothing
        // for a reset.
        if (style_ == TableStyle::Live) DrawLocked(true);
        return;
    case ProgressEvent::StepIt: break;
    }
    ++row.steps;
    const ProgressFigures figures = Figures(row);
    const int percent = figures.Percent();
    switch (style_) {
    // Redraws are limited to one per REDRAW_INTERVAL, but 100% forces one so the full bar always
    // shows.
    case TableStyle::Live: DrawLocked(percent == 100); return;
    case TableStyle::Lines:
        // A line prints whenever the percent enters a new ten: 3, then 12, then 20 each print, but
        // 15 after 12 does not.
        if (row.lastPercentShown >= 0 && percent / 10 == row.lastPercentShown / 10) return;
        row.lastPercentShown = percent;
        LineLocked(row, FormatProgressLine(figures));
        return;
    case TableStyle::Json: {
        // JSON prints on each change of whole percent, so there is at most one object per percent
        // per row.
        if (percent == row.lastPercentShown) return;
        row.lastPercentShown = percent;
        JsonLine line = ProgressJson(figures);
        line.Add("port", row.jsonPort);
        std::fprintf(stream_, "%s\n", line.Text().c_str());
        // Flushed at once so a reader of the pipe gets each object as it is made.
        std::fflush(stream_);
        return;
    }
    case TableStyle::None: return;
    }
}

void UnitTable::LineLocked(const Row& row, const std::string& text) {
    // The ports' colons line up, so the states start in one column.
    const std::string line = PaddedTo(row.port + ":", portWidth_ + 1) + " " + text + "\n";
    std::fputs(line.c_str(), stream_);
    std::fflush(stream_);
}

std::string UnitTable::RowText(const std::string& port, size_t portWidth, const std::string& unit, size_t unitWidth,
                               const ProgressFigures* figures, const std::string& state) {
    std::string text = PaddedTo(port, portWidth) + "  " + PaddedTo(unit, unitWidth) + "  ";
    if (figures != nullptr) {
        text += BarText(figures->Percent(), ROW_BAR_WIDTH);
        text += ' ';
        text += PercentText(figures->Percent());
        text += "  ";
        // The rate is padded to 10 columns so the states of started rows start in one column.
        text += PaddedTo(FormatRate(figures->BytesPerSecond()), 10);
        text += "  ";
    }
    return text + state;
}

void UnitTable::DrawLocked(bool force) {
    const auto now = std::chrono::steady_clock::now();
    // The first draw always happens, since drawn_ is still false then.
    if (!force && drawn_ && now - lastDrawn_ < REDRAW_INTERVAL) return;
    lastDrawn_ = now;
    // Back to the first row, then each row cleared and written again: one write, no flicker.
    std::string text;
    if (drawn_) {
        // "\x1b[NA" moves the cursor up N lines, over exactly the rows drawn last time.
        text += "\x1b[";
        text += std::to_string(rows_.size());
        text += 'A';
    }
    for (const auto& row : rows_) {
        const ProgressFigures figures = Figures(*row);
        const bool started = row->imageBytes != 0;
        std::string line = RowText(row->port, portWidth_, row->unit, unitWidth_, started ? &figures : nullptr, row->state);
        // On a narrow terminal the state matters more than the bar: the percent alone.
        if (started && DisplayWidth(line) >= columns_) {
            // The bar and rate give way to the percent in front of the state.
            line = RowText(row->port, portWidth_, row->unit, unitWidth_, nullptr, PercentText(figures.Percent()) + "  " + row->state);
        }
        // A row that wrapped would take two lines and throw the redraw off by one.
        line = ClippedTo(line, columns_ - 1);
        // "\r" goes to the line's start and "\x1b[2K" clears the whole line, so a shorter row
        // leaves nothing of the old one behind.
        text += "\r\x1b[2K";
        text += line;
        text += '\n';
    }
    drawn_ = true;
    std::fputs(text.c_str(), stream_);
    std::fflush(stream_);
}

void UnitTable::Notice(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (style_ != TableStyle::Live) {
        // Without a live table the notice goes to stderr as its own line, spelled out.
        WriteLine(stderr, std::string("\n").append(VisibleText(text)));
        return;
    }
    // Back to the first row and everything below it cleared; the message takes the rows'
    // place and scrolls up with the terminal's history, and the rows follow it afresh.
    std::string out;
    if (drawn_) out.append("\x1b[").append(std::to_string(rows_.size())).append("A");
    // "\x1b[J" clears from the cursor to the end of the screen.
    out += "\r\x1b[J";
    // Wrapped one column short of the width, like the rows.
    out += WrappedTo(VisibleText(JoinedLines(text)), columns_ - 1);
    out += '\n';
    std::fputs(out.c_str(), stream_);
    // With drawn_ false, the next draw starts below the message instead of moving up over it.
    drawn_ = false;
    DrawLocked(true);
}

// Adapter for a C-style writer whose context is the UnitTable.
void UnitTable::NoticeWriter(void* table, const char* text) { static_cast<UnitTable*>(table)->Notice(text); }

void UnitTable::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Forced so the final states show even within REDRAW_INTERVAL of the last draw; the other
    // styles have written each state already.
    if (style_ == TableStyle::Live) DrawLocked(true);
}
