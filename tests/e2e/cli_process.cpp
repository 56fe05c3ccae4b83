/*
 * Starts drusel-update as a child process and collects what it writes. RunCli and RunCliThrough
 * both go through RunArgv, which puts the child's stdout and stderr on two pipes and polls them
 * until each reaches end of file or the time limit passes. Along the way it hands each complete
 * line to an optional callback, then reaps the child for its exit code. RunCliOnTerminal instead
 * gives the child a new session whose stdin, stdout and stderr are one pseudo-terminal, and reads
 * all of it from the master side into out. In every path a timeout sends SIGKILL, sets timedOut
 * and leaves exitCode at -1.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <sstream>

// DRUSEL_UPDATE_PATH comes from the build as a string literal; execv does not search PATH, so it
// has to be a usable path and not a bare program name.
const char* CliProgramPath() { return DRUSEL_UPDATE_PATH; }

// getline splits on '\n' and does not yield an empty piece after a final newline: "a\nb\n" gives
// {"a", "b"}, and a last line without a newline is kept.
std::vector<std::string> CliRun::OutLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

namespace {

// argv is the wrapper's words, then the tool's path, then args, so with a wrapper execv starts the
// wrapper and the tool's path is its first argument. For {"/bin/sh", "-c", script}, the shell sees
// the tool's path as $0 and args as "$@".
CliRun RunArgv(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
               const CliLineCallback& onStdoutLine, int limitSeconds, const CliLineCallback& onStderrLine) {
    CliRun run;
    int outPipe[2];
    int errPipe[2];
    // If a pipe cannot be made, the run comes back with exitCode -1 and empty output, and no child
    // is started. O_CLOEXEC keeps the pipe ends out of the executed program; the copies dup2 makes
    // on descriptors 1 and 2 do not carry the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return run;

    std::vector<char*> argv;
    for (const std::string& arg : wrapper) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(const_cast<char*>(CliProgramPath()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        // Only reached when execv fails. _exit leaves the forked copy of the test process without
        // running its exit handlers or flushing its stdio buffers.
        _exit(127);
    }
    // The parent must drop its own write ends; while it holds one, read would never return 0 and
    // the loop would run until the deadline.
    close(outPipe[1]);
    close(errPipe[1]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    size_t lineStart[2] = {0, 0};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        // One deadline covers the whole run. A failed poll (for example an interrupted one) just
        // retries with the time left worked out again; a poll that times out falls through to the
        // deadline check above.
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
                continue;
            }
            // out and err hold everything read, and lineStart[k] marks where the next unreported
            // line begins in that string. A line split across two reads is therefore reported
            // once, whole, after its newline arrives; a final piece without a newline never
            // reaches the callback.
            std::string& sink = k == 0 ? run.out : run.err;
            sink.append(buffer, static_cast<size_t>(n));
            const CliLineCallback& onLine = k == 0 ? onStdoutLine : onStderrLine;
            if (onLine) {
                size_t end;
                while ((end = sink.find('\n', lineStart[k])) != std::string::npos) {
                    onLine(sink.substr(lineStart[k], end - lineStart[k]), child);
                    lineStart[k] = end + 1;
                }
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    waitpid(child, &status, 0);
    // Only a normal exit sets exitCode. A child killed by a signal, such as the SIGKILL of a
    // timeout, keeps -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

}  // namespace

CliRun RunCli(const std::vector<std::string>& args, const CliLineCallback& onStdoutLine, int limitSeconds,
              const CliLineCallback& onStderrLine) {
    return RunArgv({}, args, onStdoutLine, limitSeconds, onStderrLine);
}

CliRun RunCliThrough(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                     int limitSeconds) {
    return RunArgv(wrapper, args, {}, limitSeconds, {});
}

CliRun RunCliOnTerminal(const std::vector<std::string>& args, const TerminalScript& script, int limitSeconds) {
    CliRun run;
    // O_NOCTTY keeps the master from becoming the test process's controlling terminal. grantpt and
    // unlockpt must both succeed before the slave side can be opened; if either fails, the run
    // comes back with exitCode -1.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
    // ptsname returns a static buffer that later calls may overwrite, so its name is copied here.
    const std::string slave = ptsname(master);
    winsize size{};
    size.ws_row = 50;
    size.ws_col = static_cast<unsigned short>(script.columns);
    ioctl(master, TIOCSWINSZ, &size);

    std::vector<char*> argv{const_cast<char*>(CliProgramPath())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setsid();  // the terminal opened next becomes the session's own
        const int tty = open(slave.c_str(), O_RDWR);
        if (tty < 0) _exit(127);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(tty, fd);
        execv(argv[0], argv.data());
        _exit(127);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    // Each flag starts true when the script asks for nothing, and the checks below are then
    // skipped.
    bool answered = script.answer == nullptr, pressed = script.pressAt.empty();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) < 0) continue;
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO: the tool and its terminal are gone
        run.out.append(buffer, static_cast<size_t>(n));
        // The whole output so far is searched, so a prompt split across two reads is still found.
        // Once the full answer has been written, answered stays true; without it, every later read
        // would find the same "[y/N] " again and type once more.
        if (!answered && run.out.find("[y/N] ") != std::string::npos) {
            const std::string typed = std::string(script.answer) + "\n";
            answered = write(master, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
        }
        if (!pressed && run.out.find(script.pressAt) != std::string::npos) {
            // SIGINT goes straight to the child's process id, once, the first time pressAt
            // appears.
            kill(child, SIGINT);
            pressed = true;
        }
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}
