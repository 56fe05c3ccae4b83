// The offline image check: what the upload would make of a file, without a port.
//
// The figures are the device link's own image source and check (image_source.h): the
// header that would announce the image and the blocks it would go out in, so a user can
// check a file before touching a unit. The flash forms send these very bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image_source.h"

// The image source's judgement, and for an unreadable file what failed, in words.
struct ImageSummary : ImageSource {
    std::string problem;  // for Unreadable: what failed ("cannot open", ...)
    // For Empty: the system said 0 bytes, yet a byte could be read (/proc/self/status).
    bool hasBytesDespiteSize = false;
};

// The summary of an image held in memory (never Unreadable); it keeps the bytes.
ImageSummary SummarizeImage(const std::vector<uint8_t>& bytes);
// Reads the file through the image source; a file larger than 65,536 bytes is judged by
// its size and not read.
ImageSummary ReadImageSummary(const char* path);

// "66 01 2C 93"
std::string HexBytes(const uint8_t* bytes, size_t count);
