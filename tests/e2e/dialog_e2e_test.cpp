// The Windows dialog end to end: what a user sees and what reaches the unit, for start-up,
// updates, failures, the picker and closing. Each scenario starts the program afresh.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "dialog_scenario.h"
#include "sim_bench.h"

namespace {

// Text the Update! button shows while an upload runs; scenarios wait for it to know an update
// began, and compare with it to prove one is still running.
const std::string kUpdating = "Updating...";
// Identification bytes sent to each port tried; a port whose log holds exactly this was only asked
// for its version and sent nothing else.
const char kVersionQuery[] = "VV";

// Builds one Fault for UnitConfig::faults; byte carries the value for AnswerByte, the only action
// used here, and is 0 when not given.
Fault FaultAt(FaultStep step, int index, FaultAction action, uint8_t byte = 0) {
    Fault fault;
    fault.step = step;
    fault.index = index;
    fault.action = action;
    fault.byte = byte;
    return fault;
}

// "max=M distinct=D range=R samples=S" from watch-progress.
struct ProgressWatch {
    // A field stays -1 when its key is missing from the reply, so a missing range or distinct
    // shows as -1 in the failure message instead of passing as 0.
    long max = -1, distinct = -1, range = -1, samples = -1;
};

// Splits the reply at whitespace and reads each key=value token, so "max=94 distinct=12 range=94
// samples=300" sets all four fields. A token with no '=' is skipped and an unknown key is ignored;
// a value that is not a number makes std::stol throw, which ends the test with an exception.
ProgressWatch ParseProgressWatch(const std::string& text) {
    ProgressWatch watch;
    std::istringstream in(text);
    std::string field;
    while (in >> field) {
        size_t eq = field.find('=');
        if (eq == std::string::npos) continue;
        long value = std::stol(field.substr(eq + 1));
        std::string key = field.substr(0, eq);
        if (key == "max") watch.max = value;
        if (key == "distinct") watch.distinct = value;
        if (key == "range") watch.range = value;
        if (key == "samples") watch.samples = value;
    }
    return watch;
}

// Control ids go into driver commands as decimal text, as in "click " + Id(IDOK_BUTTON).
std::string Id(int id) { return std::to_string(id); }

}  // namespace

// --- Start-up -------------------------------------------------------------------------

TEST_F(DialogScenario, ShowsTheKestraleOnCom2AfterTryingCom1AndCancelEndsWithExitCode0) {
    // COM1 answers nothing, COM2 holds a USB Kestrale at 1.5.A and COM3 a Grist & Pell; PlaceUnits
    // gives every other port no unit.
    UnitConfig silent = UnitConfig::Silent();
    PlaceUnits({{1, silent}, {2, UnitConfig::Kestrale('U', {1, 5, 'A'})}, {3, UnitConfig::GristPell()}});
    ASSERT_TRUE(StartDialog());

    // The description spells out the kind ('U' gives "USB") and the version as given, while the
    // version field pads each number to two digits: {1, 5, 'A'} reads "01.05.A".
    EXPECT_EQ(Text(ID_HW_DESCRIPTION), "Kestrale USB v1.5.A");
    EXPECT_EQ(Text(ID_FW_VERSION), "01.05.A");
    EXPECT_EQ(Text(ID_IMAGE_PATH), "");
    ExpectButtonsRestored();
    // COM1 was asked first and stayed silent; the search ended at COM2.
    EXPECT_EQ(Bytes(SimBench::Get().HostBytes(1)), kVersionQuery);
    // Only the first two bytes are compared, since the unit that answered may be sent more after
    // the query.
    EXPECT_EQ(Bytes(SimBench::Get().HostBytes(2)).substr(0, 2), kVersionQuery);
    EXPECT_TRUE(SimBench::Get().HostBytes(3).empty()) << "COM3 was tried after COM2 answered";
    EXPECT_TRUE(WaitPortReleased(1)) << "COM1 stayed open after the search moved on";
    // The found unit's port stays open for later updates; it is released only when the program
    // ends, checked after Cancel.
    EXPECT_TRUE(SimBench::Get().PortInUse(2)) << "the found unit's port is not held";
    Screenshot("dialog-found", /*forDocs=*/true);

    ASSERT_TRUE(EndWithCancel());
    EXPECT_TRUE(WaitPortReleased(2)) << "COM2 still open after the program ended";
    EXPECT_EQ(SimBench::Get().SpeedCommands(2), 0) << "a speed command at 115200 is not needed";
}

