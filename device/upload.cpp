// DeviceLink::UploadFirmware and its in-memory forms: send a checked firmware image to the unit.
//
// The image (1 to 65,536 bytes, its last byte the additive checksum of the others) is read
// whole and sent unchanged: a 4-byte 'f' header, then 256-byte blocks, each answered by
// one byte, the last block carrying T (the sum of the whole image) as an extra byte, then
// one final status byte. Every answer must arrive within 6000 ms; an answer that does not
// come is a failure at every step, never "go on" and never success.
//
// Before each block the input already waiting is discarded (input only): the unit answers
// a block only once it has it whole and sends the final status only after its last
// answer, so nothing it is entitled to send waits then, and a stray byte shifts answers no
// further than the block it arrived in. A discarded '?' or 'R' ends the upload as that
// answer would. The discard's own failure is not acted on, like the purge before the header.
//
// The image comes from the one image source (image_source.h), checked there once.
// Every path ends in the same closing steps: read time-out back to 300 ms, idle 1,
// progress position 0; the file form then closes the image file.
#include <cstring>

#include "answer_tables.h"
#include "device_link.h"
#include "image_check.h"
#include "image_source.h"
#include "upload_account.h"

namespace {

// One whole write; a write that sent fewer bytes than asked is as failed as one that erred.
// The OS error of a failed write goes to *osError at once (0 for a short write).
ResultCode WriteWhole(PortHandle port, const uint8_t* data, uint32_t count, uint32_t* osError) {
    uint32_t written = 0;
    if (!SerialWrite(port, data, count, &written)) {
        *osError = SerialLastError();
        return RESULT_WRITE_FAILED;
    }
    return written == count ? RESULT_OK : RESULT_WRITE_FAILED;
}

// One answer byte within the read time-out. No byte at all is a bad response.
ResultCode ReadAnswer(PortHandle port, uint8_t* answer, uint32_t* osError) {
    uint32_t received = 0;
    if (!SerialRead(port, answer, 1, &received)) {
        *osError = SerialLastError();
        return RESULT_READ_FAILED;
    }
    if (received != 1) return RESULT_BAD_RESPONSE;
    return RESULT_OK;
}

constexpr uint32_t DISCARD_CHUNK_BYTES = 64;
// A line that keeps talking is not emptied forever: what is left is read as the answer.
constexpr uint32_t DISCARD_MAX_ROUNDS = 16;

// Takes the input already waiting, without waiting for more, handing each byte to
// `visit`; returns the count taken. A failing take ends it quietly.
template <typename Visit>
uint32_t TakeWaitingInput(PortHandle port, Visit visit) {
    uint8_t chunk[DISCARD_CHUNK_BYTES];
    uint32_t count = 0;
    for (uint32_t round = 0; round < DISCARD_MAX_ROUNDS; ++round) {
        uint32_t taken = 0;
        if (!SerialDiscardInput(port, chunk, sizeof chunk, &taken)) break;
        for (uint32_t k = 0; k < taken; ++k) visit(count + k, chunk[k]);
        count += taken;
        if (taken < sizeof chunk) break;
    }
    return count;
}

// Empties the input before block `index` (0-based), counting and logging what it held.
// RESULT_OK, or the failure a discarded '?' or 'R' stands for.
ResultCode DiscardStrayInput(PortHandle port, const LogSink* log, uint32_t index, UploadAccount* account) {
    ResultCode result = RESULT_OK;
    uint8_t first = 0;
    const uint32_t count = TakeWaitingInput(port, [&](uint32_t position, uint8_t byte) {
        if (position == 0) first = byte;
        ResultCode stop = RESULT_OK;
        if (result == RESULT_OK && JudgeBlockAnswer(byte, &stop) == BlockVerdict::Stop) {
            result = stop;
            account->endedByStrayByte = true;
            account->strayEndingByte = byte;
        }
    });
    if (count > 0) {
        account->strayBytesDiscarded += count;
        WriteLog(log, "Quorvantis: %u stray byte(s) discarded before block %u (first 0x%02X).",
                 static_cast<unsigned>(count), static_cast<unsigned>(index + 1), static_cast<unsigned>(first));
    }
    return result;
}

// Bytes came after the final status: counted, logged, and the upload is a bad response.
ResultCode BadResponseAfterStatus(const LogSink* log, uint32_t count, uint8_t first, UploadAccount* account) {
    account->bytesAfterFinalStatus = count;
    account->firstByteAfterFinalStatus = first;
    WriteLog(log, "Quorvantis: %u byte(s) after the final status 0x%02X (first 0x%02X): the status read may not be the unit's.",
             static_cast<unsigned>(count), static_cast<unsigned>(account->finalStatus), static_cast<unsigned>(first));
    return RESULT_BAD_RESPONSE;
}

// Watches the line for `windowMs` after the final status. `judged` is the status's own
// result; any byte in the window turns it into a bad response.
ResultCode WatchAfterFinalStatus(PortHandle port, const LogSink* log, uint32_t windowMs, ResultCode judged,
                                 UploadAccount* account) {
    uint8_t first = 0;
    uint32_t count = 0;
    if (windowMs == 0) {
        // No window: only what already waits (a zero time-out would not bound a read).
        count = TakeWaitingInput(port, [&](uint32_t position, uint8_t byte) {
            if (position == 0) first = byte;
        });
        return count == 0 ? judged : BadResponseAfterStatus(log, count, first, account);
    }
    // One read bounded by the window alone (the closing steps restore the time-out): it
    // returns at the first pause after a byte, or empty when the window passes.
    SerialTimeouts timeouts{};
    if (!SerialGetTimeouts(port, &timeouts)) return judged;
    timeouts.readTotalTimeoutConstant = windowMs;
    if (!SerialSetTimeouts(port, &timeouts)) return judged;
    uint8_t seen[DISCARD_CHUNK_BYTES];
    if (!SerialRead(port, seen, sizeof seen, &count) || count == 0) return judged;
    first = seen[0];
    count += TakeWaitingInput(port, [](uint32_t, uint8_t) {});
    return BadResponseAfterStatus(log, count, first, account);
}

// The link's own reasons to refuse an upload, whatever the image: RESULT_OK when none.
ResultCode LinkRefusal(bool sourceGiven, int32_t protocolFlags, int32_t portOpen) {
    if (!sourceGiven) return RESULT_FAILED;
    if ((protocolFlags & PROTOCOL_FLAG_TAKES_FIRMWARE) == 0) return RESULT_REFUSED;
    if (portOpen == 0) return RESULT_NOT_OPEN;
    return RESULT_OK;
}

}  // namespace

