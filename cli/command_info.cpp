// info: the unit, and everything the link knows about it.
#include <cstdio>

#include "commands.h"
#include "image_summary.h"
#include "parallel_scan.h"
#include "scan_verdict.h"

namespace {

// "41 -- 00 55 00 00 00  "A-..U...": a byte whose read failed shows as "--", never as data.
std::string HardwareReadingText(const HardwareReading& reading) {
    std::string hex;
    std::string printable;
    // The loop bound is the size of the bytes array itself, so every byte position is shown, and
    // Read(i) decides whether its value or a placeholder goes out.
    for (size_t i = 0; i < sizeof reading.bytes; ++i) {
        const uint8_t byte = reading.bytes[i];
        if (!hex.empty()) hex += ' ';
        // An unread byte takes a two-character placeholder in the hex column and one character in
        // the printable column, so every position keeps the same width as a read byte.
        if (!reading.Read(i)) {
            hex += "--";
            printable += '-';
            continue;
        }
        hex += HexBytes(&byte, 1);
        // Only 0x20 to 0x7E pass through as characters; control bytes and anything at 0x7F or
        // above become a dot, so the quoted text never carries a raw control code.
        printable += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
    }
    return hex + "  \"" + printable + "\"";
}

// "bytes 2, 5 not read (RESULT_DEVICE_ERROR)"; empty when every byte was read.
std::string UnreadBytesText(const HardwareReading& reading) {
    std::string which;
    size_t unread = 0;
    // Positions are named one-based: unread indexes 1 and 4 give which = "2, 5", and unread counts
    // them for the singular or plural word.
    for (size_t i = 0; i < sizeof reading.bytes; ++i) {
        if (reading.Read(i)) continue;
        // Appended piece by piece: GCC 12 misreads "literal" + std::string&& as overlapping.
        if (unread++ != 0) which += ", ";
        which += std::to_string(i + 1);
    }
    if (unread == 0) return "";
    // The cause comes from the first failure alone, so every unread byte is worded under it; a
    // result other than the two named codes reads as no complete reply.
    const char* how = reading.FirstFailure() == RESULT_DEVICE_ERROR ? "the unit refused the read"
                      : reading.FirstFailure() == RESULT_EXT_CHECKSUM ? "the reply's sum was wrong"
                                                                       : "no complete reply";
    return std::string(unread == 1 ? "byte " : "bytes ") + which + " not read (" + how + ")";
}

}  // namespace

int RunInfo(const RunContext& context) {
    const Output& out = context.out;
    PortScan scan(context.ports, SearchRuleFor(!context.options.ports.empty()), context.logSink);
    const int index = scan.FirstAnswered();
    // The other ports are released before the negative-index check, so the release runs even when
    // nothing answered.
    scan.ReleaseAllBut(index);
    if (index < 0) {
        const ScanVerdict verdict = NothingAnswered(scan.Reports());
        return out.Finish("info", verdict.exit, verdict.headline, verdict.detail);
    }
    DeviceLink& link = *scan.Ports()[static_cast<size_t>(index)].link;
    const PortReport unit = scan.Ports()[static_cast<size_t>(index)].report;
    // Identification of an 'A' or 'F' unit has read the memory already: shown as read then.
    HardwareReading hardware;
    if (const HardwareReading* kept = link.IdentificationReading()) hardware = *kept;
    else link.ReadHardwareReading(&hardware);
    const ResultCode hardwareResult = hardware.FirstFailure();
    // Model code and flags are copied into locals before ClosePort, and everything below uses only
    // those copies and the copied report.
    const int32_t modelCode = link.modelCode;
    const int32_t protocolFlags = link.protocolFlags;
    link.ClosePort();

    char flags[64];
    std::snprintf(flags, sizeof flags, "%s (protocol flags %d)",
                  (protocolFlags & PROTOCOL_FLAG_TAKES_FIRMWARE) != 0 ? "takes firmware" : "cannot take firmware",
                  protocolFlags);
    out.Say("Port:            " + unit.ShownName());
    const std::string recovered = SpeedSearchAccount(unit);
    if (!recovered.empty()) out.Say("Speed:           " + recovered);
    out.Say("Unit:            " + unit.UnitName());
    out.Say("Model:           " + KindText(unit.kind));
    out.Say("Version:         " + VersionText(unit.version));
    out.Say("Model code:      " + std::to_string(modelCode));
    out.Say("Capabilities:    " + std::string(flags));
    const std::string unread = UnreadBytesText(hardware);
    out.Say("Hardware info:   " + HardwareReadingText(hardware) + (unread.empty() ? "" : "; " + unread));

    JsonLine extra;
    if (!recovered.empty()) extra.Add("found_at_speed", unit.foundAtSpeed);
    extra.Add("port", unit.port.name).Add("link_name", unit.linkName).Add("kind", unit.kind).Add("description", unit.description);
    extra.Add("model", KindText(unit.kind)).Add("version", VersionText(unit.version));
    extra.Add("version_major", static_cast<int64_t>(unit.version.major));
    extra.Add("version_minor", static_cast<int64_t>(unit.version.minor));
    extra.Add("version_letter", std::string(1, unit.version.letter));
    extra.Add("model_code", modelCode).Add("protocol_flags", protocolFlags);
    // Stricter than the Capabilities line: the kind must also have a bit in KIND_FLASHABLE_MASK,
    // so flags that claim firmware with a kind outside the mask still give false.
    extra.Add("takes_firmware", (protocolFlags & PROTOCOL_FLAG_TAKES_FIRMWARE) != 0 && (unit.kind & KIND_FLASHABLE_MASK) != 0);
    extra.Add("hardware_info_result", hardwareResult);
    std::string bytes = "[", results = "[";
    // Both arrays keep one entry per byte in order; an unread byte is JSON null in hardware_info
    // while its result code still stands at the same position in hardware_info_results.
    for (size_t i = 0; i < sizeof hardware.bytes; ++i) {
        if (i != 0) bytes += ',', results += ',';
        bytes += hardware.Read(i) ? std::to_string(hardware.bytes[i]) : std::string("null");
        results += std::to_string(hardware.results[i]);
    }
    extra.AddRaw("hardware_info", bytes + "]").AddRaw("hardware_info_results", results + "]");
    // An unknown unit is printed in full like any other but ends with the cannot-take-firmware
    // verdict's exit code instead of success.
    if (unit.outcome == PortOutcome::UnknownUnit) {
        const ScanVerdict verdict = CannotTakeFirmware(unit);
        return out.Finish("info", verdict.exit, verdict.headline, verdict.detail, extra);
    }
    // The lines above say it all to a person; a script gets the unit named in the result.
    const std::string named = std::string("Found ")
                                  .append(unit.description.empty() ? std::string("a unit") : unit.description)
                                  .append(" on ")
                                  .append(unit.ShownName())
                                  .append(".");
    return out.Finish("info", ExitCode::Success, out.Json() ? named : "", "", extra);
}
