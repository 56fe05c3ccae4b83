/*
 * Probes one port through the device link and turns what the link saw into a PortReport, then into
 * words and JSON. ProbePort resolves the user's name with PortNameForLink, asks the link at the
 * base speed and, only for a silent port under AlsoFastSpeeds, runs the link's speed search and
 * probes again when the unit was brought back to 115200. The last probe decides the outcome, the
 * error and the unit's identity. DescribeOutcome, PortReportJson and UnitEventJson then work from
 * the finished report, and the helpers in the anonymous namespaces map probe states to outcomes
 * and outcomes to their JSON state names.
 */
#include "port_probe.h"

#include <cstdio>

#include "port_names.h"

namespace {

// The "state" value of the JSON report; "unknown" is reached only for a value outside the
// enumeration.
const char* OutcomeName(PortOutcome outcome) {
    switch (outcome) {
    case PortOutcome::BadName: return "bad_name";
    case PortOutcome::NoSuchPort: return "no_such_port";
    case PortOutcome::Busy: return "busy";
    case PortOutcome::CannotOpen: return "cannot_open";
    case PortOutcome::CannotConfigure: return "cannot_configure";
    case PortOutcome::NoAnswer: return "no_answer";
    case PortOutcome::UnknownUnit: return "unknown_unit";
    case PortOutcome::Found: return "found";
    }
    return "unknown";
}

// "115200, 921600 or 460800": the speeds in order, the last joined by `last`.
std::string SpeedList(const std::vector<int32_t>& speeds, const char* last) {
    std::string text;
    for (size_t i = 0; i < speeds.size(); ++i) {
        // No separator before the first speed, `last` before the final one: {115200, 921600,
        // 460800} with " or " gives "115200, 921600 or 460800"; one speed gives just that number,
        // none gives an empty string.
        if (i > 0) text += i + 1 == speeds.size() ? last : ", ";
        text += std::to_string(speeds[i]);
    }
    return text;
}

// Only the speeds a query went out at are named as silent; a speed the port would not
// take is named as such, since nothing was asked there.
std::string SilentSearchAccount(const PortReport& report) {
    // The first probe always asks at the base speed, so it heads the list ahead of the speeds the
    // search asked at.
    std::vector<int32_t> asked{BASE_SPEED_BPS};
    asked.insert(asked.end(), report.askedSpeeds.begin(), report.askedSpeeds.end());
    std::string text = "no answer at " + SpeedList(asked, " or ") + " bit/s";
    if (!report.refusedSpeeds.empty())
        text += "; the port does not take " + SpeedList(report.refusedSpeeds, " or ") + " bit/s, nothing was sent there";
    return text;
}

// The system's text is added in parentheses only when there is one, so error 0 leaves the words
// alone.
std::string WithOsError(const char* words, uint32_t error) {
    const std::string text = OsErrorText(error);
    return text.empty() ? words : std::string(words) + " (" + text + ")";
}

}  // namespace

std::string OsErrorText(uint32_t error) {
    if (error == 0) return "";
    // Zero-filled, so the buffer already holds an empty, terminated string before SerialErrorText
    // writes to it.
    char text[256] = {};
    SerialErrorText(error, text, sizeof text);
    std::string result = text;
    // Trailing newlines, carriage returns, spaces and full stops are dropped, so the text can sit
    // inside parentheses or in the middle of a sentence.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ' ||
                               result.back() == '.'))
        result.pop_back();
    return result;
}

namespace {

// One outcome for each probe state; a value outside the enumeration is taken as CannotOpen.
PortOutcome OutcomeOfProbe(ProbeState state) {
    switch (state) {
    case ProbeState::Found: return PortOutcome::Found;
    case ProbeState::UnknownUnit: return PortOutcome::UnknownUnit;
    case ProbeState::NoAnswer: return PortOutcome::NoAnswer;
    case ProbeState::CannotConfigure: return PortOutcome::CannotConfigure;
    case ProbeState::NoSuchPort: return PortOutcome::NoSuchPort;
    case ProbeState::Busy: return PortOutcome::Busy;
    case ProbeState::CannotOpen: return PortOutcome::CannotOpen;
    }
    return PortOutcome::CannotOpen;
}

}  // namespace

PortReport ProbePort(DeviceLink& link, const PortCandidate& port, SpeedSearchRule rule) {
    PortReport report;
    report.port = port;
    // On failure PortNameForLink leaves the reason in report.problem, which DescribeOutcome gives
    // for BadName.
    report.linkName = PortNameForLink(port.name, &report.problem);
    if (report.linkName.empty()) {
        // A name too long for the link that names nothing is simply not there.
        report.outcome = PortNameNamesNothing(port.name) ? PortOutcome::NoSuchPort : PortOutcome::BadName;
        return report;
    }
    // The first probe is at the base speed only.
    ProbeOutcome probe = link.ProbePort(report.linkName.c_str());
    // Only silence leads to the search, and only under AlsoFastSpeeds, which SearchRuleFor chooses
    // when the user named the ports.
    if (probe.state == ProbeState::NoAnswer && rule == SpeedSearchRule::AlsoFastSpeeds) {
        report.searchedSpeeds = true;
        const SpeedSearch search = link.SearchOtherSpeeds();
        report.foundAtSpeed = search.foundAt;
        report.backAtBase = search.backAtBase;
        // The search fills kFastSpeeds slots per array, 0 marking a slot not used; the used ones
        // are kept in slot order.
        for (int i = 0; i < SpeedSearch::kFastSpeeds; ++i) {
            if (search.asked[i] != 0) report.askedSpeeds.push_back(search.asked[i]);
            if (search.refused[i] != 0) report.refusedSpeeds.push_back(search.refused[i]);
        }
        // Identified afresh at 115200, as discovery would have found it there.
        if (search.foundAt != 0 && search.backAtBase) probe = link.ProbePort(report.linkName.c_str());
    }
    // The outcome comes from the last probe: the fresh one when the unit came back to 115200,
    // otherwise the silent first one, so a unit found at a fast speed but left there stays
    // NoAnswer.
    report.outcome = OutcomeOfProbe(probe.state);
    report.osError = probe.osError;
    report.kind = probe.kind;
    report.version = probe.version;
    report.description = probe.description;
    return report;
}

