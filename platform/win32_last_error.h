// Shared by the Win32 serial and image-file layers: keeps the calling thread's
// GetLastError of a failed call for SerialLastError, before other calls overwrite it.
#pragma once

void RememberLastWin32Error();

// True when a status call's error on a port that was open means the port is gone: the
// adapter unplugged, its driver stopped, the handle's I/O cancelled. Only what the system
// says plainly; any other error is not taken as a loss.
bool Win32ErrorMeansPortGone(unsigned long error);