TEST_F(DialogScenario, NothingAnsweringShowsNotFoundAndUpdateRescansBeforeRefusing) {
    // Only COM5 is given a config that opens; every other port has no unit, so COM5's log is the
    // one checked.
    PlaceUnits({{5, UnitConfig::Silent()}});
    ASSERT_TRUE(StartDialog());

    EXPECT_EQ(Text(ID_FW_VERSION), "Not Found");
    EXPECT_EQ(Text(ID_HW_DESCRIPTION), "Not Found!");
    ExpectButtonsRestored();
    EXPECT_EQ(Bytes(SimBench::Get().HostBytes(5)), kVersionQuery);
    EXPECT_TRUE(WaitPortReleased(5)) << "COM5 (opened, silent) was not closed";

    // "Update!" stays available; it looks for a unit again first, and with none the
    // dialog says what to do about it.
    ASSERT_TRUE(SetPath(WriteImage("fw.enc", ValidImage(300, 1))));
    ASSERT_TRUE(Drive("click " + Id(IDOK_BUTTON)));
    MessageBoxSeen box;
    ASSERT_TRUE(WaitMessageBox(&box));
    EXPECT_EQ(box.caption, "Approved Device Not Connected");
    EXPECT_EQ(box.text, "Device not found. Be sure it is connected and configured.");
    // Update! asked COM5 once more: its log holds the query twice and no header or image bytes.
    EXPECT_EQ(Bytes(SimBench::Get().HostBytes(5)), std::string(kVersionQuery) + kVersionQuery)
        << "the port was not asked again, or was sent more than the version query";
    // While the box is up the dialog's Cancel reads disabled; AcknowledgeMessageBox waits for it
    // to be enabled again.
    EXPECT_EQ(Enabled(IDCANCEL_BUTTON), "0") << "the buttons are enabled under the message box";
    ASSERT_TRUE(AcknowledgeMessageBox());
    ExpectButtonsRestored();
    EXPECT_EQ(Text(ID_FW_VERSION), "Not Found");
    EXPECT_EQ(Text(ID_HW_DESCRIPTION), "Not Found!");
    EXPECT_TRUE(WaitPortReleased(5)) << "COM5 was not closed after the rescan";

    ASSERT_TRUE(EndWithCancel());
}

TEST_F(DialogScenario, AUnitPluggedInAfterNotFoundIsFoundWhenUpdateIsPressedAndUpdated) {
    // COM2 is opened at start but stays silent, so the dialog shows Not Found and holds no port.
    PlaceUnits({{2, UnitConfig::Silent()}});
    ASSERT_TRUE(StartDialog());
    ASSERT_EQ(Text(ID_FW_VERSION), "Not Found");

    UnitConfig kestrale = UnitConfig::Kestrale('U', {1, 5, 'A'});
    kestrale.versionAfterUpload = {1, 6, 'A'};
    // The bench is reconfigured after start, as a plug-in would be; the dialog can only find the
    // unit through the rescan that Update! makes.
    SimBench::Get().Configure(2, kestrale);  // plugged in on the port that was silent
    const std::vector<uint8_t> image = ValidImage(900, 2);
    ASSERT_TRUE(SetPath(WriteImage("fw.enc", image)));
    ASSERT_TRUE(Drive("click " + Id(IDOK_BUTTON)));
    MessageBoxSeen box;
    ASSERT_TRUE(WaitMessageBox(&box));
    EXPECT_EQ(box.caption, "Success");
    EXPECT_EQ(box.text, "Update Successful. New version is 01.06.A");
    // The description keeps the version the rescan found (1.5.A) while the version field shows the
    // one read after the upload.
    EXPECT_EQ(Text(ID_HW_DESCRIPTION), "Kestrale USB v1.5.A") << "the rescan's find is shown";
    EXPECT_EQ(Text(ID_FW_VERSION), "01.06.A");
    ASSERT_TRUE(AcknowledgeMessageBox());
    ExpectButtonsRestored();
    // Vector equality compares the length and every byte.
    EXPECT_TRUE(SimBench::Get().ReceivedImage(2) == image) << "the unit did not receive the image byte for byte";
    ASSERT_TRUE(EndWithCancel());
}

TEST_F(DialogScenario, ATamberlinAnsweringFirstIsShownAsNotFound) {
    // Each row pairs a Tamberlin config with a name; SCOPED_TRACE puts that name in any failure
    // inside the loop.
    struct Row {
        const char* name;
        UnitConfig unit;
    };
    const Row rows[] = {{"Tamberlin I", UnitConfig::TamberlinI()}, {"Tamberlin II", UnitConfig::TamberlinII()}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlaceUnits({{1, row.unit}, {3, UnitConfig::Kestrale()}});
        // Each pass starts the program afresh after PlaceUnits has set every port again, and
        // EndWithCancel ends it before the next pass.
        ASSERT_TRUE(StartDialog());
        EXPECT_EQ(Text(ID_FW_VERSION), "Not Found");
        EXPECT_EQ(Text(ID_HW_DESCRIPTION), "Not Found!");
        EXPECT_TRUE(WaitPortReleased(1)) << "the Tamberlin's port was not closed";
        // COM3 holds a Kestrale the dialog would show, but the search stops at the first port that
        // answers, so the Tamberlin on COM1 hides it.
        EXPECT_TRUE(SimBench::Get().HostBytes(3).empty()) << "the search went on after COM1 answered";
        ASSERT_TRUE(EndWithCancel());
    }
}

