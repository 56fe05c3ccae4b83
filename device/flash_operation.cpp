// The one flash sequence: each step is told to the observer, then the stop request is
// looked at, then the step runs. The outcome is decided from what the link read and what
// the unit answers afterwards; a stop raised after the upload's last byte changes nothing.
#include "flash_operation.h"

#include <chrono>

namespace {

bool StopRequested(const FlashRequest& request) {
    return request.stopRequested != nullptr && request.stopRequested->load();
}

bool NoSuchPort(uint32_t osError) { return osError != 0 && SerialErrorIsNoSuchPort(osError); }

// A reopen on the way back that failed with "no such port": the adapter went away.
void NoteReopenFailure(const DeviceLink& link, FlashOutcome* outcome) {
    if (!NoSuchPort(link.lastOsError)) return;
    outcome->adapterGone = true;
    outcome->osError = link.lastOsError;
}

// Tells the step, then looks at the stop request: true, with the verdict, when it came.
bool StoppedAt(FlashPhase phase, const FlashRequest& request, FlashObserver& observer, FlashOutcome* out) {
    observer.OnPhase(phase);
    if (!StopRequested(request)) return false;
    out->verdict = UpdateVerdict::Stopped;
    return true;
}

void LetGo(DeviceLink& link, FlashOutcome* outcome) {
    link.AbandonPort();
    outcome->nothingMoreSent = true;
}

// The unit is still in command mode at the switched speed: asked back, nothing guessed.
void WayBack(DeviceLink& link, FlashObserver& observer, FlashOutcome* outcome) {
    observer.OnPhase(FlashPhase::WayBack);
    link.lastOsError = 0;
    outcome->back = link.ReturnToBaseSpeed(false);
    NoteReopenFailure(link, outcome);
}

// Check and speed switch; false with the outcome set when the flash ends there.
bool ReachUploadSpeed(DeviceLink& link, const FlashRequest& request, FlashObserver& observer, FlashOutcome* out) {
    if (StoppedAt(FlashPhase::Check, request, observer, out)) return false;
    if (request.speed == BASE_SPEED_BPS) return true;
    out->endedAt = FlashPhase::Switch;
    if (StoppedAt(FlashPhase::Switch, request, observer, out)) return false;
    out->switchAsked = true;
    link.lastOsError = 0;
    out->switched = link.SwitchSpeed(CodeOfSpeed(request.speed));
    if (out->switched.Moved()) return true;
    out->result = out->switched.result;
    out->osError = out->switched.osError;
    out->adapterGone = NoSuchPort(out->switched.osError);
    if (out->switched.state == SpeedSwitchState::ReopenFailed || out->adapterGone) {
        // The port is gone from under the link: nothing can go out any more.
        if (out->switched.state == SpeedSwitchState::ReopenFailed) NoteReopenFailure(link, out);
        LetGo(link, out);
    } else if (out->switched.state != SpeedSwitchState::HostCannot) {
        WayBack(link, observer, out);
    }
    return false;
}

// What the outcome is once the unit was asked (or could not be).
void Decide(const FlashRequest& request, FlashOutcome* out) {
    const UploadAccount& account = out->upload;
    if (account.stoppedOnRequest) {
        out->verdict = UpdateVerdict::Stopped;
        return;
    }
    const bool newVersion = out->VersionChanged(request.versionBefore);
    if (account.bytesAfterFinalStatus > 0) {
        out->verdict = UpdateVerdict::NotConfirmed;
        out->doubt = Doubt::BytesAfterFinalStatus;
        return;
    }
    if (out->result == RESULT_OK) {
        if (!out->unitAnswered) out->doubt = Doubt::SilentAfterSuccess;
        else if (!account.finalStatusListed && !newVersion) out->doubt = Doubt::UnlistedFinalSameVersion;
        out->verdict = out->doubt == Doubt::None ? UpdateVerdict::Updated : UpdateVerdict::NotConfirmed;
        return;
    }
    if (newVersion) {
        out->verdict = UpdateVerdict::NotConfirmed;
        out->doubt = Doubt::NewVersionAfterFailure;
        return;
    }
    out->verdict = UpdateVerdict::Failed;
}

}  // namespace

bool UnitCanBeAskedAfter(const UploadAccount& a) {
    if (a.stoppedOnRequest || IsPortFailure(a.result)) return false;
    if (a.endedAt == UploadStep::FinalStatus) return true;
    if (a.blocksTotal > 0 && a.blocksWritten == a.blocksTotal) return true;
    if (a.endedByStrayByte) return true;
    // A block answered with '?' or 'R': the unit ended the upload itself.
    return a.endedAt == UploadStep::Block && a.blocksAnswered == a.block &&
           (a.result == RESULT_REFUSED || a.result == RESULT_BUFFERING_FAILED);
}

uint32_t BlocksTaken(const UploadAccount& a) {
    uint32_t taken = a.blocksAnswered - a.unlistedAnswers;
    // The answer that ended the upload at its block was a failure, not a take.
    if (a.endedAt == UploadStep::Block && a.blocksAnswered == a.block && a.result != RESULT_OK && taken > 0) --taken;
    return taken;
}

FlashOutcome RunFlashOperation(DeviceLink& link, const FlashRequest& request, FlashObserver& observer) {
    FlashOutcome out;
    out.imageBytes = static_cast<uint32_t>(request.image->bytes.size());
    if (!ReachUploadSpeed(link, request, observer, &out)) {
        observer.OnPhase(FlashPhase::Verdict);
        return out;
    }

    out.endedAt = FlashPhase::Upload;
    if (StoppedAt(FlashPhase::Upload, request, observer, &out)) {
        if (request.speed != BASE_SPEED_BPS) WayBack(link, observer, &out);
        observer.OnPhase(FlashPhase::Verdict);
        return out;
    }
    UploadStart start;
    start.imageBytes = out.imageBytes;
    start.blockWrites = request.image->BlockWrites();
    start.speed = request.speed;
    const ProgressTarget progress = observer.OnUploadStart(start);
    const auto began = std::chrono::steady_clock::now();
    out.result = link.UploadImage(*request.image, &progress);
    out.uploadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    out.uploadRan = true;
    out.upload = link.LastUpload();
    out.osError = out.upload.osError;
    out.adapterGone = NoSuchPort(out.osError);

    if (out.upload.endedAt == UploadStep::None) {
        // Refused before a byte went out: the port is as it was, for the caller to close.
    } else if (out.adapterGone || !UnitCanBeAskedAfter(out.upload)) {
        LetGo(link, &out);
    } else {
        // Asked wherever it is: at the upload's speed or restarted at 115200.
        observer.OnPhase(FlashPhase::Reidentify);
        out.endedAt = FlashPhase::Reidentify;
        link.lastOsError = 0;
        const AfterUpload after = link.ReidentifyAfterUpload(request.kindBefore, request.versionBefore);
        NoteReopenFailure(link, &out);
        out.unitAsked = true;
        out.back = after.back;
        out.unitAnswered = after.answered;
        out.kindAfter = after.kind;
        out.versionAfter = after.version;
        if (out.adapterGone) LetGo(link, &out);
    }
    observer.OnPhase(FlashPhase::Verdict);
    Decide(request, &out);
    return out;
}
