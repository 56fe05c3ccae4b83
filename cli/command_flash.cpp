// flash IMAGE: check the image, find the unit (the first in port order that answers),
// then the one flash operation (unit_flash.h) with a bar or progress lines, and report.
// With --all, every unit the scan finds goes through that sequence at once
// (command_flash_all.cpp).
//
// Every way out of a run that found a unit goes through one UnitRelease (port closed)
// before the final report is written. The exit code is the flash's own: 7 only when a
// stop cut something short, never for a stop that came after the upload's last byte.
#include "commands.h"
#include "image_report.h"
#include "interrupt_control.h"
#include "parallel_scan.h"
#include "progress_view.h"
#include "scan_verdict.h"
#include "terminal.h"
#include "unit_flash.h"

namespace {

ProgressStyle StyleFor(const Output& out) {
    if (out.Json()) return ProgressStyle::Json;
    if (out.Quiet()) return ProgressStyle::None;
    return StdoutIsTerminal() ? ProgressStyle::Bar : ProgressStyle::Lines;
}

// A single flash speaks in lines and a bar, and sets the interrupt phase directly.
class SingleUnitVoice : public FlashObserver {
public:
    SingleUnitVoice(const Output& out, InterruptControl& interrupts) : out_(out), interrupts_(interrupts) {}
    void OnPhase(FlashPhase phase) override { interrupts_.SetPhase(InterruptPhaseOf(phase)); }
    ProgressTarget OnUploadStart(const UploadStart& start) override {
        out_.Say("Uploading " + std::to_string(start.imageBytes) + " bytes at " + std::to_string(start.speed) +
                 " bit/s.");
        view_ = std::make_unique<ProgressView>(StyleFor(out_), start.imageBytes, stdout,
                                               static_cast<size_t>(WrapColumns(false)));
        return view_->Target();
    }

private:
    const Output& out_;
    InterruptControl& interrupts_;
    std::unique_ptr<ProgressView> view_;
};

// The found unit: dry run, or the one-unit sequence.
FlashEnd RunOnUnit(const RunContext& context, DeviceLink& link, const PortReport& unit,
                   const ImageSummary& image, JsonLine& extra) {
    const Output& out = context.out;
    InterruptControl& interrupts = InterruptControl::Instance();
    extra.Add("port", unit.port.name).Add("link_name", unit.linkName).Add("old_version", VersionText(unit.version));
    extra.Add("description", unit.description);
    const std::string recovered = SpeedSearchAccount(unit);
    out.Say("Found " + unit.description + " on " + unit.ShownName() + (recovered.empty() ? "" : " (" + recovered + ")") +
            ".");
    if (!recovered.empty()) extra.Add("found_at_speed", unit.foundAtSpeed);
    out.Emit(UnitEventJson(unit));

    const int32_t speed = context.options.speed;
    if (context.options.dryRun) {
        out.Say("Image:           " + context.options.imagePath);
        for (const std::string& line : ImageSummaryLines(image)) out.Say(line);
        extra.Add("dry_run", true).Add("speed", speed);
        return {ExitCode::Success, "Dry run: the image is good and the unit can take it; nothing was sent.",
                "The upload would go at " + std::to_string(speed) + " bit/s."};
    }
    link.cancelRequested = interrupts.CancelFlag();
    SingleUnitVoice voice(out, interrupts);
    return FlashOneUnit({link, interrupts.StopFlag(), voice, image, unit, speed, extra});
}

}  // namespace

int RunFlash(const RunContext& context) {
    const Output& out = context.out;
    const std::string& path = context.options.imagePath;
    InterruptControl& interrupts = InterruptControl::Instance();

    // The image first, read and checked once: a bad file never costs a port.
    const ImageSummary image = ReadImageSummary(path.c_str());
    JsonLine extra;
    extra.Add("image", path);
    AddImageFields(extra, image);
    if (image.verdict != ImageVerdict::Good)
        return out.Finish("flash", ExitCode::BadImage, ImageHeadline(image), ImageProblem(image, path), extra, OutputLoss::LeavesTheResult);
    if (context.options.all) return RunFlashAll(context, image);

    PortScan scan(context.ports, SearchRuleFor(!context.options.ports.empty()), context.logSink);
    const int index = scan.FirstAnswered();
    // A later unit that could take the image is named when the first one cannot.
    const ScannedPort* other = nullptr;
    for (size_t i = static_cast<size_t>(index + 1); index >= 0 && i < scan.Ports().size() && other == nullptr; ++i)
        if (CanTakeFirmware(scan.Ports()[i])) other = &scan.Ports()[i];
    scan.ReleaseAllBut(index);
    if (index < 0) {
        const ScanVerdict verdict = NothingAnswered(scan.Reports());
        return out.Finish("flash", verdict.exit, verdict.headline, verdict.detail, extra, OutputLoss::LeavesTheResult);
    }
    ScannedPort& found = scan.Ports()[static_cast<size_t>(index)];
    FlashEnd end{};
    {
        UnitRelease release(*found.link);
        if (!CanTakeFirmware(found)) {
            const ScanVerdict verdict = other != nullptr ? CannotTakeFirmwareButAnotherCan(found.report, other->report)
                                                         : CannotTakeFirmware(found.report);
            end = {verdict.exit, verdict.headline, verdict.detail};
        } else {
            end = RunOnUnit(context, *found.link, found.report, image, extra);
        }
    }
    // The phase stays as the flash left it until the process ends: a stop that comes
    // while the report is written changes neither the outcome nor its exit code.
    interrupts.MarkPortReleased();
    return out.Finish("flash", end.exit, end.headline, end.detail, extra, OutputLoss::LeavesTheResult);
}
