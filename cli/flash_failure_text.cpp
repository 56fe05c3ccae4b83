/*
 * Turns an upload's account into two sentences a person can act on: what failed and at which step,
 * and what the unit's firmware is likely to be now with the next step. FlashFailureWhat tests the
 * account's cases in a fixed order: a stray ending byte, a port failure, bytes after the final
 * status, then a missing or unexpected answer, before falling back to the result's own words plus
 * the step. FlashFailureStateAndNext reads only the step reached, the result and whether a final
 * status was read. QuotedByte is also used outside this file.
 */
#include "flash_failure_text.h"

#include "answer_tables.h"
#include "protocol.h"
#include "unit_answer_text.h"

std::string QuotedByte(uint8_t byte) {
    // Printable ASCII, from space (0x20) through 0x7E, is shown between single quotes, so 0x57
    // gives 'W'.
    if (byte >= 0x20 && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "'";
    char hex[8];
    static const char digits[] = "0123456789ABCDEF";
    // Any other byte becomes two hex digits from its high and low four bits, so 0x0A gives "0x0A";
    // the buffer holds those four characters and the terminator.
    hex[0] = '0', hex[1] = 'x', hex[2] = digits[byte >> 4], hex[3] = digits[byte & 0xF], hex[4] = '\0';
    return hex;
}

namespace {

std::string Quoted(uint8_t byte) { return QuotedByte(byte); }

std::string BlockOf(const UploadAccount& a) {
    return "block " + std::to_string(a.block) + " of " + std::to_string(a.blocksTotal);
}

// The phrase that follows a failure's words; the return after the switch covers a value outside
// the four steps.
std::string StepText(const UploadAccount& a) {
    switch (a.endedAt) {
    case UploadStep::None: return "before anything was sent";
    case UploadStep::Header: return "at the upload header";
    case UploadStep::Block: return "at " + BlockOf(a);
    case UploadStep::FinalStatus: return "at the final status, after the last block";
    }
    return "";
}

}  // namespace

// What failed, with the step.
std::string FlashFailureWhat(const UploadAccount& a, const std::string& osErrorText) {
    // A stray byte is tested first because it ends the upload whatever the result code is; the
    // block named is the one that was never written.
    if (a.endedByStrayByte)
        return "the unit sent " + Quoted(a.strayEndingByte) + " before " + BlockOf(a) +
               " was written, which ends an upload (" + UnitAnswerText(a.result) + ")";
    if (IsPortFailure(a.result)) {
        // The system's words get parentheses only when there are some, so an empty text adds
        // nothing.
        const std::string os = osErrorText.empty() ? "" : " (" + osErrorText + ")";
        return UnitAnswerText(a.result) + os + " " + StepText(a);
    }
    // Extra bytes after the final status make that status doubtful, so this case comes before the
    // result is read as a bad response.
    if (a.bytesAfterFinalStatus > 0)
        return "the unit sent " + std::to_string(a.bytesAfterFinalStatus) + " more byte(s) after its final status " +
               Quoted(a.finalStatus) + " (the first " + Quoted(a.firstByteAfterFinalStatus) +
               "), so that status may not be the unit's own";
    if (a.result == RESULT_BAD_RESPONSE) {
        switch (a.endedAt) {
        case UploadStep::Header: return "the unit did not accept the upload header (no answer, or not 'O')";
        case UploadStep::Block:
            // Fewer answers than the block's number means this block got no answer at all;
            // otherwise it got a byte that was not recognised. The integer division drops any part
            // of a second, so 6500 ms would read as 6 s.
            return a.blocksAnswered < a.block
                       ? "the unit did not answer " + BlockOf(a) + " within " +
                             std::to_string(TRANSFER_READ_TIMEOUT_MS / 1000) + " s"
                       : "the unit answered " + BlockOf(a) + " with a byte that is not one of its answers";
        case UploadStep::FinalStatus:
            return a.finalStatusRead ? "the unit reported a failure (" + Quoted(a.finalStatus) + ") after the last block"
                                     : "the unit sent no final status after the last block";
        case UploadStep::None: break;
        }
        // Reached only for a bad response at UploadStep::None, which the switch leaves to this
        // line.
        return "the unit's answer was missing or not the expected one";
    }
    return UnitAnswerText(a.result) + " " + StepText(a);
}

// What the unit holds now, and the next step.
std::string FlashFailureStateAndNext(const UploadAccount& a) {
    const bool port = IsPortFailure(a.result);
    // The checks run from the earliest step: nothing sent, then a header that failed, so that
    // later checks can assume image bytes went out.
    if (a.endedAt == UploadStep::None)
        return "Nothing was sent; the unit's firmware is unchanged. Check the port and the image, then run "
               "drusel-update flash again.";
    if (a.endedAt == UploadStep::Header && port)
        return "No image byte was sent; the unit's firmware is unchanged. Check the cable and the port, power-cycle "
               "the unit, then run drusel-update flash again.";
    if (a.endedAt == UploadStep::Header)
        return "No image byte was taken; the unit's firmware is unchanged. Run drusel-update flash again; if it "
               "fails the same way, power-cycle the unit first.";
    // After the header, a checksum result means the unit rejected what it received.
    if (a.result == RESULT_EXT_CHECKSUM || a.result == RESULT_INT_CHECKSUM)
        return "The unit holds no complete firmware. Check the image with drusel-update check or ask for a new "
               "copy, then run drusel-update flash again.";
    // A port failure past the header, or no final status at all, leaves no way to tell whether the
    // unit finished writing.
    if (port || (a.endedAt == UploadStep::FinalStatus && !a.finalStatusRead))
        return "The unit's state is unknown: it may hold its old firmware or none. Check the cable and the port, "
               "power-cycle the unit, then run drusel-update flash again.";
    return "The unit holds no complete firmware. Power-cycle it, then run drusel-update flash again.";
}

