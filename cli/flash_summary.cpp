/*
 * Builds the end of a flash over several units from per-unit results and from named ports that had
 * no unit. SummaryTable lays out a five-column table as wide as its widest cells, fits the Result
 * column to the terminal when its width is known, then appends each failed unit's detail.
 * UnitResultJson and MissedPortJson give the machine-readable lines. VerdictOf counts the updates
 * and takes its exit code and detail from whichever failure comes first in port order. Every
 * function reads only its arguments.
 */
#include "flash_summary.h"

#include <algorithm>
#include <cstdio>

#include "screen_text.h"
#include "scan_verdict.h"
#include "version_text.h"

namespace {

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// Success is judged by the exit code alone, not by the headline or the versions.
bool Succeeded(const UnitResult& result) { return result.end.exit == ExitCode::Success; }

}  // namespace

std::string ResultWords(const UnitResult& result) {
    if (!Succeeded(result)) return result.end.headline;
    if (result.end.newVersion.empty()) return "updated, new version not read";
    // The version read after the flash is compared as text with the one read before it; equal
    // texts give "updated, version unchanged".
    return result.end.newVersion == VersionText(result.report.version) ? "updated, version unchanged" : "updated";
}

namespace {

// Index 4 of the five columns Port, Unit, Version, Time, Result.
constexpr size_t kResult = 4;           // the last column, which takes the long words
constexpr size_t kNarrowestResult = 20; // narrower, a result would be a word a line
constexpr const char* kResultIndent = "    ";  // a result on lines below its row

// The words of a cell broken into lines of at most width columns (0: one line).
std::vector<std::string> CellLines(const std::string& cell, size_t width) {
    std::vector<std::string> lines;
    // Width 0 skips wrapping, so the cell splits only on its own line breaks.
    const std::string wrapped = width == 0 ? cell : WrappedTo(cell, width);
    size_t start = 0;
    for (size_t end; (end = wrapped.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(wrapped.substr(start, end - start));
    // The last piece is always pushed, so an empty cell still gives one empty line and "a\nb"
    // gives two.
    lines.push_back(wrapped.substr(start));
    return lines;
}

}  // namespace

std::string SummaryTable(const std::vector<UnitResult>& results, size_t columns) {
    std::vector<std::vector<std::string>> cells = {{"Port", "Unit", "Version", "Time", "Result"}};
    for (const UnitResult& result : results) {
        // A new version that was not read shows as "?", as in "old -> ?"; failed units show only
        // the old version.
        const std::string after = result.end.newVersion.empty() ? "?" : result.end.newVersion;
        const std::string version =
            VersionText(result.report.version) + (Succeeded(result) ? " -> " + after : std::string());
        // Names and messages have their lines joined and control characters spelled out, so each
        // cell starts as one line.
        cells.push_back({result.report.ShownName(), VisibleText(JoinedLines(result.report.UnitName())), version,
                         Seconds(result.seconds), VisibleText(JoinedLines(ResultWords(result)))});
    }
    std::vector<size_t> widths(5, 0);
    bool resultBelow = false;
    for (const auto& row : cells)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    if (columns > 0) {
        // Two spaces separate each pair of columns, so the gaps alone take 8. With 80 columns and
        // 40 for the other cells, room is 80 - 48 = 32 and Result is capped at 32; with room below
        // 20 the result goes below its row.
        size_t others = 2 * (widths.size() - 1);
        for (size_t c = 0; c < widths.size(); ++c) others += c == kResult ? 0 : widths[c];
        // Clamped at 0 so that a line too narrow for the other columns cannot wrap around as
        // unsigned.
        const size_t room = columns > others ? columns - others : 0;
        // The cap only narrows: a result shorter than the room keeps its own width.
        if (room >= kNarrowestResult) widths[kResult] = std::min(widths[kResult], room);
        else resultBelow = true;
    }
    std::string text;
    for (auto& row : cells) {
        // Too narrow a column reads worse than the result on lines of its own, indented.
        if (resultBelow) {
            // Copied before pop_back, which destroys the last cell.
            const std::string result = row.back();
            row.pop_back();
            std::string line;
            for (size_t c = 0; c < row.size(); ++c) {
                if (c != 0) line += "  ";
                line += PaddedTo(row[c], widths[c]);
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            text += line + "\n";
            // The header row's "Result" is not repeated below it; each unit's result is indented
            // four spaces and wrapped to the full line width.
            if (&row != &cells.front()) text += WrappedTo(kResultIndent + result, columns) + "\n";
            continue;
        }
        // With no known width the result stays one line and the table grows as wide as it needs.
        const std::vector<std::string> result = CellLines(row[kResult], columns > 0 ? widths[kResult] : 0);
        for (size_t k = 0; k < result.size(); ++k) {
            std::string line;
            for (size_t c = 0; c < row.size(); ++c) {
                // Continuation lines leave the other cells blank, so the result's later lines sit
                // under its own column.
                const std::string cell = c == kResult ? result[k] : k == 0 ? row[c] : std::string();
                if (c != 0) line += "  ";
                // The last column is not padded, which leaves no trailing spaces to strip.
                line += c + 1 < row.size() ? PaddedTo(cell, widths[c]) : cell;
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            text += line + "\n";
        }
    }
    for (const UnitResult& result : results) {
        // Only failed units that have a detail get a line under the table.
        if (Succeeded(result) || result.end.detail.empty()) continue;
        // Most failure details name their port already.
        const std::string port = result.report.ShownName() + ": ";
        const std::string detail = VisibleText(JoinedLines(result.end.detail));
        // rfind at position 0 tests for a prefix; "port: " is added only when the detail does not
        // already begin with it.
        text += (detail.rfind(port, 0) == 0 ? "" : port) + detail + "\n";
    }
    return text;
}

JsonLine UnitResultJson(const UnitResult& result) {
    JsonLine line;
    line.Add("event", "unit_result").Add("port", result.report.port.name).Add("link_name", result.report.linkName);
    line.Add("description", result.report.description).Add("old_version", VersionText(result.report.version));
    line.Add("exit", static_cast<int64_t>(ToInt(result.end.exit))).Add("message", result.end.headline);
    line.Add("detail", result.end.detail).Add("unit_seconds", result.seconds);
    const std::string more = result.extra.Text();
    // A text of two characters or fewer, such as an empty object's braces, adds no flash field.
    if (more.size() > 2) line.AddRaw("flash", more);
    return line;
}

MissedPort MissedPortOf(const PortReport& report, size_t order) {
    // A port that answered holds a unit that cannot take firmware, so it counts as no unit; an
    // unanswered port is a port failure only when it could not be opened.
    if (report.Answered()) return {report, ExitCode::NoUnit, report.UnitName() + " cannot take firmware", order};
    return {report, FailedToOpen(report) ? ExitCode::PortFailure : ExitCode::NoUnit, DescribeOutcome(report), order};
}

JsonLine MissedPortJson(const MissedPort& missed) {
    JsonLine line;
    line.Add("event", "port").AddRaw("report", PortReportJson(missed.report).Text()).Add("will_flash", false);
    return line;
}

namespace {

// "The unit was updated.", "Both units were updated.", "1 of 3 units was updated."
std::string UpdatedText(size_t updated, size_t units) {
    // For example 3 of 3 gives "All 3 units were updated.", 1 of 3 gives "1 of 3 units was
    // updated.", and 0 of 1 gives "The unit was not updated."
    if (updated == units)
        return units == 1 ? "The unit was updated." : units == 2 ? "Both units were updated." : "All " + std::to_string(units) + " units were updated.";
    if (units == 1) return "The unit was not updated.";
    return std::to_string(updated) + " of " + std::to_string(units) + " units " + (updated == 1 ? "was" : "were") +
           " updated.";
}

}  // namespace

FlashVerdict VerdictOf(const std::vector<UnitResult>& results, const std::vector<MissedPort>& missed) {
    FlashVerdict verdict{ExitCode::Success, "", ""};
    const UnitResult* firstFailure = nullptr;
    // The first failure is chosen by order, not by place in the vector, so results may arrive in
    // any order.
    for (const UnitResult& result : results) {
        if (Succeeded(result)) ++verdict.updated;
        else if (firstFailure == nullptr || result.order < firstFailure->order) firstFailure = &result;
    }
    const MissedPort* firstMissed = nullptr;
    for (const MissedPort& port : missed)
        if (firstMissed == nullptr || port.order < firstMissed->order) firstMissed = &port;
    verdict.headline = UpdatedText(verdict.updated, results.size());
    if (firstMissed != nullptr) {
        // Drops the final period so that the clause joins the sentence: "1 of 3 units was updated;
        // 1 named port had no unit to update."
        verdict.headline.pop_back();
        verdict.headline += "; " + std::to_string(missed.size()) +
                            (missed.size() == 1 ? " named port had" : " named ports had") + " no unit to update.";
    }
    // A missed port wins only when it comes strictly before the first failed unit, or when no unit
    // failed; on equal order the unit's failure is reported.
    if (firstMissed != nullptr && (firstFailure == nullptr || firstMissed->order < firstFailure->order)) {
        verdict.exit = firstMissed->exit;
        verdict.detail = "The first to fail: " + firstMissed->report.ShownName() + ": " + VisibleText(firstMissed->words) + ".";
    } else if (firstFailure != nullptr) {
        verdict.exit = firstFailure->end.exit;
        verdict.detail = "The first to fail: " + firstFailure->report.ShownName() + ": " + JoinedLines(firstFailure->end.headline);
    }
    // With no failure and no missed port, the exit stays Success and the detail stays empty.
    return verdict;
}
