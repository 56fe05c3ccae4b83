// image_file.h over the FakeImageFile script.
#include "upload_image_file_fake.h"

#include <algorithm>
#include <cstring>

#include "image_file.h"

namespace {
// The address of this variable is the only handle that the size, read and close functions accept.
int sentinel;  // the one handle this layer gives out
}

FakeImageFile& FakeImageFile::Get() {
    static FakeImageFile instance;
    return instance;
}

// Assigning a default-constructed object clears the script, the content, the read position and
// every counter.
void FakeImageFile::Reset() { *this = FakeImageFile{}; }

void FakeImageFile::SetContent(std::vector<uint8_t> bytes) {
    content = std::move(bytes);
    reportedSize = content.size();
}

ImageFileHandle ImageFileOpen(const char* path) {
    FakeImageFile& f = FakeImageFile::Get();
    // A refused open returns null and does not count as an open.
    if (path == nullptr || f.openFails) return nullptr;
    ++f.opens;
    return &sentinel;
}

bool ImageFileSize(ImageFileHandle file, uint64_t* size) {
    FakeImageFile& f = FakeImageFile::Get();
    if (file != &sentinel || f.sizeFails) return false;
    *size = f.reportedSize;
    return true;
}

bool ImageFileRead(ImageFileHandle file, void* data, uint32_t count, uint32_t* received) {
    FakeImageFile& f = FakeImageFile::Get();
    // Every call counts as a read, even one that fails, and it reports zero bytes unless it
    // succeeds.
    ++f.reads;
    *received = 0;
    if (file != &sentinel || f.readFails) return false;
    uint64_t end = f.content.size();
    if (f.readDeliversAtMost >= 0) end = std::min<uint64_t>(end, static_cast<uint64_t>(f.readDeliversAtMost));
    // Clamping the position to the end keeps the subtraction from wrapping. With 300 bytes and a
    // cap of 299, a 300-byte request gets 299, and the next request gets 0.
    uint64_t n = std::min<uint64_t>(count, end - std::min<uint64_t>(end, f.position));
    // With readChunk 128, a 300-byte file arrives as 128, 128 and 44 bytes.
    if (f.readChunk > 0) n = std::min<uint64_t>(n, f.readChunk);
    if (n > 0) std::memcpy(data, f.content.data() + f.position, static_cast<size_t>(n));
    f.position += n;
    *received = static_cast<uint32_t>(n);
    return true;
}

bool ImageFileErrorIsNotRegular(uint32_t) { return false; }

void ImageFileClose(ImageFileHandle file) {
    // Only a handle from ImageFileOpen counts as a close.
    if (file == &sentinel) ++FakeImageFile::Get().closes;
}
