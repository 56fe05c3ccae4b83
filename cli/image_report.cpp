/*
 * Renders an image summary for people and as JSON fields, with the verdict deciding how much is
 * shown. An unreadable file gives no summary lines, an empty or too large file gives only its
 * size, and any other file adds its check byte, header and block layout. ImageProblem gives one
 * line for each verdict, while ImageHeadline and CheckHeadline give the headline as flash and
 * check say it.
 */
#include "image_report.h"

#include <cstdio>

#include "port_probe.h"
#include "protocol.h"
#include "result_table.h"
#include "screen_text.h"

namespace {

// "1 byte", "88 bytes".
std::string Bytes(uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// Always two uppercase digits after "0x", so 7 gives "0x07".
std::string Hex(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// Fixed words for the JSON field; the return after the switch covers a value outside the five
// verdicts.
const char* VerdictName(ImageVerdict verdict) {
    switch (verdict) {
    case ImageVerdict::Good: return "good";
    case ImageVerdict::BadCheckByte: return "bad_check_byte";
    case ImageVerdict::Empty: return "empty";
    case ImageVerdict::TooLarge: return "too_large";
    case ImageVerdict::Unreadable: return "unreadable";
    }
    return "unknown";
}

}  // namespace

std::vector<std::string> ImageSummaryLines(const ImageSummary& summary) {
    std::vector<std::string> lines;
    // An unreadable file has no size to show, so it gets no lines at all.
    if (summary.verdict == ImageVerdict::Unreadable) return lines;
    lines.push_back("Size:            " + Bytes(summary.size));
    // An empty or too large file stops after its size, since its check byte and blocks are not
    // reported.
    if (summary.verdict == ImageVerdict::Empty || summary.verdict == ImageVerdict::TooLarge) return lines;
    lines.push_back("Check byte:      " + Hex(summary.checkByte) + ", the bytes before it sum to " +
                    Hex(summary.sumBefore) + (summary.verdict == ImageVerdict::Good ? ": good" : ": bad"));
    lines.push_back("Header:          " + HexBytes(summary.header, sizeof summary.header));
    // With two full blocks and a last block of 10 bytes, the parentheses read "2 of <block size>
    // bytes, then one of 10 bytes" and end with the transfer checksum.
    std::string blocks = std::to_string(summary.BlockWrites()) + " (";
    if (summary.fullBlocks != 0) blocks += std::to_string(summary.fullBlocks) + " of " + std::to_string(UPLOAD_BLOCK_BYTES) + " bytes";
    // ", then " appears only after full blocks, so a short image reads just "one of 10 bytes".
    if (summary.lastBlockBytes != 0)
        blocks += std::string(summary.fullBlocks != 0 ? ", then " : "") + "one of " + Bytes(summary.lastBlockBytes);
    blocks += "; the transfer checksum " + Hex(summary.transferSum) + " goes after the last)";
    lines.push_back("Blocks:          " + blocks);
    return lines;
}

std::string ImageProblem(const ImageSummary& summary, const std::string& givenPath) {
    // Control characters in the path are spelled out so the line stays one line.
    const std::string path = VisibleText(givenPath);
    switch (summary.verdict) {
    case ImageVerdict::Good: return "";
    case ImageVerdict::BadCheckByte:
        return path + ": the check byte is " + Hex(summary.checkByte) + " but the bytes before it sum to " +
               Hex(summary.sumBefore);
    case ImageVerdict::Empty:
        // The flag separates a file the system makes up on reading from one that is truly empty;
        // both keep the Empty verdict.
        return path + (summary.hasBytesDespiteSize
                           ? ": the system gives its size as 0 bytes, though it can be read: a file made up on "
                             "reading, not a firmware image"
                           : ": the file is empty");
    case ImageVerdict::TooLarge:
        return path + ": " + std::to_string(summary.size) + " bytes, more than the " + std::to_string(MAX_IMAGE_BYTES) + " an upload can announce";
    case ImageVerdict::Unreadable: {
        // The system's words for the error are added in parentheses only when there are some.
        const std::string os = OsErrorText(summary.osError);
        return path + ": " + summary.problem + (os.empty() ? "" : " (" + os + ")");
    }
    }
    return "";
}

std::string ImageHeadline(const ImageSummary& summary) {
    if (summary.verdict == ImageVerdict::Unreadable) return "The image file cannot be used.";
    // For any readable but refused image, flash's headline is the result table's message for a bad
    // image.
    return LookupResultMessage(RESULT_BAD_IMAGE).text;
}

std::string CheckHeadline(const ImageSummary& summary) {
    switch (summary.verdict) {
    case ImageVerdict::Good: return "Image is good.";
    case ImageVerdict::Unreadable: return "The image file cannot be used.";
    case ImageVerdict::BadCheckByte:
    case ImageVerdict::Empty:
    case ImageVerdict::TooLarge: break;
    }
    // check never sends anything, so it has no update to call off.
    return "Not a valid firmware image: flash would refuse it.";
}

void AddImageFields(JsonLine& line, const ImageSummary& summary) {
    line.Add("image_verdict", VerdictName(summary.verdict)).Add("image_size", summary.size);
    // The byte-level figures are written only for the two verdicts whose bytes were summed.
    if (summary.verdict == ImageVerdict::Good || summary.verdict == ImageVerdict::BadCheckByte) {
        line.Add("check_byte", static_cast<int64_t>(summary.checkByte));
        line.Add("sum_before", static_cast<int64_t>(summary.sumBefore));
        // The four header bytes go out as a JSON array of numbers.
        line.Add("header", std::vector<uint8_t>(summary.header, summary.header + 4));
        line.Add("blocks", summary.BlockWrites()).Add("full_blocks", summary.fullBlocks);
        line.Add("last_block_bytes", summary.lastBlockBytes);
        line.Add("transfer_checksum", static_cast<int64_t>(summary.transferSum));
    }
    // The OS error is written only when one was recorded.
    if (summary.osError != 0) line.Add("os_error", summary.osError);
}