TEST_F(DialogScenario, ASecondStartBringsTheFirstDialogToTheFrontAndEnds) {
    PlaceUnits({{1, UnitConfig::Kestrale()}});
    ASSERT_TRUE(StartDialog());
    // Taken now so the check after the second start sees any byte that start added.
    const size_t sentByFirst = SimBench::Get().HostBytes(1).size();
    std::string value;
    // The driver's own window takes the foreground so that "0" proves the dialog is behind and the
    // later "1" proves the second start raised it.
    ASSERT_TRUE(Drive("take-foreground"));
    ASSERT_TRUE(Drive("foreground", &value));
    ASSERT_EQ(value, "0") << "the dialog could not be put behind for the check";

    ChildProcess second;
    std::string error;
    // Started without pipes and only waited on: it must find the first dialog, raise it and exit
    // with 0 by itself within 30 s.
    ASSERT_TRUE(session_->StartProgram(&second, "DruselUpdater.exe", {}, /*pipes=*/false, &error)) << error;
    std::optional<int> code = second.WaitExit(30000);
    ASSERT_TRUE(code.has_value()) << "the second instance did not end";
    EXPECT_EQ(*code, 0);

    ASSERT_TRUE(Drive("count-dialogs", &value));
    EXPECT_EQ(value, "1");
    ASSERT_TRUE(Drive("foreground", &value));
    EXPECT_EQ(value, "1") << "the first dialog was not brought to the front";
    EXPECT_EQ(SimBench::Get().HostBytes(1).size(), sentByFirst) << "the second instance spoke to the port";
    EXPECT_EQ(Text(ID_FW_VERSION), "01.05.A");
    ASSERT_TRUE(EndWithCancel());
}

TEST_F(DialogScenario, APortInUseIsPassedOver) {
    PlaceUnits({{2, UnitConfig::Kestrale()}});
    // wine opens a directory as a port with "access denied": the answer of a port that
    // another program holds.
    std::string error;
    // COM1 is mapped to the scenario folder instead of a bench port, so opening it fails and the
    // search must go on to COM2.
    ASSERT_TRUE(session_->MapPort(1, ScenarioDir(), &error)) << error;
    ASSERT_TRUE(StartDialog());
    EXPECT_EQ(Text(ID_HW_DESCRIPTION), "Kestrale USB v1.5.A");
    EXPECT_EQ(Text(ID_FW_VERSION), "01.05.A");
    ASSERT_TRUE(EndWithCancel());
}

TEST_F(DialogScenario, AGristAndPellIsDescribedWithItsAmpersandShown) {
    PlaceUnits({{1, UnitConfig::GristPell({12, 0, 'F'})}});
    ASSERT_TRUE(StartDialog());
    std::string style;
    ASSERT_TRUE(Drive("style " + Id(ID_HW_DESCRIPTION), &style));
    // The driver answers the window style as hex text, so it is parsed in base 16.
    uint32_t styleBits = static_cast<uint32_t>(std::stoul(style, nullptr, 16));
    // DrawnStaticText applies the static control's '&' rule for that style, so the check holds
    // whether the dialog sets SS_NOPREFIX or doubles the ampersand.
    EXPECT_EQ(DrawnStaticText(Text(ID_HW_DESCRIPTION), styleBits), "Grist & Pell v12.0.F");
    // {12, 0, 'F'}: 12 already has two digits and 0 is padded to "00".
    EXPECT_EQ(Text(ID_FW_VERSION), "12.00.F");
    ASSERT_TRUE(EndWithCancel());
}

// --- Updates --------------------------------------------------------------------------

TEST_F(DialogScenario, APacedUpdateMovesTheBarAndReportsTheNewVersion) {
    UnitConfig kestrale = UnitConfig::Kestrale('U', {1, 5, 'A'});
    kestrale.versionAfterUpload = {1, 6, 'A'};
    kestrale.paced = true;
    PlaceUnits({{2, kestrale}});
    // 24000 bytes: 93 full blocks and a short one, about two seconds at the line rate.
    const std::vector<uint8_t> image = ValidImage(24000, 5);
    const std::string path = WriteImage("release.enc", image);
    ASSERT_TRUE(StartDialog());
    ASSERT_TRUE(SetPath(path));
    ASSERT_TRUE(Drive("caret-end " + Id(ID_IMAGE_PATH)));

    ASSERT_TRUE(Drive("click " + Id(IDOK_BUTTON)));
    // The click returns before the upload begins; waiting up to 10 s for the button text proves
    // the update is under way before the busy state is read.
    ASSERT_TRUE(Drive("wait-text " + Id(IDOK_BUTTON) + " 10000 " + kUpdating));
    EXPECT_EQ(Enabled(IDOK_BUTTON), "0");
    EXPECT_EQ(Enabled(IDCANCEL_BUTTON), "0");
    Screenshot("dialog-updating", /*forDocs=*/true);

    std::string watched;
    // The driver samples the bar for up to 60 s and answers with the key=value summary that
    // ParseProgressWatch reads.
    ASSERT_TRUE(Drive("watch-progress 60000", &watched));
    ProgressWatch watch = ParseProgressWatch(watched);
    // The range equals the block count from the note above, 93 full blocks plus the short one; at
    // least five different positions must be seen, and no sample may pass the range.
    EXPECT_EQ(watch.range, 94) << watched;
    EXPECT_GE(watch.distinct, 5) << "the bar was not seen moving: " << watched;
    EXPECT_LE(watch.max, 94) << watched;

    MessageBoxSeen box;
    ASSERT_TRUE(WaitMessageBox(&box));
    EXPECT_EQ(box.caption, "Success");
    EXPECT_EQ(box.text, "Update Successful. New version is 01.06.A");
    EXPECT_EQ(Text(ID_FW_VERSION), "01.06.A");
    EXPECT_EQ(Text(ID_HW_DESCRIPTION), "Kestrale USB v1.5.A");
    Screenshot("dialog-success", /*forDocs=*/false);
    ASSERT_TRUE(AcknowledgeMessageBox());

    ExpectButtonsRestored();
    EXPECT_EQ(Text(ID_IMAGE_PATH), path) << "the path must stay for another run";
    std::string progress;
    ASSERT_TRUE(Drive("progress", &progress));
    // The reply starts with the bar position before its first space; only that token has to be
    // "0".
    EXPECT_EQ(progress.substr(0, progress.find(' ')), "0") << "the bar is reset at the end";
    EXPECT_TRUE(SimBench::Get().ReceivedImage(2) == image) << "the unit did not receive the image byte for byte";

    ASSERT_TRUE(EndWithCancel());
    EXPECT_TRUE(WaitPortReleased(2));
}

