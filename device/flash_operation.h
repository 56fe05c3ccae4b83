// One flash of one unit over a DeviceLink: check, speed switch, upload, the way back and
// the re-identification, then the verdict. Both flash forms of the command-line tool run
// it; they differ only in their observer and in the words they make of the outcome.
//
// The verdict is established, not assumed: after every upload the unit could not take as
// image data, the unit is asked what it runs now. After a stop or a silence part-way
// through the blocks, or with the adapter gone, nothing more is sent and the outcome says so.
#pragma once
#include <atomic>
#include <cstdint>

#include "device_link.h"
#include "flash_observer.h"

enum class UpdateVerdict {
    Updated,       // final 'O' (or 'C'), nothing after it, and the unit answers
    NotConfirmed,  // the evidence disagrees: see Doubt
    Failed,        // a failure, with the unit's state as it answers now
    Stopped,       // a stop request cut the flash short
};

// Why an update could not be confirmed.
enum class Doubt {
    None,
    BytesAfterFinalStatus,  // the status read may not have been the unit's
    UnlistedFinalSameVersion,  // an undocumented final byte, and the old version answers
    SilentAfterSuccess,     // a good final status, then no answer anywhere
    NewVersionAfterFailure, // the upload failed, yet the unit reports a new version
};

struct FlashRequest {
    const ImageSource* image = nullptr;  // read and checked by the image source; sent as it is
    int32_t speed = BASE_SPEED_BPS;  // bit/s of the upload
    DeviceKind kindBefore = 0;
    VersionTriple versionBefore{};
    // Looked at before each step (after the step was told); may be null.
    const std::atomic<bool>* stopRequested = nullptr;
};

struct FlashOutcome {
    UpdateVerdict verdict = UpdateVerdict::Failed;
    Doubt doubt = Doubt::None;
    FlashPhase endedAt = FlashPhase::Check;  // the step that decided the outcome
    // The upload's result, or the speed switch's when no upload began.
    ResultCode result = RESULT_OK;

    bool switchAsked = false;
    SpeedSwitchOutcome switched{};

    uint32_t imageBytes = 0;
    bool uploadRan = false;
    UploadAccount upload{};
    double uploadSeconds = 0;

    // Asked after the upload (or after a failed switch) what it runs now.
    bool unitAsked = false;
    bool unitAnswered = false;
    DeviceKind kindAfter = 0;  // 0 when it answered with a letter not known, or not at all
    VersionTriple versionAfter{};
    SpeedReturn back{};        // how unit and port came back to 115200

    // The port was let go without a byte more: the unit may still take bytes as image data.
    bool nothingMoreSent = false;
    // A port step failed with "no such port" or its kin: the adapter is gone.
    bool adapterGone = false;
    uint32_t osError = 0;  // the system's error of the failing port step, 0 if none

    bool VersionChanged(const VersionTriple& before) const {
        return unitAnswered && (versionAfter.major != before.major || versionAfter.minor != before.minor ||
                                versionAfter.letter != before.letter);
    }
};

// Runs the flash on the link's open port. When it returns, the port is either let go
// (nothingMoreSent) or open at 115200 for the caller to close.
FlashOutcome RunFlashOperation(DeviceLink& link, const FlashRequest& request, FlashObserver& observer);

// After an upload's end: true when the unit cannot be waiting for image bytes, so that a
// question sent now is not taken as image data (every block written, whatever came back,
// or the unit ended the upload itself with one of its listed answers).
bool UnitCanBeAskedAfter(const UploadAccount& account);

// Blocks the unit took with 'O' (an unlisted answer goes on but is not a take).
uint32_t BlocksTaken(const UploadAccount& account);
