/*
 * Answers the terminal questions on POSIX with isatty and the TIOCGWINSZ window size of standard
 * output or error.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "terminal.h"

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }
// Cursor sequences need no setting up here.
bool PrepareTerminalRedraw() { return true; }

int TerminalColumns() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

int WrapColumns(bool standardError) {
    const int fd = standardError ? STDERR_FILENO : STDOUT_FILENO;
    winsize size{};
    // A width under 2 gives 0, since one less would leave no column.
    if (isatty(fd) != 1 || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col < 2) return 0;
    return size.ws_col - 1;
}
