// What Ctrl-C means at each moment of a run.
//
// While nothing is at stake the tool stops at once. While the unit talks at a fast speed
// the stop waits for the current step, so the unit can be asked back to 115200 first.
// While an image is going out, stopping leaves the unit without firmware: the first
// Ctrl-C of the run only warns, the next raises the cancel flag that the upload checks
// between blocks. The presses are counted per run: no phase change, and no other unit of
// flash --all, starts the count again. SIGTERM, SIGQUIT and Ctrl-Break count as that
// second press; a hang-up or a closed output does not stop an update at all; Ctrl-Z waits
// until the upload has ended, since the unit drops an upload that pauses.
//
// The signal's thread only decides and records; the thread that holds the port reads the
// flags and acts. The one exception, ending the process while nothing is at stake, runs
// under the same lock as every phase change, so a speed switch cannot slip in between the
// decision and the exit. The platform files (interrupt_posix.cpp, interrupt_windows.cpp)
// deliver the requests; the decisions are here, in one place, and tested without signals.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

enum class InterruptPhase {
    Free,       // stop at once
    Guarded,    // the unit may be at a fast speed: stop after the current step
    Uploading,  // an image is going out: warn first, cancel on the second press
};

enum class InterruptRequest {
    Press,    // Ctrl-C
    Stop,     // SIGTERM, SIGQUIT, Ctrl-Break: the second press at once
    HangUp,   // SIGHUP, the console closing: not a request to stop the unit's update
    Suspend,  // Ctrl-Z
};

enum class InterruptAction {
    ExitNow,          // end the process at once (exit 7)
    Deferred,         // the run stops after its current step
    Warned,           // the first press during an upload: explained, nothing stopped
    Cancel,           // the cancel flag is raised; the upload ends after its current block
    Ignored,          // nothing changes: the run goes on to its end
    SuspendNow,       // the process stops now, as Ctrl-Z does elsewhere
    SuspendDeferred,  // the process stops once the upload has ended
};

class InterruptControl {
public:
    // The one instance the platform handler reports to.
    static InterruptControl& Instance();

    // Never starts the press count again. Leaving the upload phase with a Ctrl-Z
    // waiting runs the suspender (on the calling thread, outside the lock).
    void SetPhase(InterruptPhase phase);
    InterruptPhase Phase() const { return phase_.load(); }

    // Decides what a request means now and records it. When the answer is ExitNow or
    // SuspendNow, `actAtOnce` (when given) runs before any phase change can happen: an
    // exit that does not return, or a stop of the process that returns once resumed.
    InterruptAction Take(InterruptRequest request, void (*actAtOnce)(InterruptAction) = nullptr);
    InterruptAction OnInterrupt() { return Take(InterruptRequest::Press); }
    InterruptAction OnStopRequest() { return Take(InterruptRequest::Stop); }
    InterruptAction OnHangUp() { return Take(InterruptRequest::HangUp); }
    InterruptAction OnSuspend() { return Take(InterruptRequest::Suspend); }

    // What stops the process for a deferred Ctrl-Z (the platform sets it).
    void SetSuspender(void (*suspend)()) { suspender_.store(suspend); }

    // The run let its port go: a handler that waits for that (the console's close event,
    // which allows only a few seconds) wakes up.
    void MarkPortReleased();
    // Waits at most `milliseconds` for MarkPortReleased; true when it came.
    bool WaitForPortRelease(int milliseconds);

    // True once the user asked to stop (any press outside Free but the upload's warning).
    bool StopRequested() const { return stopRequested_.load(); }
    // The flag the flash operation looks at before each step.
    const std::atomic<bool>* StopFlag() const { return &stopRequested_; }
    // The flag the device link's upload checks between blocks.
    const std::atomic<bool>* CancelFlag() const { return &cancel_; }
    bool Cancelled() const { return cancel_.load(); }

    // What to print for an action (one line, no line break; empty for none).
    static const char* Message(InterruptAction action);

    // While something else owns the terminal (the live table of flash --all), an
    // action's message goes to it, which writes it where no redraw covers it. Set it
    // only while that owner lives; clearing it waits for a message being handed over.
    using NoticeWriter = void (*)(void* context, const char* text);
    void SetNoticeWriter(NoticeWriter writer, void* context);
    // Hands a message to the writer; false when none is set (the platform writes it).
    bool HandNotice(const char* text);

    // Back to the state of a new run (tests).
    void Reset();

private:
    InterruptAction Decide(InterruptRequest request);

    std::mutex phaseMutex_;  // a decision and a phase change never overlap
    std::atomic<InterruptPhase> phase_{InterruptPhase::Free};
    std::atomic<int> presses_{0};  // Ctrl-C presses of the run
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> suspendWaiting_{false};
    std::atomic<void (*)()> suspender_{nullptr};
    std::mutex noticeMutex_;
    NoticeWriter noticeWriter_ = nullptr;
    void* noticeContext_ = nullptr;
    std::mutex releaseMutex_;
    std::condition_variable releaseSignal_;
    bool portReleased_ = false;
};

// Installs the platform's Ctrl-C handling, which reports each request to
// InterruptControl::Instance() and acts on its answer. Call once, early in main, before
// any other thread starts.
void InstallInterruptHandling();
