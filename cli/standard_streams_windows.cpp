#include <windows.h>

#include "standard_streams.h"

// A handle is never reused as a standard stream the way a descriptor is; a missing
// standard output only needs to be known, as its writes fail.
bool HoldClosedStandardStreams() {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}
