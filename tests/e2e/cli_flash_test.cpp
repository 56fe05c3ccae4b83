// flash IMAGE: uploads at every speed, the unit's failure answers, refusals, --json.
#include <map>

#include "cli_e2e_support.h"
#include "terminal_screen.h"

namespace {

const char* const NEW_VERSION = "Update Successful. New version is 01.06.A";
// A good final status and then no answer anywhere: not called a success.
const char* const NOT_CONFIRMED = "The update could not be confirmed.";

struct SpeedCase {
    const char* name;
    int speed;
    const char* after;     // what the unit does after programming (unit options)
    const char* headline;
    const char* back;      // the words on the way back to 115200 ("" for none)
    int speedCommands;     // 'S' requests the flash sent
    int leftAt;            // the unit's speed when the flash has ended
};

class CliFlashSpeedTest : public CliE2ETest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(CliFlashSpeedTest, UploadsTheImageAndLeavesTheUnitAt115200) {
    const SpeedCase& c = GetParam();
    bench.Configure(1, Unit(std::string("kestrale:U ") + c.after));
    const auto image = GoodImage(3000);
    const CliRun run = RunCli(Args(Ports(1, 1), {"--speed", std::to_string(c.speed), "flash", WriteImage("fw.enc", image)}));

    // The final status was good: a success once the unit answers, and said as it was.
    const bool confirmed = std::string(c.headline) != NOT_CONFIRMED;
    EXPECT_EQ(run.exitCode, confirmed ? 0 : 8) << run.out << run.err;
    const std::string said = confirmed ? run.out : run.err;
    EXPECT_NE(said.find(c.headline), std::string::npos) << said;
    EXPECT_NE(said.find(c.back), std::string::npos) << said;
    EXPECT_EQ(bench.ReceivedImage(1), image);
    EXPECT_EQ(bench.UnitSpeed(1), c.leftAt);
    EXPECT_EQ(bench.SpeedCommands(1), c.speedCommands);
    EXPECT_FALSE(bench.PortInUse(1));

