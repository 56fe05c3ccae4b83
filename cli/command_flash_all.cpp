// flash IMAGE --all: every unit the scan finds that can take firmware, each on its own
// thread with its own link, sharing only the image bytes and the output. The units are
// listed first (and on a terminal confirmed when there are several), then shown in a live
// table, then summed up: port, unit, version before and after, result, time.
//
// Ctrl-C and the signals act on all units at once with the single flash's two steps, the
// presses counted once for the whole run; one unit's failure never stops the others, nor
// does a unit whose thread the system cannot create (it runs on this thread instead). Exit 0
// only when every unit succeeded and every port named with --port had a unit flashed,
// otherwise the code of the first failure in port order (a named port left out: 5 or 3).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "commands.h"
#include "flash_summary.h"
#include "image_report.h"
#include "interrupt_control.h"
#include "parallel_scan.h"
#include "scan_verdict.h"
#include "screen_text.h"
#include "terminal.h"
#include "unit_flash.h"
#include "unit_table.h"
#include "unit_threads.h"

namespace {

// The interrupt phase of several units: uploading while any is, guarded while any is
// at work, so a press means for all of them what it means for the one most at stake.
class SharedPhase {
public:
    explicit SharedPhase(InterruptControl& interrupts) : interrupts_(interrupts) {}
    void Change(InterruptPhase from, InterruptPhase to) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (from == InterruptPhase::Guarded) --guarded_;
        if (from == InterruptPhase::Uploading) --uploading_;
        if (to == InterruptPhase::Guarded) ++guarded_;
        if (to == InterruptPhase::Uploading) ++uploading_;
        interrupts_.SetPhase(uploading_ > 0 ? InterruptPhase::Uploading
                             : guarded_ > 0 ? InterruptPhase::Guarded
                                            : InterruptPhase::Free);
    }

private:
    InterruptControl& interrupts_;
    std::mutex mutex_;
    int guarded_ = 0;
    int uploading_ = 0;
};

// One unit of several: its upload becomes the state and bar of its row.
class TableRowVoice : public FlashObserver {
public:
    TableRowVoice(UnitTable& table, size_t row, SharedPhase& phase) : table_(table), row_(row), phase_(phase) {}
    void OnPhase(FlashPhase phase) override { SetPhase(InterruptPhaseOf(phase)); }
    ProgressTarget OnUploadStart(const UploadStart& start) override {
        table_.SetState(row_, "uploading at " + std::to_string(start.speed) + " bit/s");
        return table_.StartProgress(row_, start.imageBytes);
    }
    void Leave() { SetPhase(InterruptPhase::Free); }

private:
    UnitTable& table_;
    size_t row_;
    SharedPhase& phase_;
    InterruptPhase phase_of_ = InterruptPhase::Free;

    void SetPhase(InterruptPhase phase) {
        phase_.Change(phase_of_, phase);
        phase_of_ = phase;
    }
};

TableStyle TableStyleFor(const Output& out) {
    if (out.Json()) return TableStyle::Json;
    if (out.Quiet()) return TableStyle::None;
    if (StdoutIsTerminal() && PrepareTerminalRedraw()) return TableStyle::Live;
    return TableStyle::Lines;
}

std::string UnitWords(const PortReport& report) { return report.UnitName(); }

// Asked on a terminal: true when the user typed y or yes.
bool Confirmed(size_t units) {
    std::printf("Flash these %zu units? [y/N] ", units);
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

}  // namespace

