/*
 * Sends text and JSON lines to stdout or stderr and remembers the first failure on stdout, after
 * which stdout writes are skipped. Finish flushes stdout and chooses the exit code. It then
 * reports the result as text or as one JSON line and, if stdout was lost, writes the reason to
 * stderr.
 */
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "screen_text.h"

// One call per line, its end included: on an unbuffered stream (stderr) that is one
// write(2), so lines of several units' threads, or of another program on the same
// terminal or file, never interleave mid-line.
bool WriteLine(FILE* stream, const std::string& text) {
    // The line end is added before the single fwrite. The flush result also counts, since a
    // buffered stream may only fail when it is flushed.
    const std::string line = text + "\n";
    const bool written = std::fwrite(line.data(), 1, line.size(), stream) == line.size();
    return std::fflush(stream) == 0 && written;
}

void Output::KeepFirstStdoutError() const {
    int expected = 0;
    // Swapping only from 0 keeps the first error. If the stream failed without setting errno, EIO
    // is stored, so the value is nonzero and StdoutLost becomes true.
    stdoutError_.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
}

void Output::WriteStdout(const std::string& text) const {
    if (StdoutLost()) return;
    // errno is cleared so a value left over from an earlier call is not taken as this write's
    // cause.
    errno = 0;
    if (!WriteLine(stdout, text)) KeepFirstStdoutError();
}

void Output::Say(const std::string& text) const {
    if (json_ || quiet_) return;
    WriteStdout(WrappedTo(VisibleText(text, LineBreaks::Keep), outColumns_));
}

void Output::Complain(const std::string& text) const {
    if (json_) return;
    WriteLine(stderr, WrappedTo(VisibleText(text, LineBreaks::Keep), errColumns_));
}

void Output::Emit(const JsonLine& line) const {
    if (!json_) return;
    WriteStdout(line.Text());
}

std::string Output::LostOutputWords(int error) {
    std::string why;
    if (error == kClosed || error == EBADF) why = "standard output is closed";
    else if (error == ENOSPC) why = "the disk is full";
    else if (error == EPIPE) why = "the program reading it has ended";
    else why = std::strerror(error);
    return "The output could not be written: " + why + ".";
}

int Output::Finish(const char* command, ExitCode exit, const std::string& message, const std::string& detail,
                   const JsonLine& extra, OutputLoss loss) const {
    // Lines written straight to stdout (a progress bar, the table) count too.
    if (!StdoutLost() && (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)) KeepFirstStdoutError();
    // This is evaluated twice because writing the result line may itself fail. A check that
    // succeeded reports exit 0 in its JSON line, but if that line hits EPIPE, the second
    // evaluation returns OutputLost.
    const auto codeNow = [&] {
        return StdoutLost() && loss == OutputLoss::EndsTheCommand ? ExitCode::OutputLost : exit;
    };
    const ExitCode ended = codeNow();
    if (json_) {
        JsonLine line;
        line.Add("event", "result").Add("command", command).Add("exit", static_cast<int64_t>(ToInt(ended)));
        line.Add("message", message).Add("detail", detail);
        std::string text = line.Text();
        const std::string more = extra.Text();
        // An empty extra prints as "{}" (size 2). Otherwise its braces are dropped and its fields
        // spliced in, so ...,"detail":""} and {"n":1} give ...,"detail":"","n":1}.
        if (more.size() > 2) text = text.substr(0, text.size() - 1) + "," + more.substr(1);
        WriteStdout(text);
    } else {
        std::string text = message;
        if (!detail.empty()) text += (text.empty() ? "" : "\n  ") + detail;
        // The stream is chosen by the exit code the command asked for, not by a code changed
        // through output loss.
        if (!text.empty() && exit == ExitCode::Success) Say(text);
        else if (!text.empty()) Complain(text);
    }
    if (!StdoutLost()) return ToInt(ended);
    // The result line itself may be what failed.
    std::string words = LostOutputWords(stdoutError_.load());
    if (loss == OutputLoss::LeavesTheResult) words += " The exit code still gives the result.";
    WriteLine(stderr, words);
    return ToInt(codeNow());
}
