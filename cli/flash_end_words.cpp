/*
 * Turns the FlashOutcome of one flash into a FlashEnd: an exit code, a headline, a detail text
 * and, where the unit answered afterwards, its version. FlashEndOf picks a builder by the
 * outcome's verdict (Updated, NotConfirmed, Stopped or Failed), and Failed hands a run without an
 * upload to SwitchFailed. The builders share small helpers that word how the port came back to its
 * base speed, what the unit answered when asked, and the next step for the user. Whatever code a
 * builder sets, FlashEndOf replaces it with ExitCodeOf's, so the exit code is decided in one
 * place.
 */
#include "flash_end_words.h"

#include <cstdio>

#include "flash_failure_text.h"
#include "result_headline.h"
#include "result_table.h"
#include "speed_return_text.h"
#include "unit_answer_text.h"
#include "version_text.h"

namespace {

constexpr size_t MESSAGE_CAPACITY = 128;
const char* const NOT_CONFIRMED = "The update could not be confirmed.";

// Two decimals and a unit: 3.456 becomes "3.46 s".
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// An empty side is dropped, so no leading, trailing or doubled space appears; Join("a", "") is
// "a".
std::string Join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + " " + b;
}

std::string Bps(int32_t speed) { return std::to_string(speed) + " bit/s"; }

const char* SwitchFailureText(SpeedSwitchState state) {
    switch (state) {
    case SpeedSwitchState::Refused: return "it refused";
    case SpeedSwitchState::NoAnswer: return "it did not answer";
    case SpeedSwitchState::NotSent: return "the request could not be written";
    case SpeedSwitchState::ReopenFailed: return "it accepted, but the port could not be reopened at that speed";
    case SpeedSwitchState::Accepted:
    case SpeedSwitchState::HostCannot: break;
    }
    // SwitchFailed words HostCannot itself and never passes it here; Accepted and any value
    // outside the switch fall back to the port wording.
    return "the port cannot run it";
}

std::string GoneText(const FlashOutcome& o) {
    // The OS error appears in parentheses only when OsErrorText gives a non-empty text for it.
    const std::string os = OsErrorText(o.osError);
    return "The adapter is gone" + (os.empty() ? std::string() : " (" + os + ")") +
           "; nothing more could be sent to the unit.";
}

// How unit and port came back to 115200, or why nothing more went out.
std::string BackText(const FlashOutcome& o) {
    // A gone adapter replaces the way-back text entirely instead of being joined to it.
    if (o.adapterGone) return GoneText(o);
    return WayBackText(o);
}

// What the unit answered when asked after the upload.
std::string AnswerNow(const FlashOutcome& o, const PortReport& unit) {
    if (!o.unitAnswered) return "Asked afterwards, the unit did not answer";
    const std::string now = VersionText(o.versionAfter);
    // The trailing clause is added only when VersionChanged reports no change from the scanned
    // version.
    return "Asked afterwards, the unit answers with version " + now +
           (o.VersionChanged(unit.version) ? "" : ", the one it had before");
}

std::string InfoStep(const PortReport& unit) {
    return "Wait a few seconds, run drusel-update --port " + unit.port.name +
           " info to see what it runs, then flash again if it is not the new version.";
}

FlashEnd SwitchFailed(const FlashOutcome& o, const PortReport& unit, int32_t speed) {
    const std::string headline = SwitchFailureHeadline(o, unit.kind);
    // HostCannot returns before any way-back text, with exit 5 and advice to lower --speed.
    if (o.switched.state == SpeedSwitchState::HostCannot)
        return {ExitCode::PortFailure, headline,
                unit.ShownName() + ": the port cannot run " + Bps(speed) +
                    ", so the unit was not asked to switch; nothing of the image was sent. Try a slower --speed."};
    std::string after = BackText(o);
    // When nothing more went out but the adapter is still there, the way-back text is replaced by
    // the warning that the unit may stay at the new speed.
    if (o.nothingMoreSent && !o.adapterGone)
        after = "Nothing more could be sent; the unit may talk at " + Bps(speed) + " until it is power-cycled.";
    // A unit that refuses a speed may take a lower one; 115200 needs no switch at all.
    const std::string next = o.switched.state == SpeedSwitchState::Refused
                                 ? " Try a lower --speed, or leave --speed out to upload at 115200 bit/s."
                                 : "";
    // Every other switch failure leaves here as exit 6; FlashEndOf sets the final code afterwards.
    return {ExitCode::UnitFailure, headline,
            Join(unit.ShownName() + ": the unit did not move to " + Bps(speed) + " (" +
                     SwitchFailureText(o.switched.state) + "); nothing of the image was sent." + next,
                 after)};
}

FlashEnd Stopped(const FlashOutcome& o, int32_t speed) {
    if (!o.uploadRan)
        return {ExitCode::Interrupted, "Interrupted before the upload began.",
                Join("Nothing of the image was sent.", BackText(o))};
    const UploadAccount& a = o.upload;
    // The shown block is a.block - 1, floored at 0: a.block 5 of 40 reads "Stopped after block 4
    // of 40", and a.block 0 reads block 0.
    return {ExitCode::Interrupted, LookupResultMessage(RESULT_FAILED).text,
            "Stopped after block " + std::to_string(a.block > 0 ? a.block - 1 : 0) + " of " +
                std::to_string(a.blocksTotal) + " at " + Bps(speed) +
                "; nothing more was sent, as the unit may still take bytes as image data: it may hold its old "
                "firmware or none. Power-cycle it, then run drusel-update again."};
}

// The unit's state after a failed upload: as it answers now, or why it was not asked.
std::string StateAfterFailure(const FlashOutcome& o, const PortReport& unit) {
    const UploadAccount& a = o.upload;
    // An upload that ended at no step or at the header is worded by FlashFailureStateAndNext
    // alone, with the gone-adapter sentence put in front when it applies.
    if (a.endedAt == UploadStep::None || a.endedAt == UploadStep::Header) {
        const std::string state = FlashFailureStateAndNext(a);
        return o.adapterGone ? Join(GoneText(o), state) : state;
    }
    // Past the header with nothing more sent, the unit's later answer is not used; the text offers
    // the gone adapter or the image-data risk as the reason, then power-cycling.
    if (o.nothingMoreSent) {
        const std::string why = o.adapterGone ? GoneText(o)
                                              : "Nothing more was sent, as the unit may still take bytes as image data.";
        return why + " It may hold its old firmware or none. Power-cycle it, then run drusel-update flash again.";
    }
    // A checksum result, outside or inside the unit, points the user at the image; every other
    // failure points at power-cycling.
    const std::string next = a.result == RESULT_EXT_CHECKSUM || a.result == RESULT_INT_CHECKSUM
                                 ? "Check the image with drusel-update check or ask for a new copy, then run "
                                   "drusel-update flash again."
                                 : "Power-cycle it, then run drusel-update flash again.";
    // The two endings differ only in the middle sentence: a silent unit may hold old firmware or
    // none, an answering one did not take the update.
    if (!o.unitAnswered)
        return Join(AnswerNow(o, unit) + ": it may hold its old firmware or none. " + next, BackText(o));
    return Join(AnswerNow(o, unit) + ". The update did not take. " + next, BackText(o));
}

FlashEnd Failed(const FlashOutcome& o, const PortReport& unit, int32_t speed) {
    // Without an upload, the failure is worded as a speed-switch failure.
    if (!o.uploadRan) return SwitchFailed(o, unit, speed);
    // The code from ExitCodeForResult is provisional; ExitCodeOf replaces it in FlashEndOf.
    return {ExitCodeForResult(o.result), FailureHeadline(o, unit.kind),
            unit.ShownName() + ": " + FlashFailureWhat(o.upload, OsErrorText(o.osError)) + ". " +
                StateAfterFailure(o, unit)};
}

// What disagreed, in the order it was seen.
std::string DoubtText(const FlashOutcome& o) {
    const UploadAccount& a = o.upload;
    switch (o.doubt) {
    case Doubt::UnlistedFinalSameVersion:
        return "the unit ended with " + AnswerByteText(a.finalStatus) +
               ", which is not one of its documented answers, and its version did not change";
    case Doubt::SilentAfterSuccess:
        return "the unit reported success (" + QuotedByte(a.finalStatus) + ") after the last block, then did not "
               "answer when asked";
    case Doubt::NewVersionAfterFailure:
        return FlashFailureWhat(a, OsErrorText(o.osError)) + ", yet the unit reports a new version";
    case Doubt::BytesAfterFinalStatus: return FlashFailureWhat(a, OsErrorText(o.osError));
    case Doubt::None: break;
    }
    return "the unit's answers disagree";
}

FlashEnd NotConfirmed(const FlashOutcome& o, const PortReport& unit) {
    std::string detail = unit.ShownName() + ": " + DoubtText(o) + ". ";
    // After success followed by silence there is no answer to report, so only that doubt leaves
    // out the AnswerNow sentence.
    if (o.doubt != Doubt::SilentAfterSuccess) detail += AnswerNow(o, unit) + ". ";
    detail += InfoStep(unit);
    // The version slot stays empty unless the unit answered afterwards.
    return {ExitCode::NotConfirmed, NOT_CONFIRMED, Join(detail, BackText(o)),
            o.unitAnswered ? VersionText(o.versionAfter) : std::string()};
}

FlashEnd Updated(const FlashOutcome& o, const PortReport& unit) {
    const UploadAccount& a = o.upload;
    char message[MESSAGE_CAPACITY];
    FormatSuccessMessage(o.kindAfter, o.versionAfter, message, sizeof message);
    std::string headline = message;
    const std::string after = VersionText(o.versionAfter);
    // A success whose version matches the scanned one gets the unchanged-version headline instead
    // of the formatted success message.
    if (!o.VersionChanged(unit.version)) headline = VersionUnchangedText(after);
    std::string said = UnlistedBlockAnswersText(a.unlistedAnswers, a.blocksTotal, a.firstUnlistedAnswer);
    // An unlisted final status is added only if it was actually read.
    if (a.finalStatusRead && !a.finalStatusListed) said = Join(said, UnlistedFinalStatusText(a.finalStatus));
    const std::string timing = "Uploaded " + std::to_string(o.imageBytes) + " bytes in " + Seconds(o.uploadSeconds) + ".";
    return {ExitCode::Success, headline, Join(Join(timing, said), BackText(o)), after};
}

}  // namespace

std::string WayBackText(const FlashOutcome& o) {
    // "After programming" only where the unit did program; a failed upload is said as such.
    if (!o.uploadRan || o.verdict == UpdateVerdict::Updated || o.result == RESULT_OK) return SpeedReturnText(o.back);
    return SpeedReturnText(o.back, o.verdict == UpdateVerdict::Failed ? "after the failed upload" : "after the upload");
}

ExitCode ExitCodeOf(const FlashOutcome& o) {
    switch (o.verdict) {
    case UpdateVerdict::Updated: return ExitCode::Success;
    case UpdateVerdict::NotConfirmed: return ExitCode::NotConfirmed;
    case UpdateVerdict::Stopped: return ExitCode::Interrupted;
    case UpdateVerdict::Failed: break;
    }
    // These two match the codes SwitchFailed chose, so a run without an upload gets 5 or 6 from
    // the switch state whatever o.result holds.
    if (!o.uploadRan && o.switched.state == SpeedSwitchState::HostCannot) return ExitCode::PortFailure;
    if (!o.uploadRan && o.switched.state == SpeedSwitchState::Refused) return ExitCode::UnitFailure;
    return ExitCodeForResult(o.result);
}

FlashEnd FlashEndOf(const FlashOutcome& o, const PortReport& unit, int32_t speed) {
    FlashEnd end;
    switch (o.verdict) {
    case UpdateVerdict::Updated: end = Updated(o, unit); break;
    case UpdateVerdict::NotConfirmed: end = NotConfirmed(o, unit); break;
    case UpdateVerdict::Stopped: end = Stopped(o, speed); break;
    case UpdateVerdict::Failed: end = Failed(o, unit, speed); break;
    }
    // The builder's exit code is always overwritten here, so changing a code only inside a builder
    // has no effect on the result.
    end.exit = ExitCodeOf(o);
    return end;
}
