// POSIX only: the ports this process holds, for a way out that cannot close them.
//
// An exit while ports are open (Ctrl-C during a scan) lets the system drop the flock and
// the descriptors, but a terminal's exclusive flag (TIOCEXCL) outlives the process while
// another one still holds the terminal open: every later non-root opener would be refused
// as busy. This clears the flag on every port still held; it only reads a fixed table
// and calls ioctl, so it may run in a signal handler or just before _exit.
#pragma once

void SerialReleaseHeldPorts();