int RunFlashAll(const RunContext& context, const ImageSummary& image) {
    const Output& out = context.out;
    InterruptControl& interrupts = InterruptControl::Instance();
    JsonLine extra;
    extra.Add("image", context.options.imagePath);
    AddImageFields(extra, image);

    PortScan scan(context.ports, SearchRuleFor(!context.options.ports.empty()), context.logSink);
    std::vector<size_t> targets;
    for (size_t i = 0; i < scan.Ports().size(); ++i) {
        ScannedPort& scanned = scan.Ports()[i];
        if (CanTakeFirmware(scanned)) targets.push_back(i);
        else if (scanned.link->HoldsPort()) scanned.link->ClosePort();
    }
    if (targets.empty()) {
        const int answered = scan.FirstAnswered();
        const ScanVerdict verdict =
            answered < 0 ? NothingAnswered(scan.Reports()) : CannotTakeFirmware(scan.Ports()[static_cast<size_t>(answered)].report);
        return out.Finish("flash", verdict.exit, verdict.headline, verdict.detail, extra, OutputLoss::LeavesTheResult);
    }

    // The units, before anything is sent, in columns sized to the longest port name and unit;
    // every port the user named is accounted for.
    const bool portsNamed = !context.options.ports.empty();
    size_t portWidth = 0, unitWidth = 0;
    for (const ScannedPort& scanned : scan.Ports()) {
        if (!scanned.report.Answered() && !portsNamed) continue;
        portWidth = std::max(portWidth, DisplayWidth(scanned.report.ShownName()));
        if (scanned.report.Answered()) unitWidth = std::max(unitWidth, DisplayWidth(VisibleText(UnitWords(scanned.report))));
    }
    std::vector<MissedPort> missed;
    out.Say("Units to flash:");
    for (size_t i = 0; i < scan.Ports().size(); ++i) {
        const ScannedPort& scanned = scan.Ports()[i];
        const PortReport& unit = scanned.report;
        const bool target = CanTakeFirmware(scanned);
        if (!target && portsNamed) missed.push_back(MissedPortOf(unit, i));
        if (!unit.Answered()) {
            if (!portsNamed) continue;
            out.Say("  " + PaddedTo(unit.ShownName(), portWidth) + "  " + VisibleText(missed.back().words) +
                    "; nothing to flash there");
            out.Emit(MissedPortJson(missed.back()));
            continue;
        }
        out.Say("  " + PaddedTo(unit.ShownName(), portWidth) + "  " + PaddedTo(VisibleText(UnitWords(unit)), unitWidth) +
                "  " + VersionText(unit.version) + (target ? "" : "  (cannot take firmware; left alone)"));
        out.Emit(UnitEventJson(unit).Add("will_flash", target));
    }
    extra.Add("units", static_cast<int64_t>(targets.size()));
    if (portsNamed) extra.Add("ports_not_flashed", static_cast<int64_t>(missed.size()));
    if (context.options.dryRun) {
        extra.Add("dry_run", true).Add("speed", context.options.speed);
        // A named port without a unit would fail the real run: the dry run says so with its code.
        const MissedPort* first = missed.empty() ? nullptr : &missed.front();
        return out.Finish("flash", first == nullptr ? ExitCode::Success : first->exit,
                          "Dry run: the image is good and " + std::to_string(targets.size()) +
                              (targets.size() == 1 ? " unit can take it" : " units can take it") +
                              (first == nullptr ? "" : ", but " + std::to_string(missed.size()) +
                                                          (missed.size() == 1 ? " named port has" : " named ports have") +
                                                          " no unit to update") +
                              "; nothing was sent.",
                          "The uploads would go at " + std::to_string(context.options.speed) + " bit/s.", extra, OutputLoss::LeavesTheResult);
    }
    if (targets.size() > 1 && !context.options.yes) {
        if (!StdinIsTerminal() || !StdoutIsTerminal() || out.Json())
            return out.Finish("flash", ExitCode::Usage,
                              std::to_string(targets.size()) + " units found; flash --all asks before flashing several, "
                              "and there is no terminal to ask on.",
                              "Give --yes to flash them all without asking; nothing was sent.", extra, OutputLoss::LeavesTheResult);
        // Any answer but yes ends with 7, not 0: the units were not flashed, and it was the
        // user who stopped it.
        if (!Confirmed(targets.size()))
            return out.Finish("flash", ExitCode::Interrupted, "Not flashed: the answer was not yes.",
                              "Nothing was sent to any unit.", extra, OutputLoss::LeavesTheResult);
    }

    const TableStyle style = TableStyleFor(out);
    UnitTable table(style, stdout, style == TableStyle::Live ? TerminalColumns() : 80);
    // While the rows are redrawn in place, a Ctrl-C's message goes above them.
    if (style == TableStyle::Live) interrupts.SetNoticeWriter(&UnitTable::NoticeWriter, &table);
    SharedPhase phase(interrupts);
    std::vector<UnitResult> results(targets.size());
    std::vector<size_t> rows;
    for (size_t k = 0; k < targets.size(); ++k) {
        const PortReport& unit = scan.Ports()[targets[k]].report;
        rows.push_back(table.AddRow(unit.ShownName(), UnitWords(unit), unit.port.name));
        results[k].report = unit;
        results[k].order = targets[k];
    }
    // The run holds the phase at least at Guarded from the first unit's start to the
    // process's end: a press between two units, or while the summary is written, is
    // recorded and never ends the process with units mid-flash or outcomes unsaid.
    phase.Change(InterruptPhase::Free, InterruptPhase::Guarded);
    const auto started = std::chrono::steady_clock::now();
    UnitThreads threads;
    for (size_t k = 0; k < targets.size(); ++k)
        threads.Add([&, k] {
            DeviceLink& link = *scan.Ports()[targets[k]].link;
            link.cancelRequested = interrupts.CancelFlag();
            TableRowVoice voice(table, rows[k], phase);
            UnitResult& result = results[k];
            {
                UnitRelease release(link);
                result.end = FlashOneUnit({link, interrupts.StopFlag(), voice, image, result.report,
                                           context.options.speed, result.extra});
            }
            voice.Leave();
            result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            table.SetState(rows[k], ResultWords(result));
        });
    threads.RunRestAndJoin();
    table.Close();
    interrupts.SetNoticeWriter(nullptr, nullptr);
    interrupts.MarkPortReleased();

    for (const UnitResult& result : results) out.Emit(UnitResultJson(result));
    if (!out.Json() && !out.Quiet()) {
        std::string summary = SummaryTable(results, static_cast<size_t>(WrapColumns(false)));
        if (!summary.empty() && summary.back() == '\n') summary.pop_back();
        out.Say(summary);
    }
    const FlashVerdict verdict = VerdictOf(results, missed);
    extra.Add("units_updated", static_cast<int64_t>(verdict.updated));
    return out.Finish("flash", verdict.exit, verdict.headline, verdict.detail, extra, OutputLoss::LeavesTheResult);
}