// The description is used unless the unit is of an unknown model or the description is empty;
// otherwise the text is built from the version's letter.
std::string PortReport::UnitName() const {
    if (outcome != PortOutcome::UnknownUnit && !description.empty()) return description;
    // The model is the version's letter; one that cannot be printed is given in hex.
    const auto letter = static_cast<unsigned char>(version.letter);
    char code[8];
    // Printable characters other than space (0x21 to 0x7E) are shown as themselves, anything else
    // as two hex digits, so a letter of 0x05 gives "0x05"; eight bytes hold "0x", the two digits
    // and the terminator.
    if (letter >= 0x21 && letter < 0x7F) std::snprintf(code, sizeof code, "%c", letter);
    else std::snprintf(code, sizeof code, "0x%02X", letter);
    return std::string("a unit of an unknown model (code ") + code + ")";
}

SpeedSearchRule SearchRuleFor(bool portsNamed) {
    return portsNamed ? SpeedSearchRule::AlsoFastSpeeds : SpeedSearchRule::BaseSpeedOnly;
}

std::string SpeedSearchAccount(const PortReport& report) {
    // Empty when the search found nothing or found the unit at the base speed itself.
    if (report.foundAtSpeed == 0 || report.foundAtSpeed == BASE_SPEED_BPS) return "";
    const std::string where = "found at " + std::to_string(report.foundAtSpeed) + " bit/s, where an earlier run left it";
    if (report.backAtBase) return where + "; back at 115200";
    return where + ", but it did not take the switch back to 115200; power-cycle it";
}

std::string DescribeOutcome(const PortReport& report) {
    switch (report.outcome) {
    // The system's text adds nothing to these: it is left to --json and --log.
    case PortOutcome::BadName: return report.problem;
    case PortOutcome::NoSuchPort: return "no such port";
    case PortOutcome::Busy: return "busy: in use by another program";
    case PortOutcome::CannotOpen: {
        // Ports that are not serial, or that have no hardware behind them, get their own words
        // ahead of the permission hint and without the system's text.
        if (SerialErrorIsNotSerial(report.osError)) return "not a serial port";
        if (SerialErrorIsNoHardware(report.osError))
            return "no serial hardware behind it: the system has the port, its driver finds no UART";
        // The hint is asked for the link name, the device that was actually opened, rather than
        // the name as given.
        const std::string hint = PortPermissionHint(report.linkName, report.osError);
        return WithOsError("cannot be opened", report.osError) + (hint.empty() ? "" : "; " + hint);
    }
    case PortOutcome::CannotConfigure: return "opened, but refused the line settings";
    case PortOutcome::NoAnswer:
        // A unit found at a fast speed that did not come back is still NoAnswer; the speed account
        // says where it was found and to power-cycle it.
        if (report.foundAtSpeed != 0 && !report.backAtBase) return SpeedSearchAccount(report);
        // After a search, the silent speeds and the refused ones are listed; without one, the text
        // points to the command that also tries the fast speeds.
        return report.searchedSpeeds ? SilentSearchAccount(report)
                                     : "no answer at 115200; drusel-update info --port " + report.port.name +
                                           " looks at the fast speeds too";
    case PortOutcome::UnknownUnit:
        return "a unit answered with version " + VersionText(report.version) + ", which is not a known model";
    case PortOutcome::Found: {
        const std::string account = SpeedSearchAccount(report);
        return "found: " + report.description + (account.empty() ? "" : " (" + account + ")");
    }
    }
    // Reached only for a value outside the enumeration.
    return "";
}

JsonLine PortReportJson(const PortReport& report) {
    JsonLine line;
    line.Add("port", report.port.name).Add("link_name", report.linkName).Add("label", report.port.label);
    line.Add("state", OutcomeName(report.outcome)).Add("text", DescribeOutcome(report));
    // The error fields are written only when there was an error.
    if (report.osError != 0) line.Add("os_error", report.osError).Add("os_error_text", OsErrorText(report.osError));
    // The speed fields appear only when a search ran; found_at_speed is 0 when it found nothing.
    if (report.searchedSpeeds) line.Add("found_at_speed", report.foundAtSpeed).Add("back_at_115200", report.backAtBase);
    // The unit's fields only when a unit answered, Found or UnknownUnit.
    if (report.Answered()) {
        line.Add("kind", report.kind).Add("description", report.description);
        line.Add("version", VersionText(report.version));
    }
    return line;
}

// Carries the unit's identity but no state, since it is written for a unit that answered.
JsonLine UnitEventJson(const PortReport& unit) {
    JsonLine line;
    line.Add("event", "unit").Add("port", unit.port.name).Add("link_name", unit.linkName).Add("kind", unit.kind);
    line.Add("description", unit.description).Add("version", VersionText(unit.version));
    return line;
}
