// What each Ctrl-C press, stop request and Ctrl-Z does in each phase of a run, and the
// threads of units that run at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "interrupt_control.h"
#include "unit_threads.h"

namespace {

// One case: the phase set before pressing, the action each successive OnInterrupt must return, and
// the two flags expected afterwards.
struct PressCase {
    const char* name;
    InterruptPhase phase;
    std::vector<InterruptAction> actions;  // one per press
    bool stopRequested;
    bool cancelled;
};

// In Uploading the first press only warns and sets neither flag; the second and any later press
// cancel. In Guarded a press is deferred yet still requests a stop, and in Free it exits at once
// without cancelling.
TEST(CliInterruptControl, EachPressInEachPhase) {
    const PressCase cases[] = {
        {"free: at once", InterruptPhase::Free, {InterruptAction::ExitNow}, true, false},
        {"fast speed: after the step", InterruptPhase::Guarded,
         {InterruptAction::Deferred, InterruptAction::Deferred}, true, false},
        {"upload, once: only a warning", InterruptPhase::Uploading, {InterruptAction::Warned}, false, false},
        {"upload, twice: cancel", InterruptPhase::Uploading, {InterruptAction::Warned, InterruptAction::Cancel},
         true, true},
        {"upload, three times: still cancel", InterruptPhase::Uploading,
         {InterruptAction::Warned, InterruptAction::Cancel, InterruptAction::Cancel}, true, true},
    };
    for (const PressCase& c : cases) {
        InterruptControl control;
        control.SetPhase(c.phase);
        for (InterruptAction expected : c.actions) EXPECT_EQ(control.OnInterrupt(), expected) << c.name;
        EXPECT_EQ(control.StopRequested(), c.stopRequested) << c.name;
        EXPECT_EQ(control.Cancelled(), c.cancelled) << c.name;
        // The atomic behind CancelFlag must hold the same value that Cancelled() reports.
        EXPECT_EQ(control.CancelFlag()->load(), c.cancelled) << c.name;
    }
}

// SIGTERM or Ctrl-Break is the second Ctrl-C at once; a hang-up stops nothing at stake.
TEST(CliInterruptControl, StopRequestsAndHangUpsInEachPhase) {
    struct Case {
        const char* name;
        InterruptPhase phase;
        bool hangUp;
        InterruptAction action;
        bool stopRequested;
        bool cancelled;
    };
    // A stop request in Uploading cancels at once, without the warning a first press gives. A
    // hang-up counts as an exit only in Free; in Guarded and Uploading it is Ignored and sets no
    // stop.
    const Case cases[] = {
        {"stop, free", InterruptPhase::Free, false, InterruptAction::ExitNow, true, false},
        {"stop, fast speed", InterruptPhase::Guarded, false, InterruptAction::Deferred, true, false},
        {"stop, upload", InterruptPhase::Uploading, false, InterruptAction::Cancel, true, true},
        {"hang-up, free", InterruptPhase::Free, true, InterruptAction::ExitNow, true, false},
        {"hang-up, fast speed", InterruptPhase::Guarded, true, InterruptAction::Ignored, false, false},
        {"hang-up, upload", InterruptPhase::Uploading, true, InterruptAction::Ignored, false, false},
    };
    for (const Case& c : cases) {
        InterruptControl control;
        control.SetPhase(c.phase);
        // Each case makes exactly one call on a fresh control: OnHangUp or OnStopRequest.
        EXPECT_EQ(c.hangUp ? control.OnHangUp() : control.OnStopRequest(), c.action) << c.name;
        EXPECT_EQ(control.StopRequested(), c.stopRequested) << c.name;
        EXPECT_EQ(control.Cancelled(), c.cancelled) << c.name;
    }
}

// The presses belong to the run: a phase change (the end of one unit's upload, another
// unit starting or finishing in flash --all) never starts the count again.
TEST(CliInterruptControl, ThePressCountBelongsToTheRun) {
    struct Step {
        InterruptPhase phase;
        InterruptRequest request;
        InterruptAction action;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool cancelled;
    };
    const auto Press = InterruptRequest::Press;
    const auto Free = InterruptPhase::Free;
    const auto Guarded = InterruptPhase::Guarded;
    const auto Uploading = InterruptPhase::Uploading;
    // In the first case the press in Guarded counts as the second press of the run, so the next
    // press in Uploading cancels with no new warning. In the third a press in Free exits, and
    // nothing is cancelled.
    const Case cases[] = {
        {"a warning, an upload ends, another begins: the next press cancels",
         {{Uploading, Press, InterruptAction::Warned}, {Guarded, Press, InterruptAction::Deferred},
          {Uploading, Press, InterruptAction::Cancel}},
         true},
        {"warned, then SIGTERM or SIGQUIT: cancel",
         {{Uploading, Press, InterruptAction::Warned}, {Uploading, InterruptRequest::Stop, InterruptAction::Cancel}},
         true},
        {"every unit idle between two uploads: a press exits",
         {{Uploading, Press, InterruptAction::Warned}, {Free, Press, InterruptAction::ExitNow}}, false},
        {"a press before the upload: the first one during it cancels",
         {{Guarded, Press, InterruptAction::Deferred}, {Uploading, Press, InterruptAction::Cancel}}, true},
    };
    for (const Case& c : cases) {
        InterruptControl control;
        for (const Step& step : c.steps) {
            control.SetPhase(step.phase);
            EXPECT_EQ(control.Take(step.request), step.action) << c.name;
        }
        EXPECT_EQ(control.Cancelled(), c.cancelled) << c.name;
    }
}

// File-scope records written by the callbacks handed to Take and SetSuspender; each case resets
// the counts before it runs.
int actedAtOnce = 0;
InterruptAction lastActedAtOnce = InterruptAction::Ignored;
void RecordActAtOnce(InterruptAction action) {
    ++actedAtOnce;
    lastActedAtOnce = action;
}
int suspended = 0;
void RecordSuspend() { ++suspended; }

// What acts at once runs inside the decision (an exit, a stop of the process), and a
// Ctrl-Z during an upload waits for the upload's end, then stops the process once.
TEST(CliInterruptControl, WhatActsAtOnceAndWhatWaitsForTheUploadsEnd) {
    // One request in one phase: the action expected, whether the act-at-once callback runs inside
    // Take, the phase moved to afterwards, and how often the suspender runs after that move.
    struct Case {
        const char* name;
        InterruptPhase phase;
        InterruptRequest request;
        InterruptAction action;
        bool actsAtOnce;
        InterruptPhase next;    // the phase the run moves to afterwards
        int suspendedAfter;     // times the deferred suspender ran after the move
    };
    // A Ctrl-Z in Free or Guarded stops through the act-at-once callback, so the suspender stays
    // at 0. In Uploading it is only recorded: moving to Uploading again runs nothing, and moving
    // to Guarded runs the suspender exactly once.
    const Case cases[] = {
        {"Ctrl-C, free: exits inside the decision", InterruptPhase::Free, InterruptRequest::Press,
         InterruptAction::ExitNow, true, InterruptPhase::Free, 0},
        {"stop, upload: recorded, nothing at once", InterruptPhase::Uploading, InterruptRequest::Stop,
         InterruptAction::Cancel, false, InterruptPhase::Guarded, 0},
        {"Ctrl-Z, free: stops at once", InterruptPhase::Free, InterruptRequest::Suspend,
         InterruptAction::SuspendNow, true, InterruptPhase::Guarded, 0},
        {"Ctrl-Z, fast speed: stops at once", InterruptPhase::Guarded, InterruptRequest::Suspend,
         InterruptAction::SuspendNow, true, InterruptPhase::Uploading, 0},
        {"Ctrl-Z, upload: waits while the upload goes on", InterruptPhase::Uploading, InterruptRequest::Suspend,
         InterruptAction::SuspendDeferred, false, InterruptPhase::Uploading, 0},
        {"Ctrl-Z, upload: stops once it has ended", InterruptPhase::Uploading, InterruptRequest::Suspend,
         InterruptAction::SuspendDeferred, false, InterruptPhase::Guarded, 1},
    };
    for (const Case& c : cases) {
        InterruptControl control;
        control.SetSuspender(RecordSuspend);
        actedAtOnce = 0;
        suspended = 0;
        control.SetPhase(c.phase);
        EXPECT_EQ(control.Take(c.request, RecordActAtOnce), c.action) << c.name;
        EXPECT_EQ(actedAtOnce, c.actsAtOnce ? 1 : 0) << c.name;
        if (c.actsAtOnce) {
            EXPECT_EQ(lastActedAtOnce, c.action) << c.name;
        }
        control.SetPhase(c.next);
        control.SetPhase(c.next);  // a repeated phase never suspends twice
        EXPECT_EQ(suspended, c.suspendedAfter) << c.name;
        // Only a stop request may leave the control cancelled; in these cases a press or a suspend
        // never does.
        EXPECT_FALSE(control.Cancelled() && c.request != InterruptRequest::Stop) << c.name;
    }
}

// Message is called on the class with no instance, and the exact words are checked.
TEST(CliInterruptControl, TheWarningSaysWhatStoppingCosts) {
    EXPECT_STREQ(InterruptControl::Message(InterruptAction::Warned),
                 "Stopping now leaves the unit without firmware. The upload goes on; press Ctrl-C again to stop "
                 "it anyway.");
    EXPECT_STREQ(InterruptControl::Message(InterruptAction::SuspendDeferred),
                 "Suspending once the upload has ended: the unit gives up an upload that pauses.");
}

}  // namespace

