/*
 * Decides the exit code, headline and detail when a search found no unit it could use.
 */
#include "scan_verdict.h"

#include "commands.h"

// The outcomes in which the port never reached the point of asking for a unit; a silent port or an
// answering unit counts as opened.
bool FailedToOpen(const PortReport& report) {
    switch (report.outcome) {
    case PortOutcome::BadName:
    case PortOutcome::NoSuchPort:
    case PortOutcome::Busy:
    case PortOutcome::CannotOpen:
    case PortOutcome::CannotConfigure:
        return true;
    case PortOutcome::NoAnswer:
    case PortOutcome::UnknownUnit:
    case PortOutcome::Found:
        break;
    }
    return false;
}

ScanVerdict NothingAnswered(const std::vector<PortReport>& reports) {
    // Starts false for an empty list, so no reports at all gives "Device not found" rather than a
    // port failure.
    bool allFailed = !reports.empty();
    for (const PortReport& report : reports) allFailed = allFailed && FailedToOpen(report);
    if (!allFailed)
        return {ExitCode::NoUnit, "Device not found. Be sure it is connected and configured.", ScanAccount(reports)};
    // With a single port, the headline names that port and its reason, and no detail is given.
    if (reports.size() == 1) {
        const PortReport& only = reports.front();
        return {ExitCode::PortFailure, "Port " + only.ShownName() + " cannot be used: " + DescribeOutcome(only) + ".",
                ""};
    }
    return {ExitCode::PortFailure, "None of the ports could be opened.", ScanAccount(reports)};
}

ScanVerdict CannotTakeFirmware(const PortReport& unit) {
    if (unit.outcome == PortOutcome::UnknownUnit)
        return {ExitCode::NoUnit,
                "The unit on " + unit.ShownName() + " answers with version " + VersionText(unit.version) +
                    ", not a known model, so it cannot take firmware.",
                ""};
    // When there is no description, the unit is called "The unit".
    const std::string what = unit.description.empty() ? std::string("The unit") : unit.description;
    return {ExitCode::NoUnit, what + " on " + unit.ShownName() + " cannot take firmware.", ""};
}

ScanVerdict CannotTakeFirmwareButAnotherCan(const PortReport& unit, const PortReport& other) {
    ScanVerdict verdict = CannotTakeFirmware(unit);
    // A single flash takes the first unit in port order; nothing was sent to the other.
    verdict.detail = other.UnitName() + " on " + other.ShownName() + " can take firmware: give --port " +
                     other.port.name + " to flash it, or --all to flash every unit that can.";
    return verdict;
}
