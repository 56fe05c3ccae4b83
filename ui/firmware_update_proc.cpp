#include "firmware_update_proc.h"

#include <commctrl.h>

namespace {

// Posted, not sent: a sent message would hold the transfer until the interface thread
// took it, and while that thread is busy (a file picker opening can take seconds) the unit
// gives up an upload whose next block is late. They carry numbers only; the dialog applies
// those still queued before it shows the result (ApplyQueuedProgress).
void PostToProgressBar(void* context, ProgressEvent event, int32_t value) {
    HWND bar = static_cast<HWND>(context);
    switch (event) {
        case ProgressEvent::SetRange:
            // Minimum 0 in the low word, the maximum (blocks + 1, at most 257) in the high word.
            PostMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<WORD>(value)));
            break;
        case ProgressEvent::SetStep:
            PostMessageA(bar, PBM_SETSTEP, static_cast<WPARAM>(value), 0);
            break;
        case ProgressEvent::SetPos:
            PostMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(value), 0);
            break;
        case ProgressEvent::StepIt:
            PostMessageA(bar, PBM_STEPIT, 0, 0);
            break;
    }
}

}  // namespace

ProgressTarget ProgressBarTarget(HWND progressBar) {
    ProgressTarget target;
    if (progressBar != nullptr) {
        target.notify = PostToProgressBar;
        target.context = progressBar;
    }
    return target;
}

void ApplyQueuedProgress(HWND progressBar) {
    if (progressBar == nullptr) return;
    MSG message;
    while (PeekMessageA(&message, progressBar, PBM_SETRANGE, PBM_STEPIT, PM_REMOVE)) DispatchMessageA(&message);
}

DWORD WINAPI FirmwareUpdateProc(LPVOID parameter) {
    const UpdateRequest* request = static_cast<const UpdateRequest*>(parameter);
    const ProgressTarget progress = ProgressBarTarget(request->progressBar);
    const ResultCode result =
        request->link->UploadFirmware(request->imagePath, request->progressBar != nullptr ? &progress : nullptr);
    WriteLog(request->link->logSink, "FirmwareUpdateProc completed with result: %i", result);
    // Returns only after the dialog has shown the result; the link is no longer used here.
    SendMessageA(request->dialogWindow, request->completionMessage, 0, static_cast<LPARAM>(result));
    return 1;
}