TEST_F(DialogScenario, CloseRequestsAndASessionEndAreRefusedWhileAnUpdateRuns) {
    UnitConfig kestrale = UnitConfig::Kestrale();
    kestrale.paced = true;
    PlaceUnits({{1, kestrale}});
    const std::vector<uint8_t> image = ValidImage(40000, 6);  // about 3.5 s at the line rate
    ASSERT_TRUE(StartDialog());
    ASSERT_TRUE(SetPath(WriteImage("long.enc", image)));
    ASSERT_TRUE(Drive("click " + Id(IDOK_BUTTON)));
    ASSERT_TRUE(Drive("wait-text " + Id(IDOK_BUTTON) + " 10000 " + kUpdating));

    // Cancel (as Escape sends it), Escape itself, WM_CLOSE (Alt+F4) and the close box.
    ASSERT_TRUE(Drive("command " + Id(IDCANCEL_BUTTON)));
    // 27 is the Escape key code, sent to the path field where a user would be typing.
    ASSERT_TRUE(Drive("key " + Id(ID_IMAGE_PATH) + " 27"));
    // WM_CLOSE on its own, then the close box's system command; the dialog must still be up after
    // every one.
    ASSERT_TRUE(Drive("close"));
    ASSERT_TRUE(Drive("sys-close"));
    std::string endSession;
    // The driver sends the end-session query and reports what the dialog returned: "0" is a
    // refusal.
    ASSERT_TRUE(Drive("query-end-session", &endSession));
    EXPECT_EQ(endSession, "0") << "a logoff would end the program with the unit half-programmed";
    // The block reason given with the refusal cannot be read back here: wine 8 has no
    // ShutdownBlockReasonQuery (calling it ends the caller).
    ASSERT_TRUE(Drive("sync 10000")) << "the dialog went away or stopped handling messages";
    // Guards the scenario itself: had the upload already ended, the refusals above would prove
    // nothing.
    ASSERT_EQ(Text(IDOK_BUTTON), kUpdating) << "the update ended before the close requests were handled: "
                                               "the image is too short for this machine";
    EXPECT_EQ(Text(ID_FW_VERSION), "01.05.A");

    MessageBoxSeen box;
    ASSERT_TRUE(WaitMessageBox(&box));
    EXPECT_EQ(box.caption, "Success");
    EXPECT_EQ(box.text, "Update Successful. New version is 01.06.A");
    ASSERT_TRUE(AcknowledgeMessageBox());
    std::string exists;
    // The dialog window survived every close request sent while busy.
    ASSERT_TRUE(Drive("exists", &exists));
    EXPECT_EQ(exists, "1");
    ExpectButtonsRestored();
    EXPECT_TRUE(SimBench::Get().ReceivedImage(1) == image) << "the upload was cut short";
    // Once the update is over the same query must be allowed, so the refusal is tied to the
    // running upload.
    ASSERT_TRUE(Drive("query-end-session", &endSession));
    EXPECT_EQ(endSession, "1") << "the session end is still refused after the update";
    ASSERT_TRUE(EndWithCancel());
}

TEST_F(DialogScenario, EnterInThePathFieldStartsTheUpdateAndTheSameUpdateCanRunAgain) {
    // 'S' gives the "Serial" description checked just below.
    PlaceUnits({{1, UnitConfig::Kestrale('S', {2, 0, 'A'})}});
    const std::vector<uint8_t> image = ValidImage(700, 7);
    ASSERT_TRUE(StartDialog());
    EXPECT_EQ(Text(ID_HW_DESCRIPTION), "Kestrale Serial v2.0.A");
    ASSERT_TRUE(SetPath(WriteImage("enter.enc", image)));
    // 13 is the Enter key code; pressed in the path field it must act as Update!.
    ASSERT_TRUE(Drive("key " + Id(ID_IMAGE_PATH) + " 13"));
    MessageBoxSeen box;
    ASSERT_TRUE(WaitMessageBox(&box));
    EXPECT_EQ(box.caption, "Success");
    EXPECT_EQ(box.text, "Update Successful. New version is 02.01.A");
    ASSERT_TRUE(AcknowledgeMessageBox());
    EXPECT_TRUE(SimBench::Get().ReceivedImage(1) == image);

    // The path stays in its field: "Update!" runs the same update again.
    const size_t sentBefore = SimBench::Get().HostBytes(1).size();
    ASSERT_TRUE(Drive("click " + Id(IDOK_BUTTON)));
    ASSERT_TRUE(WaitMessageBox(&box));
    EXPECT_EQ(box.caption, "Success");
    ASSERT_TRUE(AcknowledgeMessageBox());
    ExpectButtonsRestored();
    // The log must grow by more than the image size, since a run sends other bytes besides the
    // image; equal received bytes then show the same image went again.
    EXPECT_GT(SimBench::Get().HostBytes(1).size(), sentBefore + image.size()) << "the second update sent no image";
    EXPECT_TRUE(SimBench::Get().ReceivedImage(1) == image);
    ASSERT_TRUE(EndWithCancel());
}

