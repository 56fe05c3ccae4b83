/*
 * Turns the link's upload notifications into progress shown in one style. Target hands out the
 * static Notify with this view as context; Notify stamps the steady clock's time and passes each
 * event to OnEvent. SetRange starts a transfer and clears every counter, each StepIt counts one
 * block, and the second SetPos after a range closes the transfer. Figures converts the blocks to
 * bytes, and Show limits how often each style writes.
 */
#include "progress_view.h"

#include "protocol.h"
#include "screen_text.h"

namespace {

constexpr int BAR_WIDTH = 30;
// The bar is redrawn at most once per 100 ms, except for the closing draw and at 100%.
constexpr auto BAR_REDRAW_INTERVAL = std::chrono::milliseconds(100);

}  // namespace

ProgressView::ProgressView(ProgressStyle style, uint32_t imageBytes, FILE* stream, size_t columns)
    : style_(style), imageBytes_(imageBytes), stream_(stream), columns_(columns) {}

ProgressTarget ProgressView::Target() {
    ProgressTarget target;
    target.notify = &ProgressView::Notify;
    target.context = this;
    return target;
}

void ProgressView::Notify(void* context, ProgressEvent event, int32_t value) {
    static_cast<ProgressView*>(context)->OnEvent(event, value, std::chrono::steady_clock::now());
}

ProgressFigures ProgressView::Figures(std::chrono::steady_clock::time_point now) const {
    ProgressFigures figures;
    // Blocks times block size, taken in 64 bits, then clamped to the image size, so a final block
    // larger than the image's remainder cannot push the count past the total.
    const uint64_t bytes = static_cast<uint64_t>(steps_) * UPLOAD_BLOCK_BYTES;
    figures.bytesDone = bytes > imageBytes_ ? imageBytes_ : static_cast<uint32_t>(bytes);
    figures.bytesTotal = imageBytes_;
    figures.elapsedSeconds = std::chrono::duration<double>(now - start_).count();
    return figures;
}

void ProgressView::OnEvent(ProgressEvent event, int32_t value, std::chrono::steady_clock::time_point now) {
    (void)value;
    switch (event) {
    case ProgressEvent::SetRange:
        // Everything is cleared here, so a second transfer on the same view starts afresh.
        ranged_ = true;
        positionResets_ = 0;
        steps_ = 0;
        finished_ = false;
        start_ = now;
        lastPercentShown_ = -1;
        return;
    case ProgressEvent::SetStep:
        return;
    case ProgressEvent::SetPos:
        // The first reset follows the range; the second closes the transfer. A failure
        // before the image check passed brings only a closing reset, with no range.
        if (!ranged_ || finished_) return;
        if (++positionResets_ == 1) {
            Show(Figures(now), false, now);
            return;
        }
        finished_ = true;
        Show(Figures(now), true, now);
        return;
    case ProgressEvent::StepIt:
        ++steps_;
        Show(Figures(now), false, now);
        return;
    }
}

void ProgressView::Show(const ProgressFigures& figures, bool last, std::chrono::steady_clock::time_point now) {
    const int percent = figures.Percent();
    switch (style_) {
    case ProgressStyle::None:
        return;
    case ProgressStyle::Bar: {
        // Draws within 100 ms of the last one are skipped unless this is the closing draw, the
        // first draw, or the bar has reached 100%.
        if (!last && barDrawn_ && now - lastDrawn_ < BAR_REDRAW_INTERVAL && percent != 100) return;
        lastDrawn_ = now;
        barDrawn_ = true;
        // The trailing spaces cover what a longer earlier line left behind, since \r only returns
        // to the start of the line without clearing it.
        std::string bar = FormatProgressBar(figures, BAR_WIDTH) + "   ";
        if (columns_ > 0) bar = ClippedTo(bar, columns_);
        std::fprintf(stream_, "\r%s%s", bar.c_str(), last ? "\n" : "");
        std::fflush(stream_);
        return;
    }
    case ProgressStyle::Lines:
        // One line per tenth: after 31%, a 37% is skipped and 40% is printed.
        if (!last && lastPercentShown_ >= 0 && percent / 10 == lastPercentShown_ / 10) return;
        // The closing line is skipped when that percent was already printed.
        if (last && percent == lastPercentShown_) return;
        lastPercentShown_ = percent;
        std::fprintf(stream_, "%s\n", FormatProgressLine(figures).c_str());
        std::fflush(stream_);
        return;
    case ProgressStyle::Json:
        // One object per distinct percent, the closing one included.
        if (percent == lastPercentShown_) return;
        lastPercentShown_ = percent;
        std::fprintf(stream_, "%s\n", ProgressJson(figures).Text().c_str());
        std::fflush(stream_);
        return;
    }
}
