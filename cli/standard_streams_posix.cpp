#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "standard_streams.h"

bool HoldClosedStandardStreams() {
    bool stdoutClosed = false;
    // In order: open() takes the lowest free descriptor, which is the closed one.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) stdoutClosed = true;
        const int held = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) close(held);
    }
    return stdoutClosed;
}
