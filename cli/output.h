// Where the tool's words go: text for a person, one JSON object per line for a script,
// or (with --quiet) only the failures.
//
// Text mode: information on stdout, failures on stderr. JSON mode: everything on stdout
// as JSON lines, the last one the result. Every line is flushed at once, so a script or
// a test reading a pipe sees progress as it happens. Text has its control characters
// spelled out (screen_text.h) and, on a terminal, is broken between words at its width.
//
// Standard output that cannot be written (closed, a full disk, a reader gone) is an error
// of its own: once a write fails nothing more is tried there, and Finish says so on
// stderr (also with --json, whose lines are what was lost). list, info and check then end
// with exit 9, whatever they found, since a script cannot have read it; flash keeps the
// code of the unit's result, which matters more than its lost lines.
#pragma once
#include <atomic>
#include <cstdio>
#include <string>

#include "exit_codes.h"
#include "json_line.h"

// Writes text and its line end in one call and flushes: the line stays whole however many
// threads write to the stream at once. Also the --log lines' writer. False when the
// stream refused it.
bool WriteLine(std::FILE* stream, const std::string& text);

// Whether a write error on standard output changes the exit code.
enum class OutputLoss { EndsTheCommand, LeavesTheResult };

class Output {
public:
    // The columns to break stdout's and stderr's lines at; 0 leaves lines whole.
    Output(bool json, bool quiet, int outColumns = 0, int errColumns = 0)
        : json_(json), quiet_(quiet), outColumns_(Columns(outColumns)), errColumns_(Columns(errColumns)) {}

    bool Json() const { return json_; }
    bool Quiet() const { return quiet_; }

    // Information for a person; nothing with --quiet or --json.
    void Say(const std::string& text) const;
    // A failure for a person, on stderr, also with --quiet; nothing with --json (the
    // result object carries it).
    void Complain(const std::string& text) const;
    // One JSON object on its own line; only with --json.
    void Emit(const JsonLine& line) const;

    // Standard output was closed before the run (standard_streams.h).
    void MarkStdoutClosed() const { stdoutError_.store(kClosed); }
    // True once a write to standard output has failed: what the command would write
    // there next is lost too.
    bool StdoutLost() const { return stdoutError_.load() != 0; }

    // Reports the outcome and returns the exit code to end with. Text: the message,
    // then the detail on the next line, indented (stdout on success, stderr otherwise).
    // JSON: {"event":"result","command":...,"exit":...,"message":...,"detail":...} plus
    // the fields of extra. Standard output is flushed and checked last; a write error
    // there is said on stderr, and with EndsTheCommand makes the exit code 9.
    int Finish(const char* command, ExitCode exit, const std::string& message, const std::string& detail,
               const JsonLine& extra = JsonLine(), OutputLoss loss = OutputLoss::EndsTheCommand) const;

    // "The output could not be written: the disk is full." for an error number.
    static std::string LostOutputWords(int error);

private:
    static constexpr int kClosed = -1;
    static size_t Columns(int columns) { return columns > 0 ? static_cast<size_t>(columns) : 0; }
    void WriteStdout(const std::string& text) const;
    void KeepFirstStdoutError() const;  // from errno; a later error does not replace it

    bool json_;
    bool quiet_;
    size_t outColumns_;
    size_t errColumns_;
    mutable std::atomic<int> stdoutError_{0};  // the first failed write's error; kClosed
};
