/*
 * Runs one unit's flash. FlashOneUnit builds a FlashRequest from the UnitFlash and runs the device
 * link's operation with the tool's observer. It then records the outcome's fields in the caller's
 * JsonLine, logs a failed result, and returns the words and exit code from FlashEndOf. UnitRelease
 * closes the port at most once, whether Now is called early or from its destructor.
 */
#include "unit_flash.h"

#include "flash_end_words.h"
#include "version_text.h"

namespace {

const char* VerdictName(UpdateVerdict verdict) {
    switch (verdict) {
    case UpdateVerdict::Updated: return "updated";
    case UpdateVerdict::NotConfirmed: return "not_confirmed";
    case UpdateVerdict::Failed: return "failed";
    case UpdateVerdict::Stopped: return "stopped";
    }
    // A value outside the four verdicts is reported as failed.
    return "failed";
}

// The outcome's facts for --json, as fields (never sentences to parse).
void AddFacts(const FlashOutcome& o, const UnitFlash& run, JsonLine& extra) {
    extra.Add("verdict", VerdictName(o.verdict)).Add("speed", run.speed).Add("result", o.result);
    if (o.result != RESULT_OK) extra.Add("result_name", ResultCodeName(o.result));
    // The upload's figures are added only when the upload ran; otherwise those keys are absent.
    if (o.uploadRan) {
        const UploadAccount& a = o.upload;
        extra.Add("seconds", o.uploadSeconds);
        extra.Add("blocks_taken", BlocksTaken(a)).Add("blocks_total", a.blocksTotal);
        extra.Add("unlisted_block_answers", a.unlistedAnswers).Add("stray_bytes", a.strayBytesDiscarded);
        if (a.finalStatusRead) extra.Add("final_status", static_cast<uint32_t>(a.finalStatus));
        else extra.AddRaw("final_status", "null");
        extra.Add("bytes_after_final_status", a.bytesAfterFinalStatus);
    }
    extra.Add("unit_asked", o.unitAsked).Add("nothing_more_sent", o.nothingMoreSent);
    if (o.adapterGone) extra.Add("adapter_gone", true);
    if (o.unitAnswered) {
        const std::string after = VersionText(o.versionAfter);
        extra.Add("new_version", after).Add("version_changed", o.VersionChanged(run.unit.version));
    }
    // speed_return appears only for a fast run whose adapter is still there. Otherwise
    // back_at_115200 is false if nothing more was sent at a speed other than BASE_SPEED_BPS, and
    // no way is given.
    if (o.back.WasFast() && !o.adapterGone)
        extra.Add("back_at_115200", o.back.BackAtBase()).Add("speed_return", WayBackText(o));
    else if (o.nothingMoreSent && run.speed != BASE_SPEED_BPS) extra.Add("back_at_115200", false);
}

}  // namespace

InterruptPhase InterruptPhaseOf(FlashPhase phase) {
    return phase == FlashPhase::Upload ? InterruptPhase::Uploading : InterruptPhase::Guarded;
}

void UnitRelease::Now() {
    // done_ makes a second call do nothing, so an early Now followed by the destructor closes the
    // port once.
    if (done_) return;
    done_ = true;
    // If the link no longer holds the port, the flash has let it go already.
    if (link_.HoldsPort()) link_.ClosePort();
}

FlashEnd FlashOneUnit(const UnitFlash& run) {
    FlashRequest request;
    request.image = &run.image;
    request.speed = run.speed;
    request.kindBefore = run.unit.kind;
    request.versionBefore = run.unit.version;
    // The stop flag is passed as a pointer, so a stop requested during the flash is still seen.
    request.stopRequested = run.stopRequested;
    const FlashOutcome outcome = RunFlashOperation(run.link, request, run.observer);
    AddFacts(outcome, run, run.extra);
    // Facts are added for every outcome; only a result other than RESULT_OK is logged.
    if (outcome.result != RESULT_OK)
        WriteLog(run.link.logSink, "drusel-update: flash ended with %s (%d).", ResultCodeName(outcome.result),
                 outcome.result);
    return FlashEndOf(outcome, run.unit, run.speed);
}