TEST_F(DialogScenario, AnEmptyPathFailsWithoutAnUploadAndTheUnitIsIdentifiedAgain) {
    PlaceUnits({{1, UnitConfig::Kestrale()}});
    ASSERT_TRUE(StartDialog());
    // Bytes of the start-up identification; the log is compared against twice this below.
    const size_t sentAtStart = SimBench::Get().HostBytes(1).size();
    ASSERT_TRUE(Drive("click " + Id(IDOK_BUTTON)));
    MessageBoxSeen box;
    ASSERT_TRUE(WaitMessageBox(&box));
    EXPECT_EQ(box.caption, "Error!");
    EXPECT_EQ(box.text, "Update Failed!");
    ASSERT_TRUE(AcknowledgeMessageBox());
    ExpectButtonsRestored();
    EXPECT_EQ(Text(ID_FW_VERSION), "01.05.A");
    // -1 is rescanned: the unit hears a second identification, exactly the first, and
    // nothing of an upload.
    const std::vector<uint8_t> sent = SimBench::Get().HostBytes(1);
    ASSERT_EQ(sent.size(), 2 * sentAtStart) << "bytes other than an identification went to the unit";
    // The first half of the log equals the second byte for byte: the rescan repeated the start-up
    // identification and sent nothing more.
    EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(sentAtStart),
                           sent.begin() + static_cast<std::ptrdiff_t>(sentAtStart)));
    EXPECT_TRUE(SimBench::Get().ReceivedImage(1).empty());
    ASSERT_TRUE(EndWithCancel());
}

TEST_F(DialogScenario, ATamberlinAnsweringAfterASuccessShowsItsVersion) {
    UnitConfig kestrale = UnitConfig::Kestrale('U', {1, 5, 'A'});
    kestrale.versionAfterUpload = {3, 1, '2'};  // what answers now reports a Tamberlin II
    PlaceUnits({{1, kestrale}});
    ASSERT_TRUE(StartDialog());
    ASSERT_TRUE(SetPath(WriteImage("fw.enc", ValidImage(512, 9))));
    ASSERT_TRUE(Drive("click " + Id(IDOK_BUTTON)));
    MessageBoxSeen box;
    ASSERT_TRUE(WaitMessageBox(&box));
    EXPECT_EQ(box.caption, "Success");
    EXPECT_EQ(box.text, "Update Successful. New version is 03.01.2");
    EXPECT_EQ(Text(ID_FW_VERSION), "03.01.2");
    // The description still shows the identification from start-up, even though the unit now
    // answers with another version.
    EXPECT_EQ(Text(ID_HW_DESCRIPTION), "Kestrale USB v1.5.A");
    ASSERT_TRUE(AcknowledgeMessageBox());
    ExpectButtonsRestored();
    ASSERT_TRUE(EndWithCancel());
}

TEST_F(DialogScenario, ASuccessWhoseVersionCannotBeReadNeverShowsTheOldVersionAsNewAndRescans) {
    UnitConfig kestrale = UnitConfig::Kestrale('U', {1, 5, 'A'});
    kestrale.versionAfterUpload = {1, 6, 'Z'};  // answers, but as no unit this program knows
    PlaceUnits({{1, kestrale}});
    ASSERT_TRUE(StartDialog());
    ASSERT_TRUE(SetPath(WriteImage("fw.enc", ValidImage(300, 10))));
    ASSERT_TRUE(Drive("click " + Id(IDOK_BUTTON)));
    MessageBoxSeen box;
    ASSERT_TRUE(WaitMessageBox(&box));
    EXPECT_EQ(box.caption, "Success");
    EXPECT_EQ(box.text, "Update Successful. The new firmware version could not be read.");
    EXPECT_EQ(Text(ID_FW_VERSION), "01.05.A") << "the version shown before stays";
    ASSERT_TRUE(AcknowledgeMessageBox());
    ExpectButtonsRestored();
    // Then discovery runs again: what answers is no unit this program knows.
    EXPECT_EQ(Text(ID_FW_VERSION), "Not Found");
    EXPECT_EQ(Text(ID_HW_DESCRIPTION), "Not Found!");
    EXPECT_TRUE(WaitPortReleased(1)) << "the unknown unit's port stayed open";
    ASSERT_TRUE(EndWithCancel());
}

