/*
 * Puts an upload's result and the unit's odd answers into the sentences the tool shows. ByteOf and
 * the bad-response case take the status byte from FinalStatusOfResult. AnswerByteText spells a
 * single byte as hex, plus the character itself when it is printable.
 */
#include "unit_answer_text.h"

#include <cstdio>

#include "answer_tables.h"

namespace {

// " ('E')" for the final status byte that ends an upload with this result.
std::string ByteOf(ResultCode result) {
    const uint8_t status = FinalStatusOfResult(result);
    // A status of 0 is taken as no final byte for that result, and then nothing is appended.
    return status == 0 ? "" : std::string(" ('") + static_cast<char>(status) + "')";
}

}  // namespace

std::string UnitAnswerText(ResultCode result) {
    switch (result) {
    case RESULT_REFUSED: return "the unit refused the image" + ByteOf(result);
    case RESULT_BAD_RESPONSE:
        return "the unit's answer was missing or not the expected one, or it ended with '" +
               std::string(1, static_cast<char>(FinalStatusOfResult(result))) + "'";
    case RESULT_EXT_CHECKSUM: return "the unit found the transfer checksum wrong" + ByteOf(result);
    case RESULT_BUFFERING_FAILED: return "the unit could not buffer the image" + ByteOf(result);
    case RESULT_INT_CHECKSUM: return "the unit found the image's internal checksum wrong" + ByteOf(result);
    case RESULT_FLASH_FAILED: return "the unit failed while programming its flash" + ByteOf(result);
    case RESULT_WRITE_FAILED: return "writing to the port failed";
    case RESULT_READ_FAILED: return "reading from the port failed";
    case RESULT_NOT_OPEN: return "the port is not open";
    // A result not listed here gets empty text, which callers take as a result with no words.
    case RESULT_FAILED: return "the image file could not be opened or read";
    default: return "";
    }
}

std::string AnswerByteText(uint8_t byte) {
    char text[16];
    // Only 0x20–0x7E are shown as a character; a control byte or one above 0x7E is shown in hex
    // alone. The longest text, such as "0x41 ('A')", is 10 characters and fits in 16.
    if (byte >= 0x20 && byte < 0x7F) std::snprintf(text, sizeof text, "0x%02X ('%c')", byte, static_cast<char>(byte));
    else std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

std::string VersionUnchangedText(const std::string& version) {
    return "Update Successful. The version is still " + version + ", the same as before the update.";
}

std::string UnlistedFinalStatusText(uint8_t status) {
    return "The unit ended with " + AnswerByteText(status) +
           ", which is not one of its documented answers; by its contract that counts as success.";
}

std::string UnlistedBlockAnswersText(uint32_t count, uint32_t blocks, uint8_t first) {
    if (count == 0) return "";
    // The count and the total choose singular or plural apart: "1 of 12 blocks was answered with a
    // byte …", but "2 of 12 blocks were answered with bytes … (the first …)".
    return std::to_string(count) + " of " + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks") +
           (count == 1 ? " was answered with a byte that is not one of the unit's documented answers ("
                       : " were answered with bytes that are not among the unit's documented answers (the first ") +
           AnswerByteText(first) + "); the upload went on, as the unit's contract has it.";
}
