// The updater window's Windows pieces against real controls (run under wine64 by the
// win64 preset): the edit-control log, CenterWindow, the progress-bar adapter and the
// worker procedure's completion message.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "collecting_log.h"
#include "device_link.h"
#include "edit_control_log.h"
#include "firmware_update_proc.h"
#include "log.h"
#include "window_utilities.h"

namespace {

// Asks the control for its length first and allocates one extra character because WM_GETTEXT
// always writes a terminating NUL, then trims to the length so the string holds no trailing NUL;
// an empty control gives length 0 and a one-character buffer.
std::string TextOf(HWND window) {
    const LRESULT length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// Tests that need more controls create them as children of parent, so the single DestroyWindow in
// TearDown also removes them.
class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        // Only the progress-bar class is registered, before any test creates a PROGRESS_CLASSA
        // window.
        INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        // WS_POPUP without WS_VISIBLE, so the parent and its children are never shown.
        parent = CreateWindowExA(0, "STATIC", "test parent", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(parent, nullptr);
        // A log control scrolls; without ES_AUTOVSCROLL an edit refuses text that does not fit.
        edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0, 300, 200, parent, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(edit, nullptr);
    }
    void TearDown() override {
        if (parent != nullptr) DestroyWindow(parent);
    }

    HWND parent = nullptr;
    HWND edit = nullptr;
};

// The expected text has the separator only between the two lines, so a log that ended every line
// with CRLF would fail here.
TEST_F(WindowTest, LogLinesAreSeparatedByCrLfWithNothingAfterTheLast) {
    LogSink sink;
    AttachEditControl(&sink, edit);
    WriteLog(&sink, "Quorvantis: %s", "first");
    WriteLog(&sink, "FirmwareUpdateProc completed with result: %i", -14);
    EXPECT_EQ(TextOf(edit), "Quorvantis: first\r\nFirmwareUpdateProc completed with result: -14");
}

// Neither a null sink nor a sink with no control attached may write anything; the preset "kept"
// text proves the control was left untouched.
TEST_F(WindowTest, LogWithoutSinkOrWindowLeavesTheControlAlone) {
    SetWindowTextA(edit, "kept");
    WriteLog(nullptr, "x");
    LogSink empty;
    WriteLog(&empty, "x");
    EXPECT_EQ(TextOf(edit), "kept");
}

// The 5000-character line must arrive as exactly 4095 'q's: cut at that length, not refused and
// not padded with other characters.
TEST_F(WindowTest, LongLogLineReachesTheControlCutTo4095Characters) {
    // The control's default limit is smaller; lift it so the cut seen is the log's own.
    SendMessageA(edit, EM_SETLIMITTEXT, 0, 0);
    LogSink sink;
    AttachEditControl(&sink, edit);
    const std::string longLine(5000, 'q');
    WriteLog(&sink, "%s", longLine.c_str());
    const std::string text = TextOf(edit);
    EXPECT_EQ(text.size(), 4095u);
    EXPECT_EQ(text.find_first_not_of('q'), std::string::npos);
}

TEST_F(WindowTest, AppendEditTextPutsLineBreaksOnlyAfterExistingText) {
    struct Case {
        const char* before;
        const char* text;
        int lineBreaks;
        bool clearFirst;
        const char* after;
    };
    // Rows show that an empty control gets no breaks whatever the count, that clearFirst empties
    // the control first so "new" also gets none, that breaks go between old and new text, and that
    // zero or negative counts add none.
    const Case cases[] = {
        {"", "alone", 3, false, "alone"},
        {"old", "new", 2, true, "new"},
        {"a", "b", 2, false, "a\r\n\r\nb"},
        {"a", "b", 0, false, "ab"},
        {"a", "b", -4, false, "ab"},  // a negative count counts as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.text);
        SetWindowTextA(edit, c.before);
        AppendEditText(edit, c.text, c.lineBreaks, c.clearFirst);
        EXPECT_EQ(TextOf(edit), c.after);
    }
}

// Expected offsets are half the reference size minus half the window size, each halved on its own:
// 1024/2 − 401/2 = 512 − 200 = 312 and 768/2 − 261/2 = 384 − 130 = 254; with the odd sizes, (1024
// − 401)/2 would give 311 instead.
TEST_F(WindowTest, CenterWindowCentresOnTheReferenceAndKeepsTheSize) {
    HWND reference = CreateWindowExA(0, "STATIC", "reference", WS_POPUP, -200, 100, 1024, 768, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
    HWND window = CreateWindowExA(0, "STATIC", "window", WS_POPUP, 5, 5, 401, 261, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(window, nullptr);
    CenterWindow(window, reference);
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, -200 + 312);
    EXPECT_EQ(rect.top, 100 + 254);
    EXPECT_EQ(rect.right - rect.left, 401);
    EXPECT_EQ(rect.bottom - rect.top, 261);

    CenterWindow(window, nullptr);  // the desktop
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, desktop.left + (desktop.right - desktop.left) / 2 - 401 / 2);
    EXPECT_EQ(rect.top, desktop.top + (desktop.bottom - desktop.top) / 2 - 261 / 2);
    // Both windows are top-level rather than children of parent, so the fixture's teardown does
    // not destroy them.
    DestroyWindow(window);
    DestroyWindow(reference);
}

// The worker's side: the notifications of a two-block upload.
DWORD WINAPI NotifyTwoBlocks(LPVOID parameter) {
    // The parameter points at the test's ProgressTarget, which stays alive because the test waits
    // for this thread before leaving.
    const ProgressTarget* target = static_cast<const ProgressTarget*>(parameter);
    // Range 0..257, step 1, position 0, then two steps: the bar must end at position 2.
    NotifyProgress(target, ProgressEvent::SetRange, 257);  // the most an image can need
    NotifyProgress(target, ProgressEvent::SetStep, 1);
    NotifyProgress(target, ProgressEvent::SetPos, 0);
    NotifyProgress(target, ProgressEvent::StepIt, 0);
    NotifyProgress(target, ProgressEvent::StepIt, 0);
    return 0;
}

// The worker sends every notification while this thread pumps no messages; a notification that
// waited for the window's thread would block the worker and fail the 20 s wait, and the bar is
// read only after ApplyQueuedProgress runs here.
TEST_F(WindowTest, ProgressNotificationsNeverWaitForTheWindowAndAreAppliedInOrder) {
    HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | PBS_SMOOTH, 0, 0, 200, 10, parent, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(bar, nullptr);
    const ProgressTarget target = ProgressBarTarget(bar);
    // From another thread, as the worker's, while this (the window's) thread takes no
    // message, as when a picker is opening: the notifications must not hold the upload.
    HANDLE worker = CreateThread(nullptr, 0, NotifyTwoBlocks, const_cast<ProgressTarget*>(&target), 0, nullptr);
    ASSERT_NE(worker, nullptr);
    ASSERT_EQ(WaitForSingleObject(worker, 20000), WAIT_OBJECT_0) << "a notification waited for the window's thread";
    CloseHandle(worker);
    ApplyQueuedProgress(bar);
    PBRANGE range{};
    SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 257);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 2);
    // A notification made on the window's own thread is read back only after another
    // ApplyQueuedProgress.
    NotifyProgress(&target, ProgressEvent::SetPos, 0);
    ApplyQueuedProgress(bar);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0);

    // A null bar yields a target with no notify function.
    const ProgressTarget none = ProgressBarTarget(nullptr);
    EXPECT_EQ(none.notify, nullptr);
}