TEST_F(DialogScenario, AnUnplugAndReplugBetweenTwoUpdatesIsFoundAgainAfterOneFailure) {
    UnitConfig kestrale = UnitConfig::Kestrale('U', {1, 5, 'A'});
    kestrale.versionAfterUpload = {1, 6, 'A'};
    PlaceUnits({{1, kestrale}});
    const std::vector<uint8_t> image = ValidImage(800, 3);
    ASSERT_TRUE(StartDialog());
    ASSERT_TRUE(SetPath(WriteImage("fw.enc", image)));
    ASSERT_TRUE(Drive("click " + Id(IDOK_BUTTON)));
    MessageBoxSeen box;
    ASSERT_TRUE(WaitMessageBox(&box));
    ASSERT_EQ(box.text, "Update Successful. New version is 01.06.A");
    ASSERT_TRUE(AcknowledgeMessageBox());

    // Unplugged (the held handle hangs up), then plugged in again and given another COM
    // number, as a USB adapter may be.
    SimBench::Get().Configure(1, UnitConfig::Absent());
    UnitConfig replugged = UnitConfig::Kestrale('U', {2, 0, 'A'});
    replugged.versionAfterUpload = {2, 1, 'A'};
    SimBench::Get().Configure(3, replugged);

    // The dialog still holds the dead handle: this update fails on the port...
    ASSERT_TRUE(Drive("click " + Id(IDOK_BUTTON)));
    ASSERT_TRUE(WaitMessageBox(&box));
    EXPECT_EQ(box.caption, "Error!");
    EXPECT_EQ(box.text, "Update Failed!");
    ASSERT_TRUE(AcknowledgeMessageBox());
    // ...and the rescan that follows shows what is there now.
    ExpectButtonsRestored();
    // The rescan after the failure moved to COM3 and reads the replugged unit's 2.0.A.
    EXPECT_EQ(Text(ID_HW_DESCRIPTION), "Kestrale USB v2.0.A");
    EXPECT_EQ(Text(ID_FW_VERSION), "02.00.A");
    EXPECT_TRUE(SimBench::Get().PortInUse(3)) << "the replugged unit's port is not held";

    // The path field is unchanged, so the same image now goes to the unit on COM3.
    ASSERT_TRUE(Drive("click " + Id(IDOK_BUTTON)));
    ASSERT_TRUE(WaitMessageBox(&box));
    EXPECT_EQ(box.caption, "Success");
    EXPECT_EQ(box.text, "Update Successful. New version is 02.01.A");
    ASSERT_TRUE(AcknowledgeMessageBox());
    ExpectButtonsRestored();
    EXPECT_TRUE(SimBench::Get().ReceivedImage(3) == image) << "the replugged unit did not receive the image";
    ASSERT_TRUE(EndWithCancel());
    EXPECT_TRUE(WaitPortReleased(3));
}

// --- Failure answers --------------------------------------------------------------------

struct FailureRow {
    // Serves as the test-name suffix, so each row's name must be unique and made only of letters
    // and digits.
    const char* name;
    // Faults set on the Kestrale for this row; empty for the row that breaks the image instead.
    std::vector<Fault> faults;
    // When true the image's last byte is raised by one, breaking the sum ValidImage stores there.
    bool corruptImage;
    const char* caption;
    const char* text;
};

class DialogFailureAnswer : public DialogScenario, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(DialogFailureAnswer, IsReportedWithItsCaptionAndTextAndTheDialogIsReadyAgain) {
    const FailureRow& row = GetParam();
    UnitConfig kestrale = UnitConfig::Kestrale();
    kestrale.faults = row.faults;
    PlaceUnits({{1, kestrale}});
    std::vector<uint8_t> image = ValidImage(600, 11);
    // ValidImage ends with the sum of all earlier bytes mod 256; adding 1 makes that sum wrong, so
    // a stored 0x3C becomes 0x3D and the row expects "Invalid Image File".
    if (row.corruptImage) image.back() = static_cast<uint8_t>(image.back() + 1);
    ASSERT_TRUE(StartDialog());
    ASSERT_TRUE(SetPath(WriteImage("fw.enc", image)));
    ASSERT_TRUE(Drive("click " + Id(IDOK_BUTTON)));
    MessageBoxSeen box;
    ASSERT_TRUE(WaitMessageBox(&box));
    EXPECT_EQ(box.caption, row.caption);
    EXPECT_EQ(box.text, row.text);
    ASSERT_TRUE(AcknowledgeMessageBox());
    ExpectButtonsRestored();
    // The default Kestrale reports 01.05.A at start; whatever failed, the version field must not
    // change.
    EXPECT_EQ(Text(ID_FW_VERSION), "01.05.A") << "a failed update changed the version shown";
    ASSERT_TRUE(EndWithCancel());
}

