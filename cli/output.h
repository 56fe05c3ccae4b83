// Where the tool's words go: text for a person, one JSON object per line for a script,
// or (with --quiet) only the failures.
//
// Text mode: information on stdout, failures on stderr. JSON mode: everything on stdout
// as JSON lines, the last one the result. Every line is flushed at once, so a script or
// a test reading a pipe sees progress as it happens. Text has its control characters
// spelled out (screen_text.h) and, on a terminal, is broken between words at its width.
#pragma once
#include <cstdio>
#include <string>

#include "exit_codes.h"
#include "json_line.h"

// Writes text and its line end in one call and flushes: the line stays whole however many
// threads write to the stream at once. Also the --log lines' writer.
void WriteLine(std::FILE* stream, const std::string& text);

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

    // Reports the outcome and returns the exit code to end with. Text: the message,
    // then the detail on the next line, indented (stdout on success, stderr otherwise).
    // JSON: {"event":"result","command":...,"exit":...,"message":...,"detail":...} plus
    // the fields of extra.
    int Finish(const char* command, ExitCode exit, const std::string& message, const std::string& detail,
               const JsonLine& extra = JsonLine()) const;

private:
    static size_t Columns(int columns) { return columns > 0 ? static_cast<size_t>(columns) : 0; }
    bool json_;
    bool quiet_;
    size_t outColumns_;
    size_t errColumns_;
};
