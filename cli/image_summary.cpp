/*
 * Wraps the image source's reading and judgement in a summary that adds a read failure in words.
 * Both entry points go through Summarized, which moves the source into the summary's base part and
 * sets the problem text. ReadImageSummary then reads one byte of a file judged Empty, only to say
 * which kind of empty it is.
 */
#include "image_summary.h"

#include <cstdio>
#include <fstream>
#include <utility>

namespace {

const char* ProblemOf(ImageReadFailure failure) {
    switch (failure) {
    case ImageReadFailure::None: return "";
    case ImageReadFailure::Open: return "cannot open the image file";
    case ImageReadFailure::NotRegularFile:
        return "not a regular file (a pipe, a device or the like); give the path of an image file";
    case ImageReadFailure::Size: return "cannot read the image file's size";
    case ImageReadFailure::Memory: return "no memory to hold the image file";
    case ImageReadFailure::Read: return "cannot read the image file";
    case ImageReadFailure::EndedEarly: return "the image file ended before its size";
    }
    return "cannot read the image file";
}

ImageSummary Summarized(ImageSource source) {
    ImageSummary summary;
    // Assigns the moved source to the base part, leaving problem and hasBytesDespiteSize to be set
    // after it.
    static_cast<ImageSource&>(summary) = std::move(source);
    // A failure of None gives an empty problem text.
    summary.problem = ProblemOf(summary.failure);
    return summary;
}

}  // namespace

ImageSummary SummarizeImage(const std::vector<uint8_t>& bytes) { return Summarized(ImageSourceOf(bytes)); }

ImageSummary ReadImageSummary(const char* path) {
    ImageSummary summary = Summarized(ReadImageSource(path));
    // Files made up by the system on reading report no size: one byte read tells them
    // apart from a truly empty file. Only to say which it is; the verdict stands.
    if (summary.verdict == ImageVerdict::Empty) {
        std::ifstream file(path, std::ios::binary);
        // True only when the file opens and yields at least one byte; a file that cannot be opened
        // gives false.
        summary.hasBytesDespiteSize = file && file.get() != std::ifstream::traits_type::eof();
    }
    return summary;
}

// Each byte becomes two uppercase hex digits with one space between bytes, so {0x0A, 0xFF} gives
// "0A FF" and a count of 0 gives an empty string.
std::string HexBytes(const uint8_t* bytes, size_t count) {
    std::string text;
    char hex[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        if (i != 0) text += ' ';
        text += hex;
    }
    return text;
}