// Each row runs the whole test on a fresh program; the lambda turns row.name into the suffix,
// giving names such as IsReportedWithItsCaptionAndTextAndTheDialogIsReadyAgain/FinalE.
INSTANTIATE_TEST_SUITE_P(
    Rows, DialogFailureAnswer,
    ::testing::Values(
        FailureRow{"FinalE", {FaultAt(FaultStep::UploadFinal, -1, FaultAction::AnswerByte, 'E')}, false,
                   "Update failed", "Firmware image is invalid or corrupt, or upload failed. (Ext. CS)."},
        FailureRow{"FinalW", {FaultAt(FaultStep::UploadFinal, -1, FaultAction::AnswerByte, 'W')}, false,
                   "Flash failed",
                   "Firmware failed during flash process.\nYou will need to cold-reboot the Kestrale and try again."},
        FailureRow{"FinalF", {FaultAt(FaultStep::UploadFinal, -1, FaultAction::AnswerByte, 'F')}, false,
                   "Update failed", "Kestrale returned an invalid response."},
        FailureRow{"FinalI", {FaultAt(FaultStep::UploadFinal, -1, FaultAction::AnswerByte, 'I')}, false,
                   "Update failed", "Firmware image is invalid or corrupt. (Int. CS)."},
        FailureRow{"BlockR", {FaultAt(FaultStep::UploadBlock, 1, FaultAction::AnswerByte, 'R')}, false,
                   "Update failed", "Firmware buffering failed. You may try again. If it fails, contact support."},
        FailureRow{"BlockRefused", {FaultAt(FaultStep::UploadBlock, 0, FaultAction::AnswerByte, '?')}, false,
                   "Error!", "Update Failed!"},
        FailureRow{"HeaderRefused", {FaultAt(FaultStep::UploadHeader, -1, FaultAction::AnswerByte, '?')}, false,
                   "Update failed", "Kestrale returned an invalid response."},
        FailureRow{"BadImage", {}, true, "Error!", "Invalid Image File. Firmware update not performed."}),
    [](const ::testing::TestParamInfo<FailureRow>& row) { return std::string(row.param.name); });

// --- The picker and editing while busy -----------------------------------------------------

TEST_F(DialogScenario, ThePickerReturnsATypedNameWithEncAppended) {
    // No unit on any port: the dialog starts with Not Found and only the picker is checked.
    PlaceUnits({});
    // The folder in Windows form, as both the picker and the path field show it.
    const std::string folder = WineSession::WindowsPath(ScenarioDir());
    WriteImage("firmware.enc", ValidImage(300, 12));
    ASSERT_TRUE(StartDialog());

    // An existing file typed without its extension.
    ASSERT_TRUE(Drive("click " + Id(ID_BROWSE)));
    ASSERT_TRUE(Drive("wait-popup 20000 Select Firmware Image..."));
    // The name typed into the picker, escaped to fit the driver's one-line command.
    ASSERT_TRUE(Drive("popup-set-text 1148 " + DialogDriverClient::Escape(folder + "\\firmware")));
    // Button 1 is the picker's OK.
    ASSERT_TRUE(Drive("popup-click 1"));
    ASSERT_TRUE(Drive("wait-popup-gone 20000"));
    EXPECT_EQ(Text(ID_IMAGE_PATH), folder + "\\firmware.enc");

    // A name of a file that does not exist comes back once the user agrees to create it,
    // and nothing is created. (wine's open picker appends the default extension only when
    // the file so named exists, so this name comes back as typed.)
    ASSERT_TRUE(Drive("click " + Id(ID_BROWSE)));
    ASSERT_TRUE(Drive("wait-popup 20000 Select Firmware Image..."));
    ASSERT_TRUE(Drive("popup-set-text 1148 " + DialogDriverClient::Escape(folder + "\\fresh")));
    ASSERT_TRUE(Drive("popup-click 1"));
    MessageBoxSeen prompt;
    ASSERT_TRUE(WaitMessageBox(&prompt, 20000));
    // 6 is IDYES, the answer that accepts creating the file.
    ASSERT_TRUE(Drive("msgbox-press 6")) << "the create prompt has no Yes button: " << prompt.text;
    ASSERT_TRUE(Drive("wait-popup-gone 20000"));
    EXPECT_EQ(Text(ID_IMAGE_PATH), folder + "\\fresh");
    // Checked on the host side, in the folder the Windows path names.
    EXPECT_FALSE(std::filesystem::exists(ScenarioDir() + "/fresh")) << "the picker created the file";
    EXPECT_FALSE(std::filesystem::exists(ScenarioDir() + "/fresh.enc")) << "the picker created the file";
    ASSERT_TRUE(EndWithCancel());
}

TEST_F(DialogScenario, BrowsingAndEditingWhileBusyLeaveTheRunningUpdateItsPath) {
    UnitConfig kestrale = UnitConfig::Kestrale();
    kestrale.paced = true;
    PlaceUnits({{1, kestrale}});
    const std::vector<uint8_t> image = ValidImage(65536, 13);  // the largest image: about 6 s paced
    const std::string path = WriteImage("first.enc", image);
    const std::string folder = WineSession::WindowsPath(ScenarioDir());
    WriteImage("second.enc", ValidImage(300, 14));
    ASSERT_TRUE(StartDialog());
    // As a user who browsed once before: the first picker loads the shell, which holds the
    // interface thread for seconds (the upload goes on; the checks below would wait).
    ASSERT_TRUE(LoadTheShell());
    ASSERT_TRUE(StartUpdate(path));
    // While an update runs the picker and path field stay enabled; Update! and Cancel are the
    // controls disabled.
    EXPECT_EQ(Enabled(ID_BROWSE), "1");
    EXPECT_EQ(Enabled(ID_IMAGE_PATH), "1");

    ASSERT_TRUE(Drive("click " + Id(ID_BROWSE)));
    ASSERT_TRUE(Drive("wait-popup 20000 Select Firmware Image..."));
    ASSERT_TRUE(Drive("popup-set-text 1148 " + DialogDriverClient::Escape(folder + "\\second.enc")));
    ASSERT_TRUE(Drive("popup-click 1"));
    ASSERT_TRUE(Drive("wait-popup-gone 20000"));
    EXPECT_EQ(Text(ID_IMAGE_PATH), folder + "\\second.enc");
    // A second edit, typed over the picker's choice.
    ASSERT_TRUE(SetPath(folder + "\\typed-while-busy.enc"));
    ASSERT_EQ(Text(IDOK_BUTTON), kUpdating) << "the update ended before the edits: too fast to show anything";

    MessageBoxSeen box;
    ASSERT_TRUE(WaitMessageBox(&box));
    EXPECT_EQ(box.caption, "Success");
    ASSERT_TRUE(AcknowledgeMessageBox());
    // The unit received first.enc's bytes: the update took its path when it started, so later
    // edits never reached it.
    EXPECT_TRUE(SimBench::Get().ReceivedImage(1) == image) << "the running update did not keep its path";
    // The field keeps the last edit for the next run.
    EXPECT_EQ(Text(ID_IMAGE_PATH), folder + "\\typed-while-busy.enc");
    ASSERT_TRUE(EndWithCancel());
}

