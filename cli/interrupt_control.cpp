/*
 * Holds one object for the whole process that decides what an interrupt, hang-up or suspend
 * request does in the current phase: Free, Guarded or Uploading. Take and SetPhase share
 * phaseMutex_, so a suspend deferred during an upload runs inside SetPhase at the moment the
 * upload phase is left, before any other phase can begin. Notices go through a writer set apart
 * under its own mutex, and the port's release is signalled through a condition variable. Reset
 * puts everything back to Free with no presses counted.
 */
#include "interrupt_control.h"

#include <chrono>

InterruptControl& InterruptControl::Instance() {
    // A function-local static, built once on first use.
    static InterruptControl instance;
    return instance;
}

void InterruptControl::SetPhase(InterruptPhase phase) {
    std::lock_guard<std::mutex> lock(phaseMutex_);
    // Only a move from Uploading to another phase counts as leaving an upload.
    const bool leavesUpload = phase_.load() == InterruptPhase::Uploading && phase != InterruptPhase::Uploading;
    phase_.store(phase);
    // Under the lock, so that no other unit's upload starts before the process stops.
    if (leavesUpload && suspendWaiting_.exchange(false)) {
        void (*suspend)() = suspender_.load();
        if (suspend != nullptr) suspend();
    }
}

InterruptAction InterruptControl::Take(InterruptRequest request, void (*actAtOnce)(InterruptAction)) {
    std::lock_guard<std::mutex> lock(phaseMutex_);
    const InterruptAction action = Decide(request);
    // Only the two immediate actions are handed to actAtOnce, and that happens under the lock;
    // deferred actions are only returned.
    if (actAtOnce != nullptr && (action == InterruptAction::ExitNow || action == InterruptAction::SuspendNow))
        actAtOnce(action);
    return action;
}

InterruptAction InterruptControl::Decide(InterruptRequest request) {
    const InterruptPhase phase = phase_.load();
    switch (request) {
    case InterruptRequest::HangUp:
        // A hang-up is ignored in Guarded and Uploading and exits at once only in Free.
        if (phase != InterruptPhase::Free) return InterruptAction::Ignored;
        stopRequested_.store(true);
        return InterruptAction::ExitNow;
    case InterruptRequest::Suspend:
        // Outside an upload a suspend happens now; during one it waits for SetPhase, since the
        // unit gives up an upload that pauses.
        if (phase != InterruptPhase::Uploading) return InterruptAction::SuspendNow;
        suspendWaiting_.store(true);
        return InterruptAction::SuspendDeferred;
    case InterruptRequest::Press:
    case InterruptRequest::Stop:
        break;
    }
    // Press and Stop are counted in every phase; fetch_add returns the old count, so only a count
    // of 0 marks the first press.
    const bool firstPress = presses_.fetch_add(1) == 0;
    switch (phase) {
    case InterruptPhase::Free:
        stopRequested_.store(true);
        return InterruptAction::ExitNow;
    case InterruptPhase::Guarded:
        stopRequested_.store(true);
        return InterruptAction::Deferred;
    case InterruptPhase::Uploading:
        break;
    }
    // During an upload a first Press only warns; a second one, or any Stop, cancels. A press made
    // earlier in Guarded uses up the first, so the next press during an upload cancels at once.
    if (firstPress && request == InterruptRequest::Press) return InterruptAction::Warned;
    stopRequested_.store(true);
    cancel_.store(true);
    return InterruptAction::Cancel;
}

void InterruptControl::SetNoticeWriter(NoticeWriter writer, void* context) {
    std::lock_guard<std::mutex> lock(noticeMutex_);
    noticeWriter_ = writer;
    noticeContext_ = context;
}

bool InterruptControl::HandNotice(const char* text) {
    std::lock_guard<std::mutex> lock(noticeMutex_);
    // Returns false when no writer is set, so the text has gone nowhere.
    if (noticeWriter_ == nullptr) return false;
    noticeWriter_(noticeContext_, text);
    return true;
}

void InterruptControl::MarkPortReleased() {
    {
        std::lock_guard<std::mutex> lock(releaseMutex_);
        // Set under the lock and notified after it is released; once set it stays set until Reset.
        portReleased_ = true;
    }
    releaseSignal_.notify_all();
}

bool InterruptControl::WaitForPortRelease(int milliseconds) {
    std::unique_lock<std::mutex> lock(releaseMutex_);
    // The predicate covers a release that happened before the wait and any spurious wake-up; false
    // means the time ran out first.
    return releaseSignal_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return portReleased_; });
}

const char* InterruptControl::Message(InterruptAction action) {
    switch (action) {
    case InterruptAction::ExitNow:
        return "Interrupted.";
    case InterruptAction::Deferred:
        return "Interrupted: stopping after the current step, once the unit has been asked back to 115200 bit/s.";
    case InterruptAction::Warned:
        return "Stopping now leaves the unit without firmware. The upload goes on; press Ctrl-C again to stop "
               "it anyway.";
    case InterruptAction::Cancel:
        return "Stopping the upload after the current block. The unit will be left without firmware.";
    case InterruptAction::SuspendDeferred:
        return "Suspending once the upload has ended: the unit gives up an upload that pauses.";
    case InterruptAction::Ignored:
    case InterruptAction::SuspendNow:
        // These actions have no message to show.
        return "";
    }
    return "";
}

void InterruptControl::Reset() {
    // The phase lock is taken before the release lock, the same order used nowhere else in reverse
    // here.
    std::lock_guard<std::mutex> phaseLock(phaseMutex_);
    phase_.store(InterruptPhase::Free);
    presses_.store(0);
    stopRequested_.store(false);
    cancel_.store(false);
    suspendWaiting_.store(false);
    std::lock_guard<std::mutex> lock(releaseMutex_);
    portReleased_ = false;
}
