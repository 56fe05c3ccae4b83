/*
 * Builds the command line's headline for a failed flash or a failed speed switch from the
 * outcome's result code and the upload's account, naming the unit by its model. For a bad
 * response, the step the upload ended at tells a refused header, a missing answer and a wrong
 * answer apart. Results without wording of their own fall back to the text of LookupResultMessage.
 */
#include "result_headline.h"

#include "device_text.h"
#include "result_table.h"

namespace {

// A missing answer, as the upload's account tells it apart from a wrong one.
bool NoAnswer(const UploadAccount& a) {
    // While sending blocks, the answer is missing when fewer blocks were answered than the block
    // reached; at the final status, when the status was never read. An end at any other step
    // counts as a wrong answer.
    if (a.endedAt == UploadStep::Block) return a.blocksAnswered < a.block;
    if (a.endedAt == UploadStep::FinalStatus) return !a.finalStatusRead;
    return false;
}

std::string Capitalized(std::string text) {
    // Only an ASCII lowercase first letter changes: "the Kestrale USB" becomes "The Kestrale USB".
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

}  // namespace

std::string TheModel(DeviceKind kind) {
    const std::string model = ModelName(kind);
    // A kind with an empty model name is called "the unit".
    return model.empty() ? "the unit" : "the " + model;
}

std::string FailureHeadline(const FlashOutcome& o, DeviceKind kind) {
    const std::string unit = TheModel(kind);
    const UploadAccount& a = o.upload;
    switch (o.result) {
    case RESULT_REFUSED: return Capitalized(unit) + " refused the image.";
    case RESULT_BAD_RESPONSE:
        // A bad response at the header step is read as a refused upload, before any test for a
        // missing answer.
        if (a.endedAt == UploadStep::Header) return Capitalized(unit) + " did not accept the upload.";
        if (NoAnswer(a)) return Capitalized(unit) + " did not answer during the upload.";
        return Capitalized(unit) + " returned an invalid response.";
    case RESULT_EXT_CHECKSUM:
        return "The firmware image is invalid or corrupt, or the upload failed: " + unit +
               " found the transfer checksum wrong.";
    case RESULT_INT_CHECKSUM:
        return "The firmware image is invalid or corrupt: " + unit + " found its internal checksum wrong.";
    case RESULT_FLASH_FAILED:
        return "The firmware failed during the flash process: cold-reboot " + unit + " and try again.";
    default: break;
    }
    return LookupResultMessage(o.result).text;
}

std::string SwitchFailureHeadline(const FlashOutcome& o, DeviceKind kind) {
    const std::string unit = Capitalized(TheModel(kind));
    // Only a refusal and a missing answer have words of their own; every other switch state takes
    // the table's text for the result.
    switch (o.switched.state) {
    case SpeedSwitchState::Refused: return unit + " refused the faster speed.";
    case SpeedSwitchState::NoAnswer: return unit + " did not answer the request for a faster speed.";
    case SpeedSwitchState::NotSent:
    case SpeedSwitchState::ReopenFailed:
    case SpeedSwitchState::HostCannot:
    case SpeedSwitchState::Accepted: break;
    }
    return LookupResultMessage(o.result).text;
}