namespace {

// A starter that refuses the calls whose numbers are in `refusedCalls`, as the system
// does when it is out of threads.
std::vector<int> refusedCalls;
// Counts the starter's calls from 0 within a case. A call whose number is listed throws the same
// error std::thread raises when the system cannot create a thread.
int starterCalls = 0;
std::thread RefusingStarter(UnitThreads::Body body) {
    const int call = starterCalls++;
    if (std::find(refusedCalls.begin(), refusedCalls.end(), call) != refusedCalls.end())
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    // Any other call starts a real thread that runs the unit's body.
    return std::thread(std::move(body));
}

// A unit whose thread cannot be created still has its work done, on the calling thread,
// and never ends the process while the others run.
TEST(CliUnitThreads, AThreadTheSystemRefusesRunsItsUnitHere) {
    struct Case {
        const char* name;
        std::vector<int> refused;
        size_t units;
    };
    // With {1} refused out of 4, the second start throws, so unit 1 runs on the calling thread,
    // the other three on their own threads, and RunRestAndJoin returns 1.
    const Case cases[] = {
        {"every thread starts", {}, 4},
        {"the second is refused", {1}, 4},
        {"all are refused", {0, 1, 2, 3}, 4},
        {"one unit, refused", {0}, 1},
    };
    for (const Case& c : cases) {
        refusedCalls = c.refused;
        starterCalls = 0;
        // The counters are atomic because the units run on other threads. Each unit writes only
        // its own slot of where, and the slots are read only after the join.
        std::vector<std::atomic<int>> ran(c.units);
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<std::thread::id> where(c.units);
        UnitThreads threads(RefusingStarter);
        for (size_t k = 0; k < c.units; ++k)
            threads.Add([&, k] {
                ++ran[k];
                where[k] = std::this_thread::get_id();
            });
        // The return value is the number of units run on the caller, equal to the number of
        // refusals. It comes back only after every thread has joined, so ran and where are
        // complete when read.
        EXPECT_EQ(threads.RunRestAndJoin(), c.refused.size()) << c.name;
        for (size_t k = 0; k < c.units; ++k) {
            EXPECT_EQ(ran[k].load(), 1) << c.name << " unit " << k;
            // Unit k is expected on the caller exactly when call k was refused, which holds only
            // if the starter is called once per unit in the order of Add.
            const bool refused = std::find(c.refused.begin(), c.refused.end(), static_cast<int>(k)) != c.refused.end();
            EXPECT_EQ(where[k] == caller, refused) << c.name << " unit " << k;
        }
    }
}

}  // namespace
