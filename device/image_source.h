// The one image source: a firmware image file opened, read whole and checked, for every
// caller that sends or judges a file (the dialog's upload, the command-line tool's check
// and flash forms). What it returns is checked once; the upload takes it as it stands.
#pragma once
#include <cstdint>
#include <vector>

#include "image_check.h"
#include "image_file.h"
#include "result_code.h"

// The step at which a file could not be read (None when it was read whole, or judged by
// its size alone).
enum class ImageReadFailure {
    None,
    Open,            // the file cannot be opened
    NotRegularFile,  // the path names a pipe, a device or the like
    Size,            // its size cannot be read
    Memory,          // no room for its bytes
    Read,            // a read failed
    EndedEarly,      // the reads ended before the size the file announced
};

struct ImageSource : ImageCheck {
    std::vector<uint8_t> bytes;        // the image as read; empty unless it was read whole
    ResultCode result = RESULT_FAILED;  // what an upload of this file returns before sending anything
    uint32_t osError = 0;               // the system's error at the failing step, 0 when none
    ImageReadFailure failure = ImageReadFailure::None;
};

// Opens, sizes, reads and checks the file at `path`. A size no header can announce (empty,
// or larger than 65,536 bytes) is judged without reading. result: RESULT_OK for a good
// image; RESULT_BAD_IMAGE for a bad size or check byte; RESULT_READ_FAILED for a failed or
// short read; RESULT_FAILED when it cannot be opened, sized or held.
ImageSource ReadImageSource(const char* path);
// The same, leaving the file open in *held (null when it did not open) for the caller to
// close: an upload holds its file exclusively until it has sent it.
ImageSource ReadImageSourceHeld(const char* path, ImageFileHandle* held);
// The same judgement of bytes already in memory (never a read failure).
ImageSource ImageSourceOf(std::vector<uint8_t> bytes);