ResultCode DeviceLink::UploadFirmware(const char* imagePath, const ProgressTarget* progress) {
    // Checking: nothing goes to the port until the image has passed. The file stays
    // held, exclusively, until the transfer is over.
    const ResultCode refusal = LinkRefusal(imagePath != nullptr, protocolFlags, portOpen);
    if (refusal != RESULT_OK) return SendImage(refusal, nullptr, ImageCheck{}, progress);
    ImageFileHandle file = nullptr;
    const ImageSource image = ReadImageSourceHeld(imagePath, &file);
    const ResultCode result = SendImage(image.result, image.bytes.data(), image, progress);
    if (file != nullptr) ImageFileClose(file);
    return result;
}

ResultCode DeviceLink::UploadImage(const ImageSource& image, const ProgressTarget* progress) {
    ResultCode result = LinkRefusal(true, protocolFlags, portOpen);
    if (result == RESULT_OK) result = image.result;
    return SendImage(result, image.bytes.data(), image, progress);
}

ResultCode DeviceLink::UploadFirmwareImage(const uint8_t* image, uint32_t size, const ProgressTarget* progress) {
    ImageCheck check;
    ResultCode result = LinkRefusal(image != nullptr, protocolFlags, portOpen);
    if (result == RESULT_OK) {
        check = CheckImage(image, size);  // a size no header can announce is judged without the bytes
        if (check.verdict != ImageVerdict::Good) result = RESULT_BAD_IMAGE;
    }
    return SendImage(result, image, check, progress);
}