TEST_F(DialogScenario, AResultArrivingWhileThePickerIsOpenIsShownWhenItClosesOverTheDialogAlone) {
    UnitConfig kestrale = UnitConfig::Kestrale();
    kestrale.paced = true;
    PlaceUnits({{1, kestrale}});
    const std::vector<uint8_t> image = ValidImage(40000, 15);  // about 3.5 s at the line rate
    const std::string folder = WineSession::WindowsPath(ScenarioDir());
    const std::string path = WriteImage("first.enc", image);
    WriteImage("second.enc", ValidImage(300, 16));
    ASSERT_TRUE(StartDialog());
    ASSERT_TRUE(LoadTheShell());
    ASSERT_TRUE(StartUpdate(path));
    ASSERT_TRUE(Drive("click " + Id(ID_BROWSE)));
    ASSERT_TRUE(Drive("wait-popup 20000 Select Firmware Image..."));
    std::string count;
    ASSERT_TRUE(Drive("popup-count", &count));
    // A count of 1 means only the picker is open; a result box already shown would raise it.
    ASSERT_EQ(count, "1") << "the update ended before the picker opened: the image is too short for this machine";

    // The update ends while the picker is open: its result waits. The end is told by the unit
    // holding the whole image and then the bar back at 0 (the upload's last step before its
    // result is sent): on a slow machine the upload is over before a watch of the bar begins.
    ASSERT_TRUE(WaitUntil([&] { return SimBench::Get().ReceivedImage(1) == image; }, 60000))
        << "the unit did not receive the whole image";
    // The progress reply begins with the position and a space, so a prefix match on "0 " sees the
    // bar at 0 while "10 94" does not match.
    ASSERT_TRUE(WaitUntil([&] { return driver_->Call("progress").value.rfind("0 ", 0) == 0; }, 30000))
        << "the bar did not go back to 0 after the upload";
    ASSERT_TRUE(Drive("sync 10000"));
    ASSERT_TRUE(Drive("popup-count", &count));
    // Still 1 after a sync: the result is held back instead of being shown over the picker.
    EXPECT_EQ(count, "1") << "a message box stacked on the picker";
    EXPECT_EQ(Text(IDOK_BUTTON), kUpdating) << "the dialog made itself ready behind the picker";
    // Cancel (as a posted command, the dialog being disabled) cannot end it under the picker.
    ASSERT_TRUE(Drive("command " + Id(IDCANCEL_BUTTON)));
    ASSERT_TRUE(Drive("sync 10000"));
    std::string exists;
    ASSERT_TRUE(Drive("exists", &exists));
    EXPECT_EQ(exists, "1") << "the dialog ended with the picker open";

    // Choosing a file closes the picker, and only then may the held result appear.
    ASSERT_TRUE(Drive("popup-set-text 1148 " + DialogDriverClient::Escape(folder + "\\second.enc")));
    ASSERT_TRUE(Drive("popup-click 1"));
    ASSERT_TRUE(Drive("wait-popup-gone 20000"));
    MessageBoxSeen box;
    ASSERT_TRUE(WaitMessageBox(&box));
    EXPECT_EQ(box.caption, "Success");
    EXPECT_EQ(box.text, "Update Successful. New version is 01.06.A");
    std::string owner;
    ASSERT_TRUE(Drive("msgbox-owner", &owner));
    // "1" means the box's owner is the dialog, not the picker that has closed.
    EXPECT_EQ(owner, "1") << "the result is not owned by the dialog";
    ASSERT_TRUE(Drive("popup-count", &count));
    EXPECT_EQ(count, "1") << "the message box is not the only window beside the dialog";
    // The picker's choice reached the field even though the update had ended behind it.
    EXPECT_EQ(Text(ID_IMAGE_PATH), folder + "\\second.enc") << "the picker's choice was lost";
    ASSERT_TRUE(AcknowledgeMessageBox());
    ExpectButtonsRestored();
    ASSERT_TRUE(Drive("popup-count", &count));
    // After acknowledgement no window other than the dialog is left.
    EXPECT_EQ(count, "0") << "a stray window was left";
    EXPECT_TRUE(SimBench::Get().ReceivedImage(1) == image);
    ASSERT_TRUE(EndWithCancel());
}
