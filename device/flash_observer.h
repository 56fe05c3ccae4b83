// What a flash operation tells while it runs: the step it is at, the upload's figures as
// it starts, and the upload's progress. The terminal's bar and lines and one row of
// flash --all's table are observers; the outcome itself is returned, never told in words.
#pragma once
#include <cstdint>

#include "progress.h"

// The steps of one flash, in order. A step is told before the stop request is looked at,
// so a stop counted under the new step is never lost.
enum class FlashPhase {
    Check,       // the request is looked over; nothing sent
    Switch,      // the unit is asked to the upload's speed
    Upload,      // the header and the blocks
    WayBack,     // back to 115200 without an upload behind
    Reidentify,  // after an upload: where is the unit, what does it run now
    Verdict,     // the outcome is being decided; nothing more is sent
};

// The upload as it starts.
struct UploadStart {
    uint32_t imageBytes = 0;
    uint32_t blockWrites = 0;
    int32_t speed = 0;  // bit/s
};

class FlashObserver {
public:
    virtual ~FlashObserver() = default;
    virtual void OnPhase(FlashPhase phase) = 0;
    // The upload is about to go; the target returned gets its progress until it ends.
    virtual ProgressTarget OnUploadStart(const UploadStart& start) = 0;
};