// Receives the worker's completion message on this (the window's) thread.
struct Completion {
    bool received = false;
    WPARAM wParam = 99;
    LPARAM lParam = 0;
};
// Global because the window procedure has no other way to reach the test; it is reset before the
// worker starts.
Completion completion;
constexpr UINT TEST_DONE = WM_APP;

LRESULT CALLBACK CompletionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TEST_DONE) {
        // Replaces the whole record at once; received turning true ends the test's pump loop.
        completion = Completion{true, wParam, lParam};
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}


// A message-only window (HWND_MESSAGE) of its own class routes the worker's completion message
// into CompletionProc on this thread.
TEST(FirmwareUpdateProcTest, LogsAndSendsTheResultThenReturns1) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = CompletionProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "UpdateCompletionTest";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "UpdateCompletionTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);

    // A link that identified no flashable unit: the upload refuses before any file or port.
    DeviceLink link;
    CollectingLog logged;
    link.logSink = &logged.sink;
    // Static so the request the worker reads outlives this function even when a failed ASSERT
    // returns while the worker is still running.
    static UpdateRequest request{};
    request.link = &link;
    request.dialogWindow = window;
    request.completionMessage = TEST_DONE;
    request.progressBar = nullptr;
    lstrcpyA(request.imagePath, "C:\\no\\such.enc");

    completion = Completion{};
    HANDLE worker = CreateThread(nullptr, 0, FirmwareUpdateProc, &request, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    // Pump until the worker's SendMessageA has been handled; bounded to catch a hang.
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (!completion.received && GetTickCount64() < deadline) {
        // With no handles this only waits up to 100 ms for posted input or a message sent from
        // another thread; PeekMessageA then delivers the worker's pending SendMessageA, which
        // otherwise stays blocked.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT | QS_SENDMESSAGE);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    ASSERT_TRUE(completion.received) << "no completion message within 20 s";
    // The completion message comes before the thread returns, so the test waits for the exit
    // before reading the exit code.
    ASSERT_EQ(WaitForSingleObject(worker, 20000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(worker, &exitCode);
    CloseHandle(worker);

    // The worker returns 1 even though the update was refused.
    EXPECT_EQ(exitCode, 1u);
    EXPECT_EQ(completion.wParam, 0u);
    EXPECT_EQ(static_cast<ResultCode>(completion.lParam), RESULT_REFUSED);
    EXPECT_TRUE(logged.Contains("FirmwareUpdateProc completed with result: -3"));
    DestroyWindow(window);
}

}  // namespace
