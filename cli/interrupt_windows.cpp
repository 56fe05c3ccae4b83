// Ctrl-C and its kin on Windows: the console runs the handler on a thread of its own,
// where the decision is taken as ordinary code. Ctrl-Break stops an upload between blocks
// as a second Ctrl-C does. Closing the console (or a logoff or shutdown) is not a request
// to stop the update, but Windows ends the process a few seconds after the handler
// returns: the handler waits for the run to finish, and when it will not in time, stops
// it between blocks and waits for the port to be let go.
#include <windows.h>

#include <cstdio>
#include <string>

#include "exit_codes.h"
#include "interrupt_control.h"
#include "screen_text.h"
#include "terminal.h"

namespace {

// Of the five seconds or so Windows allows after a close event.
constexpr int kCloseFinishMs = 3000;
constexpr int kCloseStopMs = 1500;

void ExitInterrupted() { ExitProcess(static_cast<UINT>(ToInt(ExitCode::Interrupted))); }

// Runs under the interrupt lock, so no phase change (a speed switch) comes between the
// decision and the exit. Nothing is at stake: the system releases the port with the process.
void ExitAtOnce(InterruptAction action) {
    if (action != InterruptAction::ExitNow) return;
    std::fprintf(stderr, "\n%s\n", InterruptControl::Message(action));
    std::fflush(stderr);
    ExitInterrupted();
}

BOOL OnConsoleClosing() {
    InterruptControl& control = InterruptControl::Instance();
    if (control.Take(InterruptRequest::HangUp, ExitAtOnce) == InterruptAction::ExitNow) return TRUE;
    if (control.WaitForPortRelease(kCloseFinishMs)) return TRUE;
    control.OnStopRequest();
    control.WaitForPortRelease(kCloseStopMs);
    return TRUE;
}

BOOL WINAPI OnConsoleControl(DWORD type) {
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
        return OnConsoleClosing();
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    InterruptControl& control = InterruptControl::Instance();
    const InterruptAction action =
        control.Take(type == CTRL_C_EVENT ? InterruptRequest::Press : InterruptRequest::Stop, ExitAtOnce);
    // The live table's owner takes the message when there is one, else stderr does.
    const char* text = InterruptControl::Message(action);
    if (text[0] == '\0' || control.HandNotice(text)) return TRUE;
    std::string line = "\n";
    line.append(WrappedTo(text, static_cast<size_t>(WrapColumns(true)))).append("\n");
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return TRUE;
}

}  // namespace

void InstallInterruptHandling() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }
