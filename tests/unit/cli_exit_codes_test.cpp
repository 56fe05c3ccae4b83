// The exit code each device-link result leads to: scripts depend on these numbers.
#include <gtest/gtest.h>

#include <cerrno>

#include "exit_codes.h"
#include "flash_end_words.h"
#include "flash_summary.h"
#include "scan_verdict.h"

namespace {

// One row of the table below: a result value, the exit code ExitCodeForResult must give it
// (compared as an int through ToInt), and the exact name ResultCodeName must return for it.
struct ExitCase {
    ResultCode result;
    int exitCode;
    const char* name;
};

// Besides the named results, three values with no name (-6, -9 and the positive 5) must all map to
// exit 5 and to "unknown result", so only RESULT_OK ever yields 0 and an unrecognised value counts
// as a port or I/O failure.
TEST(CliExitCodes, EveryResultHasItsExitCodeAndName) {
    const ExitCase cases[] = {
        {RESULT_OK, 0, "RESULT_OK"},
        {RESULT_FAILED, 5, "RESULT_FAILED"},
        {RESULT_NOT_OPEN, 5, "RESULT_NOT_OPEN"},
        {RESULT_REFUSED, 6, "RESULT_REFUSED"},
        {RESULT_WRITE_FAILED, 5, "RESULT_WRITE_FAILED"},
        {RESULT_READ_FAILED, 5, "RESULT_READ_FAILED"},
        {RESULT_BAD_RESPONSE, 6, "RESULT_BAD_RESPONSE"},
        {RESULT_DEVICE_ERROR, 6, "RESULT_DEVICE_ERROR"},
        {RESULT_EXT_CHECKSUM, 6, "RESULT_EXT_CHECKSUM"},
        {RESULT_BUFFERING_FAILED, 6, "RESULT_BUFFERING_FAILED"},
        {RESULT_INT_CHECKSUM, 6, "RESULT_INT_CHECKSUM"},
        {RESULT_BAD_IMAGE, 4, "RESULT_BAD_IMAGE"},
        {RESULT_FLASH_FAILED, 6, "RESULT_FLASH_FAILED"},
        {RESULT_SHORT_READ, 6, "RESULT_SHORT_READ"},
        {RESULT_BAD_ARGUMENT, 5, "RESULT_BAD_ARGUMENT"},
        {-6, 5, "unknown result"},
        {-9, 5, "unknown result"},
        {5, 5, "unknown result"},
    };
    for (const ExitCase& c : cases) {
        // The result value is streamed into the failure message so a failing row says which value
        // broke it.
        EXPECT_EQ(ToInt(ExitCodeForResult(c.result)), c.exitCode) << c.result;
        EXPECT_STREQ(ResultCodeName(c.result), c.name) << c.result;
    }
}

// Each entry is looked for as a substring anywhere in the help text, so its order and the text
// around it are free. The last entry spans a line break, so it also fixes where that sentence
// wraps.
TEST(CliExitCodes, HelpListsEveryExitCode) {
    const std::string help = ExitCodeHelpText();
    for (const char* line : {"  0  success", "  2  usage error", "  3  no unit found", "  4  bad image",
                             "  5  port or I/O failure", "  6  the unit refused", "  7  interrupted",
                             "  8  the update could not be confirmed",
                             "  9  list, info, check: standard output could not be written",
                             "a named port without\nsuch a unit counting 5 when it could not be opened and 3 otherwise"})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    // The link's result numbers are internal; the table says them in words.
    EXPECT_EQ(help.find("(-"), std::string::npos) << help;
}

// How a search that found nothing ends: the ports' fault only when none could be opened.
TEST(CliExitCodes, ASearchWithoutAnAnswerBlamesThePortsOnlyWhenNoneOpened) {
    // One search: the outcome of each port in order, the exit code and the headline prefix
    // expected, and an OS error copied into every port's report.
    struct Case {
        std::vector<PortOutcome> outcomes;
        int exitCode;
        const char* headline;
        uint32_t osError = 0;  // of every port's failed open
    };
    // With a single port that could not be opened the exit is 5, but adding a port that opened and
    // gave no answer turns it into 3, and so does an empty list: no ports at all is "not found",
    // never a port failure. Rows with an osError compare the whole sentence through its final
    // period.
    const Case cases[] = {
        {{PortOutcome::NoSuchPort}, 5, "Port P0 cannot be used: no such port"},
        {{PortOutcome::Busy}, 5, "Port P0 cannot be used: busy"},
        {{PortOutcome::CannotOpen}, 5, "Port P0 cannot be used: cannot be opened"},
#ifndef _WIN32
        {{PortOutcome::CannotOpen}, 5,
         "Port P0 cannot be used: no serial hardware behind it: the system has the port, its driver finds no UART.", EIO},
        {{PortOutcome::CannotOpen}, 5, "Port P0 cannot be used: not a serial port.", ENOTTY},
        // The system's words for a busy or absent port add nothing: they are left out.
        {{PortOutcome::Busy}, 5, "Port P0 cannot be used: busy: in use by another program.", EAGAIN},
        {{PortOutcome::NoSuchPort}, 5, "Port P0 cannot be used: no such port.", ENOENT},
#endif
        {{PortOutcome::NoSuchPort, PortOutcome::Busy}, 5, "None of the ports could be opened."},
        {{PortOutcome::NoSuchPort, PortOutcome::NoAnswer}, 3, "Device not found."},
        {{PortOutcome::NoAnswer}, 3, "Device not found."},
        {{}, 3, "Device not found."},
    };
    for (const Case& c : cases) {
        std::vector<PortReport> reports;
        for (PortOutcome outcome : c.outcomes) {
            PortReport report;
            // The name is built from the number of reports already added, so the ports are P0, P1
            // and so on in order, matching the "P0" the single-port headlines expect.
            report.port.name = std::string("P").append(std::to_string(reports.size()));  // GCC 12 overlap warning
            report.outcome = outcome;
            report.osError = c.osError;
            reports.push_back(report);
        }
        const ScanVerdict verdict = NothingAnswered(reports);
        EXPECT_EQ(ToInt(verdict.exit), c.exitCode) << c.headline;
        // rfind(prefix, 0) == 0 is a starts-with check: the real headline may carry more words
        // after the expected ones.
        EXPECT_EQ(verdict.headline.rfind(c.headline, 0), 0u) << verdict.headline;
    }
}

// A unit that was found but cannot take firmware ends with exit 3, the same code as no unit at
// all, and its headline joins the unit's description with its port name.
TEST(CliExitCodes, AUnitThatCannotTakeFirmwareIsNamedWithItsPort) {
    PortReport unit;
    unit.port.name = "COM3";
    unit.outcome = PortOutcome::Found;
    unit.description = "Tamberlin I v2.3.1";
    const ScanVerdict verdict = CannotTakeFirmware(unit);
    EXPECT_EQ(ToInt(verdict.exit), 3);
    EXPECT_EQ(verdict.headline, "Tamberlin I v2.3.1 on COM3 cannot take firmware.");
}

// flash --all: exit 0 only when every unit succeeded, else the first failure in port order.
TEST(CliExitCodes, SeveralUnitsEndWithTheFirstFailureInPortOrder) {
    // Only a successful unit gets a new version string in its FlashEnd; with the old version {1,
    // 5, 'A'} this lets the summary table show old -> new for it.
    const auto unit = [](const char* port, ExitCode exit, const char* headline, const char* detail) {
        UnitResult result;
        result.report.port.name = port;
        result.report.description = "Kestrale USB v1.5.A";
        result.report.version = {1, 5, 'A'};
        result.end = FlashEnd(exit, headline, detail, exit == ExitCode::Success ? "01.06.A" : "");
        return result;
    };
    // A named port without a unit to flash, at its place in port order.
    const auto missed = [](const char* port, PortOutcome outcome, size_t order) {
        PortReport report;
        report.port.name = port;
        report.outcome = outcome;
        return MissedPortOf(report, order);
    };
    // Copies the result and sets its order, which places a unit among the missed ports in port
    // order.
    const auto at = [](UnitResult result, size_t order) {
        result.order = order;
        return result;
    };
    struct Case {
        std::vector<UnitResult> results;
        int exitCode;
        const char* headline;
        std::vector<MissedPort> missed = {};
        const char* detail = "";
    };
    // In the second case p2's port failure (5) comes before p3's unit failure (6), so the exit is
    // 5 and not the larger code. In the last case the silent port at order 1 comes before u3's
    // failure at order 2, so the exit is 3 and the detail names the silent port.
    const Case cases[] = {
        {{unit("p1", ExitCode::Success, "", ""), unit("p2", ExitCode::Success, "", "")}, 0,
         "Both units were updated."},
        {{unit("p1", ExitCode::Success, "", ""), unit("p2", ExitCode::PortFailure, "Comm Write Failed", "p2: gone"),
          unit("p3", ExitCode::UnitFailure, "Update Failed!", "")},
         5, "1 of 3 units was updated."},
        {{unit("p1", ExitCode::Interrupted, "Interrupted", "Stopped after block 3 of 79")}, 7,
         "The unit was not updated."},
        {{unit("p1", ExitCode::Success, "", ""), unit("p2", ExitCode::NotConfirmed, "The update could not be confirmed.", "")},
         8, "1 of 2 units was updated."},
        {{unit("p1", ExitCode::Success, "", ""), unit("p2", ExitCode::Success, "", ""), unit("p3", ExitCode::Success, "", "")},
         0, "All 3 units were updated."},
        // Named ports with nothing to flash count in port order with the units.
        {{at(unit("u1", ExitCode::Success, "", ""), 0)}, 5, "The unit was updated; 2 named ports had no unit to update.",
         {missed("absent", PortOutcome::NoSuchPort, 1), missed("silent", PortOutcome::NoAnswer, 2)},
         "The first to fail: absent: no such port."},
        {{at(unit("u1", ExitCode::Success, "", ""), 0), at(unit("u3", ExitCode::UnitFailure, "Update Failed!", ""), 2)}, 3,
         "1 of 2 units was updated; 1 named port had no unit to update.", {missed("silent", PortOutcome::NoAnswer, 1)},
         "The first to fail: silent: no answer at 115200"},
    };
    // The detail is matched as a prefix, and the empty default detail matches any text.
    for (const Case& c : cases) {
        const FlashVerdict verdict = VerdictOf(c.results, c.missed);
        EXPECT_EQ(ToInt(verdict.exit), c.exitCode) << c.headline;
        EXPECT_EQ(verdict.headline, c.headline);
        EXPECT_EQ(verdict.detail.rfind(c.detail, 0), 0u) << verdict.detail;
    }
    // The table is built from the second case. p1's row shows the version before and after. p2's
    // detail already starts with its port name, so it stands alone on its line. ResultWords for
    // p3, whose detail is empty, gives its headline words.
    const std::string table = SummaryTable(cases[1].results);
    EXPECT_NE(table.find("p1    Kestrale USB v1.5.A  01.05.A -> 01.06.A  0.0 s  updated"), std::string::npos) << table;
    EXPECT_NE(table.find("\np2: gone\n"), std::string::npos) << "a detail naming its port is not prefixed again: " << table;
    EXPECT_EQ(ResultWords(cases[1].results[2]), "Update Failed!");
}

// One flash's outcome: its exit code and the words that say what was seen, never more.
TEST(CliExitCodes, AFlashOutcomeGivesItsExitCodeAndWords) {
    // One outcome of a single flash: how it was judged and why, the upload result, whether the
    // unit answered afterwards and with what version, whether the adapter vanished, and the exit
    // code and words expected.
    struct Case {
        const char* name;
        UpdateVerdict verdict;
        Doubt doubt;
        ResultCode result;
        bool answered;
        VersionTriple after;
        bool adapterGone;
        int exitCode;
        const char* words;  // in the headline or the detail
    };
    // Exit codes by verdict here: Updated 0, NotConfirmed 8, Stopped 7, Failed 6. The one
    // exception is a failure with the adapter gone, which gives 5, the port or I/O code.
    const Case cases[] = {
        {"updated", UpdateVerdict::Updated, Doubt::None, RESULT_OK, true, {1, 6, 'A'}, false, 0, "Uploaded 1000 bytes"},
        {"same_version", UpdateVerdict::Updated, Doubt::None, RESULT_OK, true, {1, 5, 'A'}, false, 0,
         "The version is still 01.05.A"},
        {"bytes_after", UpdateVerdict::NotConfirmed, Doubt::BytesAfterFinalStatus, RESULT_BAD_RESPONSE, true,
         {1, 5, 'A'}, false, 8, "1 more byte(s) after its final status 'O' (the first 'W'), so that status may not be the unit's own"},
        {"silent_after", UpdateVerdict::NotConfirmed, Doubt::SilentAfterSuccess, RESULT_OK, false, {0, 0, 0}, false,
         8, "then did not answer when asked. Wait a few seconds, run drusel-update --port COM3 info"},
        {"failure_new_version", UpdateVerdict::NotConfirmed, Doubt::NewVersionAfterFailure, RESULT_FLASH_FAILED, true,
         {1, 6, 'A'}, false, 8, "yet the unit reports a new version. Asked afterwards, the unit answers with version 01.06.A."},
        {"failed_old_version", UpdateVerdict::Failed, Doubt::None, RESULT_FLASH_FAILED, true, {1, 5, 'A'}, false, 6,
         "the unit answers with version 01.05.A, the one it had before"},
        // A unit of no known model is "the unit" in the headline; silence is not an invalid answer.
        {"failed_headline", UpdateVerdict::Failed, Doubt::None, RESULT_FLASH_FAILED, true, {1, 5, 'A'}, false, 6,
         "The firmware failed during the flash process: cold-reboot the unit and try again."},
        {"no_answer", UpdateVerdict::Failed, Doubt::None, RESULT_BAD_RESPONSE, false, {0, 0, 0}, false, 6,
         "The unit did not answer during the upload."},
        {"gone", UpdateVerdict::Failed, Doubt::None, RESULT_WRITE_FAILED, false, {0, 0, 0}, true, 5,
         "The adapter is gone"},
        {"stopped", UpdateVerdict::Stopped, Doubt::None, RESULT_FAILED, false, {0, 0, 0}, false, 7,
         "Stopped after block 2 of 4"},
    };
    // Every case shares this pre-flash report. Its version 01.05.A is what the same_version and
    // failed_old_version words are compared against.
    PortReport unit;
    unit.port.name = "COM3";
    unit.version = {1, 5, 'A'};
    for (const Case& c : cases) {
        FlashOutcome o;
        o.verdict = c.verdict;
        o.doubt = c.doubt;
        o.result = c.result;
        o.imageBytes = 1000;
        o.uploadRan = true;
        o.upload.result = c.result;
        o.upload.blocksTotal = 4;
        o.upload.block = 3;
        // The upload is shown ending at the final status when it succeeded or a doubt was raised,
        // and at a block otherwise. finalStatusRead follows from that choice.
        o.upload.endedAt = c.result == RESULT_OK || c.doubt != Doubt::None ? UploadStep::FinalStatus : UploadStep::Block;
        o.upload.finalStatusRead = o.upload.endedAt == UploadStep::FinalStatus;
        o.upload.finalStatus = 'O';
        o.upload.finalStatusListed = true;
        // Only the bytes_after case gets a byte behind the final 'O'. The 'W' set as that first
        // byte shows up only in that case's words.
        o.upload.bytesAfterFinalStatus = c.doubt == Doubt::BytesAfterFinalStatus ? 1 : 0;
        o.upload.firstByteAfterFinalStatus = 'W';
        o.unitAsked = c.answered;
        o.unitAnswered = c.answered;
        o.versionAfter = c.after;
        o.kindAfter = c.answered ? 1 : 0;
        o.adapterGone = c.adapterGone;
        // Set to the inverse of answered: a unit that gave no answer is treated as having been
        // sent nothing more.
        o.nothingMoreSent = !c.answered;
        const FlashEnd end = FlashEndOf(o, unit, 115200);
        EXPECT_EQ(ToInt(end.exit), c.exitCode) << c.name;
        // ExitCodeOf, given the outcome alone, must agree with the exit inside the full
        // FlashEndOf, so both ways of reaching the code stay in step.
        EXPECT_EQ(ToInt(ExitCodeOf(o)), c.exitCode) << c.name;
        // Headline and detail are joined with a space, so the expected words may sit in either
        // one.
        EXPECT_NE((end.headline + " " + end.detail).find(c.words), std::string::npos) << c.name << ": " << end.detail;
    }
}

}  // namespace
