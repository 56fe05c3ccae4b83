// The one image source: open, size, read whole, check. Every failure names its step, the
// result an upload returns for it and the system's error taken at that step.
#include "image_source.h"

#include <new>
#include <utility>


namespace {

ImageSource Failed(ImageReadFailure failure, ResultCode result, uint32_t osError) {
    ImageSource source;
    source.verdict = ImageVerdict::Unreadable;
    source.failure = failure;
    source.result = result;
    source.osError = osError;
    return source;
}

// Reads until `bytes` is full or the file ends; a regular file may hand its bytes over in
// more than one read. Failed() when a read fails or the file ends early.
bool ReadWhole(ImageFileHandle file, std::vector<uint8_t>* bytes, ImageSource* failed) {
    size_t done = 0;
    while (done < bytes->size()) {
        uint32_t received = 0;
        if (!ImageFileRead(file, bytes->data() + done, static_cast<uint32_t>(bytes->size() - done), &received)) {
            *failed = Failed(ImageReadFailure::Read, RESULT_READ_FAILED, SerialLastError());
            return false;
        }
        if (received == 0) break;
        done += received;
    }
    if (done == bytes->size()) return true;
    *failed = Failed(ImageReadFailure::EndedEarly, RESULT_READ_FAILED, 0);
    return false;
}

// Everything after a successful open; the caller closes the file.
ImageSource ReadOpenFile(ImageFileHandle file) {
    uint64_t size = 0;
    if (!ImageFileSize(file, &size)) return Failed(ImageReadFailure::Size, RESULT_FAILED, SerialLastError());
    // Refused before any buffer: an empty file has no check byte, and the header cannot
    // announce more than 65,536 bytes.
    if (CheckImageSize(size) != ImageVerdict::Good) {
        ImageSource source;
        static_cast<ImageCheck&>(source) = CheckImage(nullptr, size);
        source.result = RESULT_BAD_IMAGE;
        return source;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return Failed(ImageReadFailure::Memory, RESULT_FAILED, 0);
    }
    ImageSource failed;
    if (!ReadWhole(file, &bytes, &failed)) return failed;
    return ImageSourceOf(std::move(bytes));
}

}  // namespace

ImageSource ImageSourceOf(std::vector<uint8_t> bytes) {
    ImageSource source;
    static_cast<ImageCheck&>(source) = CheckImage(bytes.data(), bytes.size());
    source.result = source.verdict == ImageVerdict::Good ? RESULT_OK : RESULT_BAD_IMAGE;
    source.bytes = std::move(bytes);
    return source;
}

ImageSource ReadImageSourceHeld(const char* path, ImageFileHandle* held) {
    *held = path != nullptr ? ImageFileOpen(path) : nullptr;
    if (*held == nullptr) {
        const uint32_t error = path != nullptr ? SerialLastError() : 0;
        if (error != 0 && ImageFileErrorIsNotRegular(error)) return Failed(ImageReadFailure::NotRegularFile, RESULT_FAILED, 0);
        return Failed(ImageReadFailure::Open, RESULT_FAILED, error);
    }
    return ReadOpenFile(*held);
}

ImageSource ReadImageSource(const char* path) {
    ImageFileHandle file = nullptr;
    ImageSource source = ReadImageSourceHeld(path, &file);
    if (file != nullptr) ImageFileClose(file);
    return source;
}
