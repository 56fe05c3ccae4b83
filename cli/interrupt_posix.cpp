// Ctrl-C and its kin on POSIX: SIGINT, SIGTERM, SIGQUIT, SIGHUP and SIGTSTP are blocked in
// every thread and taken by one thread of its own with sigwait, so no serial read or write
// is ever cut short by a signal, and the decision runs as ordinary code rather than in a
// handler. SIGTERM and SIGQUIT stop an upload between blocks as a second Ctrl-C does;
// SIGHUP (a closed terminal) stops nothing once a unit is at stake; SIGTSTP (Ctrl-Z) stops
// the process at once, or once the upload has ended. SIGPIPE is ignored: a closed output
// (`| head`) makes writes fail, which stops the output, never the update.
//
// This thread never waits on stderr: a line that cannot go out at once (a full pipe) is
// left out, so a slow reader can neither hold up an exit nor make a second press wait.
// While flash --all draws its live table, the message goes to the table instead, which
// writes it above its rows on the terminal (the decision is taken before that).
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "exit_codes.h"
#include "interrupt_control.h"
#include "screen_text.h"
#include "serial_held_ports.h"
#include "terminal.h"

namespace {

// Broken between words at the terminal's width, so no word is cut at its edge.
void WriteErrorLine(const char* text) {
    if (text[0] == '\0') return;
    std::string line = "\n";
    line.append(WrappedTo(text, static_cast<size_t>(WrapColumns(true)))).append("\n");
    // One write shorter than PIPE_BUF goes out whole once poll says there is room.
    if (line.size() > 512) return;
    pollfd err{STDERR_FILENO, POLLOUT, 0};
    if (poll(&err, 1, 0) != 1 || (err.revents & POLLOUT) == 0) return;
    if (write(STDERR_FILENO, line.data(), line.size()) < 0) return;
}

// The live table's owner takes the message when there is one, else stderr does.
void SayAction(InterruptAction action) {
    const char* text = InterruptControl::Message(action);
    if (text[0] == '\0' || InterruptControl::Instance().HandNotice(text)) return;
    WriteErrorLine(text);
}

// Stops the whole process as Ctrl-Z would; returns once it is resumed.
void SuspendProcess() { kill(getpid(), SIGSTOP); }

// Runs under the interrupt lock, so no phase change (a speed switch, an upload's start)
// comes between the decision and this.
void ActAtOnce(InterruptAction action) {
    if (action == InterruptAction::SuspendNow) {
        SuspendProcess();
        return;
    }
    // Nothing is at stake: the system releases the ports' locks with the process, but a
    // terminal's exclusive flag only when no one else holds it open.
    SerialReleaseHeldPorts();
    WriteErrorLine(InterruptControl::Message(action));
    _exit(ToInt(ExitCode::Interrupted));
}

InterruptRequest RequestOf(int signal) {
    switch (signal) {
    case SIGINT: return InterruptRequest::Press;
    case SIGTERM:
    case SIGQUIT: return InterruptRequest::Stop;
    case SIGTSTP: return InterruptRequest::Suspend;
    default: return InterruptRequest::HangUp;
    }
}

void WaitForInterrupts(sigset_t signals) {
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) continue;
        // After a hang-up stderr may be gone too; a failed write is harmless.
        SayAction(InterruptControl::Instance().Take(RequestOf(signal), ActAtOnce));
    }
}

}  // namespace

void InstallInterruptHandling() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGTSTP}) sigaddset(&signals, signal);
    signal(SIGPIPE, SIG_IGN);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    InterruptControl::Instance().SetSuspender(SuspendProcess);
    std::thread(WaitForInterrupts, signals).detach();
}