    // The next run finds the unit: at 115200, or where the report said it stays.
    if (std::string(c.after).find("mute") != std::string::npos) return;
    const CliRun next = RunCli(Args(Ports(1, 1), {"info"}));
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_NE(next.out.find("01.06.A"), std::string::npos) << next.out;
    EXPECT_EQ(bench.UnitSpeed(1), 115200);
}

const char* const RESTARTED = "The unit restarted at 115200 bit/s after programming.";
const char* const SILENT_AFTER = " nor at 115200 bit/s after programming.";

INSTANTIATE_TEST_SUITE_P(
    Speeds, CliFlashSpeedTest,
    ::testing::Values(
        SpeedCase{"115200", 115200, "", NEW_VERSION, "", 0, 115200},
        SpeedCase{"230400", 230400, "", NEW_VERSION, RESTARTED, 1, 115200},
        SpeedCase{"460800", 460800, "", NEW_VERSION, RESTARTED, 1, 115200},
        SpeedCase{"921600", 921600, "", NEW_VERSION, RESTARTED, 1, 115200},
        SpeedCase{"230400_stays_fast", 230400, "stays-fast", NEW_VERSION,
                  "The unit went on at 230400 bit/s after programming and was switched back to 115200 bit/s.", 2, 115200},
        SpeedCase{"921600_stays_fast", 921600, "stays-fast", NEW_VERSION,
                  "The unit went on at 921600 bit/s after programming and was switched back to 115200 bit/s.", 2, 115200},
        // Silent once programmed: the version is not made up, the speeds it was asked at are said.
        SpeedCase{"115200_silent_after", 115200, "mute-after", NOT_CONFIRMED, "", 0, 115200},
        SpeedCase{"921600_silent_after", 921600, "mute-after", NOT_CONFIRMED,
                  "The unit answered neither at 921600 bit/s nor at 115200 bit/s after programming.", 1, 115200},
        SpeedCase{"460800_stays_fast_silent_after", 460800, "stays-fast mute-after", NOT_CONFIRMED, SILENT_AFTER, 1,
                  460800},
        // It answers at the fast speed only: it refuses the way back, and the report says where it is.
        SpeedCase{"921600_fast_only", 921600, "stays-fast fault=speed:1:byte:?", NEW_VERSION,
                  "The unit answers at 921600 bit/s after programming but did not take the switch back to 115200 "
                  "bit/s: it stays at 921600 bit/s until it is power-cycled, and drusel-update --port finds it there.",
                  2, 921600}),
    [](const ::testing::TestParamInfo<SpeedCase>& param) { return std::string(param.param.name); });

struct FailureCase {
    const char* name;
    const char* unit;
    int speed;
    int exitCode;
    const char* message;
    bool imageComplete;  // the failure came after the unit had every block
    const char* words;   // what failed, the step, the unit's state, the next step
};

class CliFlashFailureTest : public CliE2ETest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CliFlashFailureTest, GivesTheExitCodeAndTheWords) {
    const FailureCase& c = GetParam();
    bench.Configure(1, Unit(c.unit));
    const CliRun run = RunCli(
        Args(Ports(1, 1), {"--speed", std::to_string(c.speed), "flash", WriteImage("fw.enc", GoodImage(1500))}));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("/dev/pts/"), std::string::npos) << "the port is named: " << run.err;
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("RESULT_"), std::string::npos) << "code names are for --json and --log: " << run.err;
    EXPECT_EQ(bench.ReceivedImage(1).empty(), !c.imageComplete);
    // Asked back, restarted there after programming, or never moved: the unit ends at 115200.
    if (c.speed != 115200) {
        EXPECT_EQ(bench.UnitSpeed(1), 115200);
    }
    // After a hang-up the line's pseudo-terminal number is free, and a bench running beside
    // this one may hold it already: whether it is in use says nothing about this tool then.
    if (std::string(c.unit).find("hangup") != std::string::npos) return;
    EXPECT_FALSE(bench.PortInUse(1));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CliFlashFailureTest,
    ::testing::Values(
        FailureCase{"final_E", "kestrale:U fault=final:byte:E", 115200, 6,
                    "The firmware image is invalid or corrupt, or the upload failed: the Kestrale USB found the transfer checksum wrong.", true, "the one it had before. The update did not take. Check the image with drusel-update check"},
        FailureCase{"final_I", "kestrale:U fault=final:byte:I", 115200, 6,
                    "The firmware image is invalid or corrupt: the Kestrale USB found its internal checksum wrong.", true, "the unit found the image's internal checksum wrong ('I') at the final status"},
        FailureCase{"final_W", "kestrale:U fault=final:byte:W", 115200, 6,
                    "The firmware failed during the flash process: cold-reboot the Kestrale USB and try again.", true, "the unit failed while programming its flash ('W') at the final status, after the last block. Asked afterwards, the unit answers with version 01.05.A, the one it had before."},
        FailureCase{"final_R", "kestrale:U fault=final:byte:R", 115200, 6,
                    "Firmware buffering failed. You may try again. If it fails, contact support.", true, "the unit could not buffer the image ('R') at the final status"},
        FailureCase{"final_F", "kestrale:U fault=final:byte:F", 115200, 6, "The Kestrale USB returned an invalid response.", true, "the unit reported a failure ('F') after the last block"},
        FailureCase{"final_refused", "kestrale:U fault=final:byte:?", 115200, 6, "The Kestrale USB refused the image.", true, "the unit refused the image ('?') at the final status"},
        FailureCase{"block_refused", "kestrale:U fault=block:2:byte:?", 115200, 6, "The Kestrale USB refused the image.", false, "at block 3 of 6. Asked afterwards, the unit answers with version 01.05.A"},
        // A stray byte after an answer shifts nothing: the real final status is read.
        FailureCase{"stray_then_final_W", "kestrale:U fault=block:2:extra:X fault=final:byte:W", 115200, 6,
                    "The firmware failed during the flash process", true, "('W') at the final status"},
        // Around the last block a stray takes the final status's place; the unit's own status
        // then comes behind it, and no status read that way is believed, success or failure.
        // The unit is asked what it runs now, and neither success nor failure is claimed.
        FailureCase{"early_before_last_block", "kestrale:U fault=block:5:early:O fault=final:byte:W", 115200, 8,
                    NOT_CONFIRMED, true, "1 more byte(s) after its final status 'O' (the first 'W'), so that status may not be the unit's own. Asked afterwards, the unit answers with version 01.05.A, the one it had before."},
        FailureCase{"stray_after_last_answer_then_W", "kestrale:U fault=block:5:extra:O fault=final:byte:W", 115200, 8,
                    NOT_CONFIRMED, true, "after its final status 'O' (the first 'W')"},
        // The mirror case: a stray 'W' read as the status, then the unit's own 'O'.
        FailureCase{"stray_W_after_last_answer_then_O", "kestrale:U fault=block:5:extra:W", 115200, 8,
                    NOT_CONFIRMED, true, "after its final status 'W' (the first 'O'), so that status may not be the unit's own. Asked afterwards, the unit answers with version 01.06.A."},
        FailureCase{"bytes_after_final_O", "kestrale:U fault=final:extra:Z", 460800, 8,
                    NOT_CONFIRMED, true, "after its final status 'O' (the first 'Z')"},
        FailureCase{"stray_refusal", "kestrale:U fault=block:1:extra:?", 115200, 6, "The Kestrale USB refused the image.", false, "the unit sent '?' before block 3 of 6 was written, which ends an upload"},
        FailureCase{"block_R", "kestrale:U fault=block:1:byte:R", 115200, 6, "Firmware buffering failed.", false, "the unit could not buffer the image ('R') at block 2 of 6"},
        FailureCase{"block_R_fast", "kestrale:U fault=block:1:byte:R", 921600, 6, "Firmware buffering failed.", false,
                    "The unit went on at 921600 bit/s after the failed upload and was switched back to 115200 bit/s."},
        FailureCase{"block_silent", "gristpell fault=block:1:silence", 115200, 6, "The Grist & Pell did not answer during the upload.",
                    false, "the unit did not answer block 2 of 6 within 6 s"},
        FailureCase{"final_W_grist_pell", "gristpell fault=final:byte:W", 115200, 6,
                    "cold-reboot the Grist & Pell and try again.", true, "('W') at the final status"},
        FailureCase{"header_refused", "kestrale:U fault=header:byte:?", 115200, 6,
                    "The Kestrale USB did not accept the upload.", false, "the unit did not accept the upload header (no answer, or not 'O'). No image byte was taken; the unit's firmware is unchanged."},
        // Part-way through the blocks the unit may take any byte as image data: nothing more goes out.
        FailureCase{"block_hangup", "kestrale:U fault=block:3:hangup", 115200, 5, "Update Failed!", false, "at block 4 of 6. Nothing more was sent, as the unit may still take bytes as image data."},
        FailureCase{"header_hangup", "kestrale:U fault=header:hangup", 115200, 5, "Update Failed!", false, "at the upload header. No image byte was sent; the unit's firmware is unchanged."},
        // The unit's answers disagree with each other: neither success nor a failure is claimed.
        FailureCase{"final_W_new_version_taken", "kestrale:U fault=final:programmed:W", 115200, 8, NOT_CONFIRMED, true,
                    "('W') at the final status, after the last block, yet the unit reports a new version. Asked afterwards, the unit answers with version 01.06.A."},
        FailureCase{"final_unlisted_same_version", "kestrale:U fault=final:byte:0x00", 115200, 8, NOT_CONFIRMED, true,
                    "the unit ended with 0x00, which is not one of its documented answers, and its version did not change. Asked afterwards, the unit answers with version 01.05.A, the one it had before. Wait a few seconds, run drusel-update --port "},
        FailureCase{"stray_X_after_last_answer_then_E", "kestrale:U fault=block:5:extra:X fault=final:byte:E", 115200, 8, NOT_CONFIRMED, true, "after its final status 'X' (the first 'E')"},
        FailureCase{"stray_X_after_last_answer_then_R", "kestrale:U fault=block:5:extra:X fault=final:byte:R", 115200, 8, NOT_CONFIRMED, true, "the unit answers with version 01.05.A, the one it had before"},
        FailureCase{"stray_X_after_last_answer_then_refused", "kestrale:U fault=block:5:extra:X fault=final:byte:?", 115200, 8, NOT_CONFIRMED, true, "(the first '?')"},
        FailureCase{"final_E_fast", "kestrale:U fault=final:byte:E", 460800, 6, "found the transfer checksum wrong.", true, "at the final status"},
        FailureCase{"speed_refused", "kestrale:U fault=speed:byte:X", 921600, 6, "The Kestrale USB refused the faster speed.", false, "the unit did not move to 921600 bit/s (it refused); nothing of the image was sent. Try a lower --speed"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

TEST_F(CliE2ETest, FlashRefusesAUnitThatCannotTakeFirmware) {
    bench.Configure(1, Unit("tamberlin2"));
    const CliRun run = RunCli(Args(Ports(1, 1), {"flash", WriteImage("fw.enc", GoodImage(600))}));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("Tamberlin II v3.1.2 on " + ShownPort(1) + " cannot take firmware"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Device not found"), std::string::npos) << "a unit did answer: " << run.err;
    EXPECT_FALSE(Contains(bench.HostBytes(1), {0x66}));

    // A unit on a later port that can take the image is named, with the way to reach it.
    bench.Configure(1, Unit("tamberlin1"));
    bench.Configure(2, Unit("gristpell"));
    const CliRun two = RunCli(Args(Ports(1, 2), {"flash", WriteImage("fw.enc", GoodImage(600))}));
    EXPECT_EQ(two.exitCode, 3);
    EXPECT_NE(two.err.find("Grist & Pell v12.0.F on " + ShownPort(2) + " can take firmware: give --port " +
                           bench.PortName(2) + " to flash it, or --all to flash every unit that can."),
              std::string::npos)
        << two.err;
    EXPECT_FALSE(Contains(bench.HostBytes(2), {0x66}));
}

TEST_F(CliE2ETest, FlashWithoutAUnitExitsWithNoUnit) {
    bench.Configure(2, UnitConfig::Silent());  // one port opens: no unit, not a port failure
    const CliRun run = RunCli(Args(Ports(1, 2), {"flash", WriteImage("fw.enc", GoodImage(600))}));
    EXPECT_EQ(run.exitCode, 3);
}

TEST_F(CliE2ETest, FlashOfABadImageTouchesNoPort) {
    bench.Configure(1, Unit("kestrale:U"));
    auto image = GoodImage(600);
    image.back() ^= 0x01;
    const CliRun run = RunCli(Args(Ports(1, 1), {"flash", WriteImage("bad.enc", image)}));
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.err.find("Invalid Image File. Firmware update not performed."), std::string::npos);
    EXPECT_TRUE(bench.HostBytes(1).empty());
}

TEST_F(CliE2ETest, DryRunIdentifiesAndSendsNothingOfTheUpload) {
    bench.Configure(1, Unit("gristpell"));
    const CliRun run =
        RunCli(Args(Ports(1, 1), {"--speed", "921600", "flash", "--dry-run", WriteImage("fw.enc", GoodImage(700))}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("nothing was sent"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Image:           " + dir + "/fw.enc\nSize:            700 bytes\n"), std::string::npos)
        << "the dry run names the image as check does: " << run.out;
    EXPECT_EQ(bench.SpeedCommands(1), 0);
    EXPECT_TRUE(bench.ReceivedImage(1).empty());
    EXPECT_FALSE(Contains(bench.HostBytes(1), {0x66, 0x02, 0xBC}));
}

TEST_F(CliE2ETest, FlashAsJsonReportsProgressAndTheResult) {
    bench.Configure(1, Unit("kestrale:S version=2.0.A after=2.1.A"));
    const auto image = GoodImage(20000);
    const CliRun run =
        RunCli(Args(Ports(1, 1), {"--json", "--speed", "460800", "flash", WriteImage("fw.enc", image)}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto values = JsonLines(run);
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values.front()["event"].text, "unit");
    EXPECT_EQ(values.front()["version"].text, "02.00.A");
    double lastBytes = -1;
    int progressLines = 0;
    for (const JsonValue& value : values) {
        if (value["event"].text != "progress") continue;
        ++progressLines;
        EXPECT_GT(value["bytes"].number, lastBytes);
        EXPECT_EQ(value["total"].number, 20000);
        lastBytes = value["bytes"].number;
    }
    EXPECT_GT(progressLines, 10);
    EXPECT_EQ(lastBytes, 20000);
    const JsonValue& result = values.back();
    EXPECT_EQ(result["event"].text, "result");
    EXPECT_EQ(result["exit"].number, 0);
    EXPECT_EQ(result["result"].number, 0);
    EXPECT_EQ(result["new_version"].text, "02.01.A");
    EXPECT_EQ(result["message"].text, "Update Successful. New version is 02.01.A");
    EXPECT_EQ(result["speed"].number, 460800);
    EXPECT_TRUE(result["back_at_115200"].boolean);
    EXPECT_EQ(result["final_status"].number, 'O');
    EXPECT_EQ(result["unlisted_block_answers"].number, 0);
    EXPECT_EQ(result["blocks_total"].number, 79);
    EXPECT_EQ(result["blocks_taken"].number, 79);
    EXPECT_TRUE(result["version_changed"].boolean);
    const std::string last = run.out.substr(run.out.rfind("{\"event\":\"result\""));
    EXPECT_EQ(last.find("\"blocks\":"), last.rfind("\"blocks\":")) << "one blocks key: " << last;
    EXPECT_EQ(bench.ReceivedImage(1), image);
}

// Successes in which the unit said something odd: the result stays success, the words say what came.
struct OddAnswerCase {
    const char* name;
    const char* unit;
    const char* headline;
    const char* said;  // in the detail line
    int finalStatus;
    int unlisted;
    bool versionChanged;
};

class CliFlashOddAnswerTest : public CliE2ETest, public ::testing::WithParamInterface<OddAnswerCase> {};

TEST_P(CliFlashOddAnswerTest, StaysSuccessAndSaysWhatCame) {
    const OddAnswerCase& c = GetParam();
    bench.Configure(1, Unit(c.unit));
    const std::string image = WriteImage("fw.enc", GoodImage(1500));  // six blocks
    const CliRun run = RunCli(Args(Ports(1, 1), {"flash", image}));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(c.headline), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    if (!c.versionChanged) {
        EXPECT_EQ(run.out.find("New version"), std::string::npos) << run.out;
    }

    bench.Configure(1, Unit(c.unit));
    const CliRun json = RunCli(Args(Ports(1, 1), {"--json", "flash", image}));
    const auto values = JsonLines(json);
    ASSERT_FALSE(values.empty()) << json.out;
    const JsonValue& result = values.back();
    EXPECT_EQ(result["final_status"].number, c.finalStatus);
    EXPECT_EQ(result["unlisted_block_answers"].number, c.unlisted);
    EXPECT_EQ(result["version_changed"].boolean, c.versionChanged);
    EXPECT_EQ(result["old_version"].text, "01.05.A");
}

INSTANTIATE_TEST_SUITE_P(
    OddAnswers, CliFlashOddAnswerTest,
    ::testing::Values(
        OddAnswerCase{"block_unlisted", "kestrale:U fault=block:3:byte:W", "Update Successful. New version is 01.06.A",
                      "1 of 6 blocks was answered with a byte that is not one of the unit's documented answers "
                      "(0x57 ('W'))",
                      'O', 1, true},
        OddAnswerCase{"blocks_unlisted", "kestrale:U fault=block:byte:C", "Update Successful. New version is 01.06.A",
                      "6 of 6 blocks were answered with bytes that are not among the unit's documented answers "
                      "(the first 0x43 ('C'))",
                      'O', 6, true},
        OddAnswerCase{"same_version", "kestrale:U after=1.5.A", "Update Successful. The version is still 01.05.A",
                      "Uploaded 1500 bytes", 'O', 0, false}),
    [](const ::testing::TestParamInfo<OddAnswerCase>& param) { return std::string(param.param.name); });

TEST_F(CliE2ETest, FlashPrintsPlainProgressLinesIntoAPipe) {
    bench.Configure(1, Unit("kestrale:U"));
    const CliRun run = RunCli(Args(Ports(1, 1), {"flash", WriteImage("fw.enc", GoodImage(8192))}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("progress: 8192/8192 bytes (100%)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << "no bar redraws into a pipe";

    const CliRun quiet = RunCli(Args(Ports(1, 1), {"--quiet", "flash", WriteImage("fw2.enc", GoodImage(8192))}));
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
}

}  // namespace

// Several units at once (flash --all): each unit's outcome is its own, reported per port.
namespace {

TEST_F(CliE2ETest, FlashAllUpdatesEveryUnitAndReportsEachByPort) {
    bench.Configure(1, Unit("kestrale:U paced"));
    bench.Configure(2, Unit("kestrale:S paced fault=block:3:byte:?"));
    bench.Configure(3, Unit("gristpell paced"));
    bench.Configure(4, Unit("kestrale:U paced fault=block:5:silence"));
    const std::vector<uint8_t> image = GoodImage(4000);
    const CliRun run = RunCli(Args(Ports(1, 4), {"--json", "flash", "--all", "--yes", "-s", "460800",
                                                  WriteImage("fw.enc", image)}),
                              {}, 120);
    EXPECT_EQ(run.exitCode, 6) << "the first failing unit in port order refused a block: " << run.out;
    EXPECT_EQ(bench.ReceivedImage(1), image);
    EXPECT_EQ(bench.ReceivedImage(3), image);
    EXPECT_TRUE(bench.ReceivedImage(2).empty());
    EXPECT_TRUE(bench.ReceivedImage(4).empty());

    std::map<std::string, JsonValue> results;
    std::map<std::string, int> progressLines;
    for (const JsonValue& value : JsonLines(run)) {
        const std::string event = value["event"].text;
        if (event == "unit_result") results[value["port"].text] = value;
        if (event == "progress") ++progressLines[value["port"].text];
        if (event != "result") {
            EXPECT_FALSE(value["port"].text.empty()) << "every line names its port";
        }
    }
    ASSERT_EQ(results.size(), 4u) << run.out;
    const int exits[] = {0, 6, 0, 6};  // a refused block, a block never answered
    for (int i = 1; i <= 4; ++i) {
        const JsonValue& result = results[bench.PortName(i)];
        EXPECT_EQ(result["exit"].number, exits[i - 1]) << i << ": " << result["message"].text;
        EXPECT_GT(progressLines[bench.PortName(i)], 0) << i;
        EXPECT_FALSE(bench.PortInUse(i)) << i;
    }
    EXPECT_EQ(results[bench.PortName(3)]["flash"]["new_version"].text, "12.01.F");
    const JsonValue last = JsonLines(run).back();
    EXPECT_EQ(last["units"].number, 4);
    EXPECT_EQ(last["units_updated"].number, 2);
}

TEST_F(CliE2ETest, FlashAllInWordsListsTheUnitsThenSumsUp) {
    bench.Configure(2, Unit("kestrale:U"));
    bench.Configure(3, Unit("tamberlin1"));
    bench.Configure(4, Unit("gristpell"));
    const CliRun run = RunCli(Args(Ports(1, 4), {"flash", "--all", "-y", WriteImage("fw.enc", GoodImage(900))}));
    // Every named port is meant to be flashed: the first in port order that could not be
    // (absent: 5) gives the code, though both units were updated.
    EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
    bool absentListed = false;
    for (const std::string& line : run.OutLines())
        absentListed |= line.rfind("  " + bench.PortName(1) + " ", 0) == 0 &&
                        line.find("  no such port; nothing to flash there") != std::string::npos;
    EXPECT_TRUE(absentListed) << run.out;
    EXPECT_NE(run.out.find("02.03.1  (cannot take firmware; left alone)"), std::string::npos) << run.out;
    // The list's columns line up, though the port names differ in length (pts/9, pts/10).
    std::vector<size_t> versionColumns;
    for (const std::string& line : run.OutLines())
        for (const char* version : {"  01.05.A", "  02.03.1", "  12.00.F"})
            if (line.rfind("  ", 0) == 0 && line.find(version) != std::string::npos) versionColumns.push_back(line.find(version));
    ASSERT_EQ(versionColumns.size(), 3u) << run.out;
    EXPECT_EQ(versionColumns[0], versionColumns[1]) << run.out;
    EXPECT_EQ(versionColumns[1], versionColumns[2]) << run.out;
    size_t updatedRows = 0;
    for (const std::string& line : run.OutLines()) {
        const bool row = line.find("01.05.A -> 01.06.A  ") != std::string::npos ||
                         line.find("12.00.F -> 12.01.F  ") != std::string::npos;
        if (row && line.size() > 10 && line.compare(line.size() - 10, 10, "s  updated") == 0) ++updatedRows;
    }
    EXPECT_EQ(updatedRows, 2u) << run.out;
    EXPECT_NE(run.err.find("Both units were updated; 2 named ports had no unit to update.\n  The first to fail: " +
                           bench.PortName(1) + ": no such port."),
              std::string::npos)
        << run.err;

    // In JSON every named port has its line, and the result counts the ports left out.
    bench.Configure(2, Unit("kestrale:U"));
    bench.Configure(4, Unit("gristpell"));
    const CliRun json = RunCli(Args(Ports(1, 4), {"--json", "flash", "--all", "-y", WriteImage("fw.enc", GoodImage(900))}));
    EXPECT_EQ(json.exitCode, 5) << json.out;
    std::map<std::string, bool> willFlash;
    for (const JsonValue& value : JsonLines(json))
        if (value["event"].text == "unit") willFlash[value["port"].text] = value["will_flash"].boolean;
        else if (value["event"].text == "port") willFlash[value["report"]["port"].text] = value["will_flash"].boolean;
    const bool expected[] = {false, true, false, true};
    for (int i = 1; i <= 4; ++i) {
        ASSERT_EQ(willFlash.count(bench.PortName(i)), 1u) << i << json.out;
        EXPECT_EQ(willFlash[bench.PortName(i)], expected[i - 1]) << i;
    }
    EXPECT_EQ(JsonLines(json).back()["ports_not_flashed"].number, 2);
}

// Without a terminal to ask on, several units need --yes; one unit does not.
TEST_F(CliE2ETest, FlashAllOfSeveralUnitsWithoutYesIsAUsageError) {
    bench.Configure(2, Unit("kestrale:U"));
    bench.Configure(4, Unit("gristpell"));
    const std::string image = WriteImage("fw.enc", GoodImage(900));
    const CliRun several = RunCli(Args(Ports(1, 4), {"flash", "--all", image}));
    EXPECT_EQ(several.exitCode, 2) << several.out << several.err;
    EXPECT_NE(several.err.find("Give --yes to flash them all without asking; nothing was sent."), std::string::npos)
        << several.err;
    EXPECT_TRUE(bench.ReceivedImage(2).empty());
    EXPECT_FALSE(bench.PortInUse(2));

    const CliRun one = RunCli(Args(Ports(4, 4), {"flash", "--all", image}));
    EXPECT_EQ(one.exitCode, 0) << one.out << one.err;
    EXPECT_FALSE(bench.ReceivedImage(4).empty());
}

// On a terminal the tool asks before flashing several units: only a yes sends anything,
// and any other answer says what was decided and ends with 7.
TEST_F(CliE2ETest, FlashAllAsksOnATerminalAndOnlyAYesFlashes) {
    const struct {
        const char* answer;
        int exitCode;
        const char* words;
    } cases[] = {
        {"n", 7, "Not flashed: the answer was not yes.\r\n  Nothing was sent to any unit."},
        {"", 7, "Nothing was sent to any unit."},
        {"maybe", 7, "Nothing was sent to any unit."},
        {"yes", 0, "Both units were updated."},
    };
    const std::string image = WriteImage("fw.enc", GoodImage(900));
    for (const auto& c : cases) {
        bench.Configure(2, Unit("kestrale:U"));
        bench.Configure(3, Unit("gristpell"));
        TerminalScript script;
        script.answer = c.answer;
        const CliRun run = RunCliOnTerminal(Args(Ports(2, 3), {"flash", "--all", image}), script, 60);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.answer << ": " << run.out;
        EXPECT_NE(run.out.find(c.words), std::string::npos) << c.answer << ": " << run.out;
        EXPECT_EQ(bench.ReceivedImage(2).empty(), c.exitCode != 0) << c.answer;
        EXPECT_FALSE(bench.PortInUse(2));
    }
}

// On a terminal the rows are redrawn in place: the warning of a first Ctrl-C stays whole
// above them, and no row is left behind however many times they are drawn.
TEST_F(CliE2ETest, TheLiveTableKeepsTheWarningOfAFirstCtrlCAndLeavesNoStaleRows) {
    for (int port = 1; port <= 3; ++port) bench.Configure(port, Unit("kestrale:U paced"));
    TerminalScript script;
    script.pressAt = "uploading at";
    const CliRun run = RunCliOnTerminal(Args(Ports(1, 3), {"flash", "--all", "--yes", WriteImage("fw.enc", GoodImage(20000))}),
                                        script, 120);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::string> screen = ScreenOf(run.out, static_cast<size_t>(script.columns));
    std::string all;
    for (const std::string& line : screen) all += line + "\n";
    // The live rows are the lines between the list of units and the summary's title.
    size_t first = 0, last = 0;
    for (size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == "Units to flash:") first = i + 4;
        if (screen[i].rfind("Port ", 0) == 0) last = i;
    }
    ASSERT_LT(first, last) << all;
    std::string live;
    for (size_t i = first; i < last; ++i) live += screen[i] + "\n";
    for (char& c : live) c = c == '\n' ? ' ' : c;
    EXPECT_NE(live.find("Stopping now leaves the unit without firmware. The upload goes on; press Ctrl-C "
                                     "again to stop it anyway."),
              std::string::npos)
        << all;
    for (int port = 1; port <= 3; ++port) {
        size_t rows = 0;
        for (size_t i = first; i < last; ++i) rows += screen[i].rfind(ShownPort(port) + " ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(rows, 1u) << ShownPort(port) << "\n" << all;
    }
    EXPECT_EQ(all.find("\x1b"), std::string::npos) << "every sequence was one the screen knows";
}

// The scan asks every port at once, but "the" unit is still the first in port order.
TEST_F(CliE2ETest, TheFirstUnitInPortOrderIsTheUnitOfASingleFlash) {
    bench.Configure(1, UnitConfig::Silent());
    bench.Configure(2, Unit("kestrale:S"));
    bench.Configure(3, UnitConfig::Silent());
    bench.Configure(4, Unit("gristpell"));
    const std::vector<uint8_t> image = GoodImage(700);
    const CliRun run = RunCli(Args(Ports(1, 4), {"flash", WriteImage("fw.enc", image)}));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Found Kestrale Serial v1.5.A on " + ShownPort(2)), std::string::npos) << run.out;
    EXPECT_EQ(bench.ReceivedImage(2), image);
    EXPECT_TRUE(bench.ReceivedImage(4).empty());
    EXPECT_FALSE(bench.PortInUse(4)) << "the other unit's port is let go";
}

}  // namespace