// The transfer of a checked image; `checked` is the checking's result, and nothing is
// sent unless it is RESULT_OK. Ends with the closing steps on every path.
ResultCode DeviceLink::SendImage(ResultCode checked, const uint8_t* image, const ImageCheck& check,
                                 const ProgressTarget* progress) {
    ResultCode result = checked;
    UploadAccount account;
    if (result == RESULT_OK) {
        const uint32_t fullBlocks = check.fullBlocks;
        const uint32_t remainder = check.lastBlockBytes;
        const uint32_t blocks = check.BlockWrites();
        account.blocksTotal = blocks;
        account.endedAt = UploadStep::Header;

        NotifyProgress(progress, ProgressEvent::SetRange, static_cast<int32_t>(fullBlocks + 1));
        NotifyProgress(progress, ProgressEvent::SetStep, 1);
        NotifyProgress(progress, ProgressEvent::SetPos, 0);

        idle = 0;
        SetReadTimeout(TRANSFER_READ_TIMEOUT_MS);
        SerialPurge(portHandle);

        uint8_t answer = 0;
        result = WriteWhole(portHandle, check.header, sizeof check.header, &account.osError);
        if (result == RESULT_OK) result = ReadAnswer(portHandle, &answer, &account.osError);
        if (result == RESULT_OK && answer != ANSWER_ACCEPTED) result = RESULT_BAD_RESPONSE;

        uint8_t block[UPLOAD_BLOCK_BYTES + 1];
        for (uint32_t i = 0; result == RESULT_OK && i < blocks; ++i) {
            // From here on the step is block i + 1: the one about to go, or not sent at a stop.
            account.endedAt = UploadStep::Block;
            account.block = i + 1;
            if (cancelRequested != nullptr && cancelRequested->load()) {
                result = RESULT_FAILED;
                account.stoppedOnRequest = true;
                break;
            }
            result = DiscardStrayInput(portHandle, logSink, i, &account);
            if (result != RESULT_OK) break;
            const bool last = i + 1 == blocks;
            const uint32_t length = last && remainder != 0 ? remainder : UPLOAD_BLOCK_BYTES;
            std::memcpy(block, image + static_cast<size_t>(i) * UPLOAD_BLOCK_BYTES, length);
            uint32_t sendCount = length;
            if (last) block[sendCount++] = check.transferSum;

            result = WriteWhole(portHandle, block, sendCount, &account.osError);
            if (result == RESULT_OK) {
                ++account.blocksWritten;
                result = ReadAnswer(portHandle, &answer, &account.osError);
            }
            if (result != RESULT_OK) break;
            ++account.blocksAnswered;
            const BlockVerdict verdict = JudgeBlockAnswer(answer, &result);
            if (verdict == BlockVerdict::Step) NotifyProgress(progress, ProgressEvent::StepIt, 0);
            if (verdict == BlockVerdict::GoOn && account.unlistedAnswers++ == 0) account.firstUnlistedAnswer = answer;
        }

        if (result == RESULT_OK) {
            account.endedAt = UploadStep::FinalStatus;
            result = ReadAnswer(portHandle, &answer, &account.osError);
        }
        if (result == RESULT_OK) {
            account.finalStatusRead = true;
            account.finalStatus = answer;
            account.finalStatusListed = IsListedFinalStatus(answer);
            result = WatchAfterFinalStatus(portHandle, logSink, finalStatusWindowMs, JudgeFinalStatus(answer), &account);
        }
    }
    account.result = result;
    lastUpload = account;

    // Closing steps, on every path.
    SetReadTimeout(DEFAULT_READ_TIMEOUT_MS);
    idle = 1;
    NotifyProgress(progress, ProgressEvent::SetPos, 0);
    return result;
}
