#include "flash_summary.h"

#include <algorithm>
#include <cstdio>

#include "scan_verdict.h"
#include "version_text.h"

namespace {

std::string Padded(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

bool Succeeded(const UnitResult& result) { return result.end.exit == ExitCode::Success; }

}  // namespace

std::string ResultWords(const UnitResult& result) {
    if (!Succeeded(result)) return result.end.headline;
    if (result.end.newVersion.empty()) return "updated, new version not read";
    return result.end.newVersion == VersionText(result.report.version) ? "updated, version unchanged" : "updated";
}

std::string SummaryTable(const std::vector<UnitResult>& results) {
    std::vector<std::vector<std::string>> cells = {{"Port", "Unit", "Version", "Result", "Time"}};
    for (const UnitResult& result : results) {
        const std::string after = result.end.newVersion.empty() ? "?" : result.end.newVersion;
        const std::string version =
            VersionText(result.report.version) + (Succeeded(result) ? " -> " + after : std::string());
        cells.push_back({result.report.ShownName(), result.report.UnitName(), version, ResultWords(result),
                         Seconds(result.seconds)});
    }
    std::vector<size_t> widths(5, 0);
    for (const auto& row : cells)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    std::string text;
    for (const auto& row : cells) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) line += (c == 0 ? "" : "  ") + Padded(row[c], c + 1 < row.size() ? widths[c] : 0);
        text += line + "\n";
    }
    for (const UnitResult& result : results) {
        if (Succeeded(result) || result.end.detail.empty()) continue;
        // Most failure details name their port already.
        const std::string port = result.report.ShownName() + ": ";
        text += (result.end.detail.rfind(port, 0) == 0 ? "" : port) + result.end.detail + "\n";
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
    if (more.size() > 2) line.AddRaw("flash", more);
    return line;
}

MissedPort MissedPortOf(const PortReport& report, size_t order) {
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
    for (const UnitResult& result : results) {
        if (Succeeded(result)) ++verdict.updated;
        else if (firstFailure == nullptr || result.order < firstFailure->order) firstFailure = &result;
    }
    const MissedPort* firstMissed = nullptr;
    for (const MissedPort& port : missed)
        if (firstMissed == nullptr || port.order < firstMissed->order) firstMissed = &port;
    verdict.headline = UpdatedText(verdict.updated, results.size());
    if (firstMissed != nullptr) {
        verdict.headline.pop_back();
        verdict.headline += "; " + std::to_string(missed.size()) +
                            (missed.size() == 1 ? " named port had" : " named ports had") + " no unit to update.";
    }
    if (firstMissed != nullptr && (firstFailure == nullptr || firstMissed->order < firstFailure->order)) {
        verdict.exit = firstMissed->exit;
        verdict.detail = "The first to fail: " + firstMissed->report.ShownName() + ": " + firstMissed->words + ".";
    } else if (firstFailure != nullptr) {
        verdict.exit = firstFailure->end.exit;
        verdict.detail = "The first to fail: " + firstFailure->report.ShownName() + ": " + firstFailure->end.headline;
    }
    return verdict;
}
