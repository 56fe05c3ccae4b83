/*
 * Maps a device-link result to an exit code, and holds the help text that lists every code.
 * IsPortFailure is asked first, then the switch sorts the remaining results into success, bad
 * image and unit failure, and anything the switch does not list ends as a port failure.
 */
#include "exit_codes.h"

ExitCode ExitCodeForResult(ResultCode result) {
    // IsPortFailure is checked before the switch, so a result it accepts gives exit 5 even if the
    // same code is also listed in a case below.
    if (IsPortFailure(result)) return ExitCode::PortFailure;
    switch (result) {
    case RESULT_OK:
        return ExitCode::Success;
    // These eight results all give exit 6.
    case RESULT_BAD_IMAGE:
        return ExitCode::BadImage;
    case RESULT_REFUSED:
    case RESULT_BAD_RESPONSE:
    case RESULT_DEVICE_ERROR:
    case RESULT_EXT_CHECKSUM:
    case RESULT_BUFFERING_FAILED:
    case RESULT_INT_CHECKSUM:
    case RESULT_FLASH_FAILED:
    case RESULT_SHORT_READ:
        return ExitCode::UnitFailure;
    // Any result not named in a case above, including RESULT_FAILED, ends as exit 5, not 6.
    default:
        return ExitCode::PortFailure;
    }
}

const char* ExitCodeHelpText() {
    // The numbers here must match the ExitCode enum by hand; the text is a fixed literal and is
    // not built from the enum.
    return "Exit codes:\n"
           "  0  success\n"
           "  2  usage error\n"
           "  3  no unit found: nothing answered (the failed ports are named), or the unit found cannot take\n"
           "     firmware\n"
           "  4  bad image: missing, unreadable, not a regular file, empty, larger than 65536 bytes, or a\n"
           "     wrong check byte\n"
           "  5  port or I/O failure: no such port, in use, no permission, a read or write that failed, a\n"
           "     speed the port cannot run; for a port named with --port, or when no port of a scan could be\n"
           "     opened\n"
           "  6  the unit refused or reported a failure: a refused request, a wrong or short answer, a checksum\n"
           "     it did not accept, a failed buffering or flash; a refused speed change included\n"
           "  7  interrupted by the user (Ctrl-C, Ctrl-Break) or by SIGTERM, or flash --all's question\n"
           "     answered no (nothing was sent)\n"
           "  8  the update could not be confirmed: the unit's answers after the upload disagree; wait a few\n"
           "     seconds, run drusel-update --port PORT info, and flash again\n"
           "  9  list, info, check: standard output could not be written (closed, a full disk, its reader\n"
           "     gone), so what they found did not all arrive; flash gives the unit's result instead\n"
           "flash --all gives 0 only when every unit was updated and every port named with --port had a\n"
           "unit flashed; otherwise the code of the first failure in port order, a named port without\n"
           "such a unit counting 5 when it could not be opened and 3 otherwise.\n";
}
