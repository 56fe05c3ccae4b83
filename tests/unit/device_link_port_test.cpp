// Port operations on the fake serial layer: the open steps and the Held state, release,
// the read time-out, the speed change, and the name that does not fit.
#include <memory>

#include "device_link_fixture.h"

using Step = FakeSerial::Step;

// A new link holds no port: it is closed, has a null handle, no log sink and no recorded OS error,
// and its name buffer is zeroed throughout. The other fields start at fixed values the later tests
// begin from, such as idle 1 and speed code 7.
TEST_F(FakeLinkTest, NewLinkHasItsInitialValues) {
    DeviceLink fresh;
    EXPECT_EQ(fresh.portOpen, 0);
    EXPECT_EQ(fresh.portHandle, nullptr);
    EXPECT_EQ(fresh.modelCode, 8);
    EXPECT_EQ(fresh.protocolFlags, 1);
    EXPECT_EQ(fresh.idle, 1);
    EXPECT_EQ(fresh.logSink, nullptr);
    EXPECT_EQ(fresh.speedCode, 7);
    EXPECT_EQ(fresh.lastOsError, 0u);
    for (char c : fresh.portName) EXPECT_EQ(c, '\0');
}

TEST_F(FakeLinkTest, OpenPortTakesEveryStepInOrder) {
    // The fake records each serial call in order, so Calls() shows the whole open sequence, which
    // ends with a 40 ms pause only on success.
    EXPECT_EQ(link.OpenPort("COM1", 115200), RESULT_OK);
    EXPECT_TRUE(IsOpen());
    EXPECT_STREQ(link.portName, "COM1");
    EXPECT_EQ(link.lastOsError, 0u);
    // The time-out figures are read interval 25, read multiplier 0, read constant 300, write
    // multiplier 0 and write constant 110, as SerialTimeouts reports them in the read-time-out
    // test below.
    EXPECT_EQ(fake.Calls(), (Calls{"open COM1", "setup 1024 1024", "getstate", "setstate 115200",
                                   "settimeouts 25 0 300 0 110", "pause 40"}));
    // The baud-rate line is logged once the line settings are set, before the time-outs; the
    // step-failure rows rely on that order.
    EXPECT_EQ(log.lines, (Lines{"Quorvantis: COM1 baud rate set to 115200",
                                "Quorvantis: Port opened and initialized successfully."}));
}

// OpenPort sets only speed, byte size, parity, the flow-control flags and DTR/RTS. The driver's
// native record stays byte-identical to its default, so every field OpenPort does not name keeps
// the driver's value.
TEST_F(FakeLinkTest, OpenPortChangesOnlyTheNamedLineSettings) {
    ASSERT_EQ(link.OpenPort("COM2", 230400), RESULT_OK);
    const SerialLineSettings before = FakeSerial::DriverDefaultLineSettings();
    const SerialLineSettings after = fake.LineSettings("COM2");
    EXPECT_EQ(after.baudRate, 230400u);
    EXPECT_EQ(after.byteSize, 8);
    EXPECT_EQ(after.parity, 0);
    EXPECT_FALSE(after.outxCtsFlow);
    EXPECT_FALSE(after.outxDsrFlow);
    EXPECT_FALSE(after.dsrSensitivity);
    EXPECT_EQ(after.dtrControl, 1);
    EXPECT_EQ(after.rtsControl, 1);
    EXPECT_EQ(std::memcmp(after.native, before.native, sizeof before.native), 0) << "the driver's own record changed";
}

// Each step of the open failing, and the state it leaves.
TEST_F(FakeLinkTest, OpenPortStepFailures) {
    struct Row {
        const char* what;
        Step step;
        bool held;
        Lines lines;
        Calls lastCalls;
    };
    const std::string failed = "Quorvantis: Port init failed with error -2.";
    // held means the handle is kept after the failure: only a failing open leaves none. Every
    // failure leaves portOpen 0, records the fake's error 77, keeps the earlier portName and skips
    // the pause. A failing open adds its own invalid-handle line before the generic one.
    const std::vector<Row> rows = {
        {"open", Step::Open, false, {"Quorvantis Port Init Failed (INVALID_HANDLE_VALUE)", failed}, {"open COM1 -> fail"}},
        {"queues", Step::SetupQueues, true, {failed}, {"open COM1", "setup 1024 1024 -> fail"}},
        {"get line settings", Step::GetLineSettings, true, {failed}, {"setup 1024 1024", "getstate -> fail"}},
        {"set line settings", Step::SetLineSettings, true, {failed}, {"getstate", "setstate 115200 -> fail"}},
        {"time-outs", Step::SetTimeouts, true, {"Quorvantis: COM1 baud rate set to 115200", failed},
         {"setstate 115200", "settimeouts 25 0 300 0 110 -> fail"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Re-running SetUp resets the fake and the log, so each row starts from an empty record.
        SetUp();
        DeviceLink fresh;
        fresh.logSink = &log.sink;
        // Pre-filling the name proves that a failed open never writes portName.
        std::strcpy(fresh.portName, "EARLIER");
        fake.FailNext(row.step, 77);
        EXPECT_EQ(fresh.OpenPort("COM1", 115200), RESULT_NOT_OPEN);
        EXPECT_EQ(fresh.portOpen, 0);
        EXPECT_EQ(fresh.portHandle != nullptr, row.held);
        EXPECT_EQ(fresh.lastOsError, 77u);
        EXPECT_STREQ(fresh.portName, "EARLIER");
        EXPECT_EQ(log.lines, row.lines);
        const Calls calls = fake.Calls();
        ASSERT_GE(calls.size(), row.lastCalls.size());
        // Only the tail of the recorded calls is compared, up to the call marked "-> fail",
        // because earlier steps differ by row.
        EXPECT_EQ(Calls(calls.end() - static_cast<long>(row.lastCalls.size()), calls.end()), row.lastCalls);
        EXPECT_EQ(fake.CountCalls("pause"), 0u);
    }
}

// The open port is released before the new open is tried. When that open fails the link is Free,
// the OS error is one SerialErrorIsNoSuchPort recognises, and portName still names COM1.
TEST_F(FakeLinkTest, OpenPortOnAMissingPortRecordsTheOsErrorAndStaysFree) {
    OpenCleanly("COM1");
    EXPECT_EQ(link.OpenPort("COM9", 115200), RESULT_NOT_OPEN);
    EXPECT_TRUE(IsFree());
    EXPECT_TRUE(SerialErrorIsNoSuchPort(link.lastOsError));
    EXPECT_STREQ(link.portName, "COM1");
    EXPECT_EQ(log.lines, (Lines{"Quorvantis: COM Port closed.", "Quorvantis Port Init Failed (INVALID_HANDLE_VALUE)",
                                "Quorvantis: Port init failed with error -2."}));
}

TEST_F(FakeLinkTest, ReopeningTheOpenPortReleasesItFirst) {
    OpenCleanly("COM1");
    // Re-opening the same port closes it first, so at most one handle ever exists. The log has
    // three lines: closed, speed, success.
    EXPECT_EQ(link.OpenPort("COM1", 115200), RESULT_OK);  // the exclusive open would refuse a second handle
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(fake.Calls().front(), "close");
    EXPECT_EQ(fake.OpenHandleCount(), 1);
    EXPECT_EQ(log.lines.front(), "Quorvantis: COM Port closed.");
    EXPECT_EQ(log.lines.size(), 3u);
}

TEST_F(FakeLinkTest, OpenPortFromHeldReleasesTheHeldHandle) {
    // From Held, OpenPort first releases the kept handle and then opens the new port.
    MakeHeld("COM1");
    EXPECT_EQ(link.OpenPort("COM2", 115200), RESULT_OK);
    EXPECT_FALSE(fake.IsOpen("COM1"));
    EXPECT_TRUE(fake.IsOpen("COM2"));
    EXPECT_EQ(log.lines.front(), "Quorvantis: COM Port closed.");
}

// The length check comes after the release but before any open. The old port ends Free, portName
// is unchanged, and lastOsError stays 0 because the system was never asked. A null name is refused
// as well.
TEST_F(FakeLinkTest, ANameLongerThan24CharactersIsRefusedAfterTheRelease) {
    OpenCleanly("COM1");
    char before[PORT_NAME_CAPACITY];
    std::memcpy(before, link.portName, sizeof before);
    const std::string tooLong(25, 'N');
    // The fake knows the long name, so only the length check can refuse it.
    fake.SetExistingPorts({tooLong});

    EXPECT_EQ(link.OpenPort(tooLong.c_str(), 115200), RESULT_NOT_OPEN);
    EXPECT_TRUE(IsFree());
    EXPECT_EQ(std::memcmp(before, link.portName, sizeof before), 0);
    EXPECT_EQ(fake.Calls(), (Calls{"close"}));  // released, and no open tried
    EXPECT_EQ(log.lines, (Lines{"Quorvantis: COM Port closed.", "Quorvantis: Port init failed with error -2."}));
    EXPECT_EQ(link.lastOsError, 0u);
    EXPECT_EQ(link.OpenPort(nullptr, 115200), RESULT_NOT_OPEN);
}

// 24 characters is the longest name that fits, and it is stored whole.
TEST_F(FakeLinkTest, ANameOfExactly24CharactersFits) {
    const std::string longest(24, 'L');
    fake.SetExistingPorts({longest});
    EXPECT_EQ(link.OpenPort(longest.c_str(), 115200), RESULT_OK);
    EXPECT_EQ(std::string(link.portName), longest);
}

// With nothing held, ClosePort makes no serial call but still logs the close.
TEST_F(FakeLinkTest, ClosePortWithNothingHeldOnlyLogs) {
    link.ClosePort();
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_EQ(log.lines, (Lines{"Quorvantis: COM Port closed."}));
    EXPECT_TRUE(IsFree());
}

// ClosePort frees both an Open and a Held link and leaves no handle behind in the fake.
TEST_F(FakeLinkTest, ClosePortFromOpenAndFromHeld) {
    OpenCleanly();
    link.ClosePort();
    EXPECT_TRUE(IsFree());
    EXPECT_EQ(fake.Calls(), (Calls{"close"}));
    MakeHeld();
    link.ClosePort();
    EXPECT_TRUE(IsFree());
    EXPECT_EQ(fake.OpenHandleCount(), 0);
    EXPECT_EQ(log.lines, (Lines{"Quorvantis: COM Port closed."}));
}

// At 115200, switching ports and closing write no bytes; a speed request is sent only when the
// link is away from the default speed.
TEST_F(FakeLinkTest, AtTheDefaultSpeedOpenAndCloseSendNothing) {
    ASSERT_EQ(link.OpenPort("COM1", 115200), RESULT_OK);
    ASSERT_EQ(link.OpenPort("COM2", 115200), RESULT_OK);
    link.ClosePort();
    EXPECT_TRUE(fake.Writes().empty());
}

TEST_F(FakeLinkTest, DestructionClosesTheHandleSilently) {
    // Both Open and Held are covered, Held made by failing the time-out step. The destructor
    // issues only the close: it writes no log line and sends no speed request, even with speedCode
    // set to a fast code.
    for (bool held : {false, true}) {
        SetUp();
        auto doomed = std::make_unique<DeviceLink>();
        doomed->logSink = &log.sink;
        if (held) fake.FailNext(Step::SetTimeouts);
        doomed->OpenPort("COM1", 115200);
        doomed->speedCode = SPEED_921600;  // even away from the default speed: no speed command
        fake.ClearCalls();
        log.lines.clear();
        doomed.reset();
        EXPECT_EQ(fake.Calls(), (Calls{"close"}));
        EXPECT_TRUE(log.lines.empty());
    }
}

// SetReadTimeout changes only the read total constant and keeps the other four values OpenPort
// set. A later OpenPort puts the constant back to 300.
TEST_F(FakeLinkTest, SetReadTimeoutChangesOnlyTheReadConstant) {
    OpenCleanly();
    EXPECT_EQ(link.SetReadTimeout(110), RESULT_OK);
    const SerialTimeouts t = fake.Timeouts("COM1");
    EXPECT_EQ(t.readIntervalTimeout, 25u);
    EXPECT_EQ(t.readTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.readTotalTimeoutConstant, 110u);
    EXPECT_EQ(t.writeTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.writeTotalTimeoutConstant, 110u);
    EXPECT_EQ(log.lines, (Lines{"Quorvantis: Comm Read Timeout Set To 110 ms"}));
    ASSERT_EQ(link.OpenPort("COM1", 115200), RESULT_OK);
    EXPECT_EQ(fake.Timeouts("COM1").readTotalTimeoutConstant, 300u);
}

TEST_F(FakeLinkTest, SetReadTimeoutResults) {
    struct Row {
        const char* what;
        int state;  // 0 Free, 1 Held, 2 Open
        int failStep;  // 0 none, 1 get, 2 set
        ResultCode result;
        const char* line;
    };
    // Free is refused with RESULT_NOT_OPEN and -2. Held and Open both succeed because a handle
    // exists. A refused get or set gives RESULT_FAILED and -1 and leaves the constant as it was.
    const std::vector<Row> rows = {
        {"no port", 0, 0, RESULT_NOT_OPEN, "Quorvantis: Comm Read Timeout Set Failed with -2"},
        {"held", 1, 0, RESULT_OK, "Quorvantis: Comm Read Timeout Set To 110 ms"},
        {"open", 2, 0, RESULT_OK, "Quorvantis: Comm Read Timeout Set To 110 ms"},
        {"get refused", 2, 1, RESULT_FAILED, "Quorvantis: Comm Read Timeout Set Failed with -1"},
        {"set refused", 2, 2, RESULT_FAILED, "Quorvantis: Comm Read Timeout Set Failed with -1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        DeviceLink fresh;
        fresh.logSink = &log.sink;
        // Failing the queue setup leaves the handle kept but the port not open, which is the Held
        // state.
        if (row.state == 1) fake.FailNext(Step::SetupQueues);
        if (row.state > 0) fresh.OpenPort("COM1", 115200);
        // The constant is read before any failure is scripted, so the failing rows can check that
        // it stays unchanged.
        const SerialTimeouts before = fake.Timeouts("COM1");
        log.lines.clear();
        if (row.failStep == 1) fake.FailNext(Step::GetTimeouts);
        if (row.failStep == 2) fake.FailNext(Step::SetTimeouts);
        fresh.idle = 0;
        EXPECT_EQ(fresh.SetReadTimeout(110), row.result);
        EXPECT_EQ(fresh.idle, 0) << "the time-out setter leaves idle alone";
        EXPECT_EQ(log.lines, (Lines{row.line}));
        const uint32_t expected = row.result == RESULT_OK ? 110u : before.readTotalTimeoutConstant;
        EXPECT_EQ(fake.Timeouts("COM1").readTotalTimeoutConstant, expected);
    }
}

TEST_F(FakeLinkTest, ChangeSpeedRefusesCodesOutsideTheTable) {
    OpenCleanly();
    // Every code outside the four-entry table is refused before any serial call. idle is set back
    // to 1 each time and speedCode keeps its value.
    for (SpeedCode code : {-1, 2, 4, 5, 6, 8, 255}) {
        link.idle = 0;
        EXPECT_EQ(link.ChangeSpeed(code), RESULT_BAD_ARGUMENT) << code;
        EXPECT_EQ(link.idle, 1);
    }
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_EQ(link.speedCode, SPEED_115200);
}

// Every code of the table, from the default speed and from a fast one: one 'S' on the
// wire, the port reopened at the new speed, no nested speed command.
TEST_F(FakeLinkTest, ChangeSpeedToEveryCodeSendsExactlyOneCommand) {
    struct Row {
        SpeedCode code;
        Bytes request;
    };
    const std::vector<Row> rows = {
        {SPEED_921600, {0x53, 0x00, 0x53}},
        {SPEED_460800, {0x53, 0x01, 0x54}},
        {SPEED_230400, {0x53, 0x03, 0x56}},
        {SPEED_115200, {0x53, 0x07, 0x5A}},
    };
    // The request bytes are the same from every starting speed, and exactly one write is expected,
    // so no restore to the default precedes the change.
    for (SpeedCode from : {SPEED_115200, SPEED_921600, SPEED_230400}) {
        for (const Row& row : rows) {
            SCOPED_TRACE("from " + std::to_string(from) + " to " + std::to_string(row.code));
            SetUp();
            fake.SetPeer(AnswerLikeAUnit);
            DeviceLink fresh;
            fresh.logSink = &log.sink;
            ASSERT_EQ(fresh.OpenPort("COM1", SpeedOfCode(from)), RESULT_OK);
            // speedCode is set by hand to `from`, the speed the link then takes the unit to run
            // at.
            fresh.speedCode = from;
            fake.ClearCalls();
            log.lines.clear();

            EXPECT_EQ(fresh.ChangeSpeed(row.code), RESULT_OK);
            EXPECT_EQ(fake.Writes(), std::vector<Bytes>{row.request});
            EXPECT_EQ(fresh.speedCode, row.code);
            EXPECT_EQ(fresh.idle, 1);
            EXPECT_EQ(fresh.portOpen, 1);
            EXPECT_STREQ(fresh.portName, "COM1");
            EXPECT_EQ(fake.LineSettings("COM1").baudRate, static_cast<uint32_t>(SpeedOfCode(row.code)));
            const Calls calls = fake.Calls();
            ASSERT_GE(calls.size(), 5u);
            // The order is: purge, send the request, read one answer byte, close, and reopen the
            // same name at the new speed.
            EXPECT_EQ(Calls(calls.begin(), calls.begin() + 5),
                      (Calls{"purge", "write " + HexBytes(row.request), "read 1 -> 1", "close", "open COM1"}));
            // The request and its answer are not logged; only the close and the reopen are.
            EXPECT_EQ(log.lines, (Lines{"Quorvantis: COM Port closed.",
                                        "Quorvantis: COM1 baud rate set to " + std::to_string(SpeedOfCode(row.code)),
                                        "Quorvantis: Port opened and initialized successfully."}));
        }
    }
}

TEST_F(FakeLinkTest, ChangeSpeedFailures) {
    struct Row {
        const char* what;
        std::function<void()> script;
        ResultCode result;
    };
    // A write failure and a read failure keep their own codes, while silence and a '?' reply are
    // both RESULT_FAILED. In each row nothing changes and nothing is logged.
    const std::vector<Row> rows = {
        {"write fails", [this] { fake.FailNext(Step::Write); }, RESULT_WRITE_FAILED},
        {"read fails", [this] { fake.FailNext(Step::Read); }, RESULT_READ_FAILED},
        {"silent unit", [] {}, RESULT_FAILED},
        {"refused", [this] { fake.QueueReply({'?'}); }, RESULT_FAILED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        DeviceLink fresh;
        fresh.logSink = &log.sink;
        ASSERT_EQ(fresh.OpenPort("COM1", 115200), RESULT_OK);
        const PortHandle handle = fresh.portHandle;
        log.lines.clear();
        row.script();
        EXPECT_EQ(fresh.ChangeSpeed(SPEED_921600), row.result);
        EXPECT_EQ(fresh.speedCode, SPEED_115200);
        EXPECT_EQ(fresh.idle, 1);
        EXPECT_EQ(fresh.portHandle, handle);
        EXPECT_EQ(fresh.portOpen, 1);
        EXPECT_EQ(fake.LineSettings("COM1").baudRate, 115200u);
        EXPECT_TRUE(log.lines.empty());
    }
}

// The outcome record tells apart what ChangeSpeed's result code lumps together.
TEST_F(FakeLinkTest, SwitchSpeedTellsHowTheUnitTookIt) {
    struct Row {
        const char* what;
        std::function<void()> script;
        SpeedCode code;
        SpeedSwitchState state;
        ResultCode result;
    };
    const std::vector<Row> rows = {
        {"accepted", [this] { fake.QueueReply({'O'}); }, SPEED_921600, SpeedSwitchState::Accepted, RESULT_OK},
        {"accepted, reopen fails",
         [this] {
             fake.QueueReply({'O'});
             // This fails the first open from here on, which is the reopen after the unit's 'O'.
             fake.FailNth(Step::Open, 1);
         },
         SPEED_921600, SpeedSwitchState::ReopenFailed, RESULT_NOT_OPEN},
        {"refused", [this] { fake.QueueReply({'?'}); }, SPEED_921600, SpeedSwitchState::Refused, RESULT_FAILED},
        {"silent unit", [] {}, SPEED_460800, SpeedSwitchState::NoAnswer, RESULT_FAILED},
        {"read fails", [this] { fake.FailNext(Step::Read); }, SPEED_230400, SpeedSwitchState::NoAnswer,
         RESULT_READ_FAILED},
        {"write fails", [this] { fake.FailNext(Step::Write); }, SPEED_921600, SpeedSwitchState::NotSent,
         RESULT_WRITE_FAILED},
        {"no such code", [] {}, 5, SpeedSwitchState::NotSent, RESULT_BAD_ARGUMENT},
        {"host port cannot run it", [this] { fake.FailNext(Step::SetLineSettings); }, SPEED_921600,
         SpeedSwitchState::HostCannot, RESULT_NOT_OPEN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        DeviceLink fresh;
        ASSERT_EQ(fresh.OpenPort("COM1", 115200), RESULT_OK);
        fake.ClearCalls();
        row.script();
        const SpeedSwitchOutcome outcome = fresh.SwitchSpeed(row.code);
        EXPECT_EQ(outcome.state, row.state);
        // HostCannot is decided before anything is sent: the port refused the new line speed, so
        // no request goes out and baud and speedCode stay as they were.
        if (row.state == SpeedSwitchState::HostCannot) {
            EXPECT_TRUE(fake.Writes().empty()) << "no speed request when the port cannot follow";
            EXPECT_EQ(fake.LineSettings("COM1").baudRate, 115200u);
            EXPECT_EQ(fresh.speedCode, SPEED_115200);
        }
        EXPECT_EQ(outcome.result, row.result);
        // Moved() is true only for Accepted; ReopenFailed does not count even though the unit took
        // the new speed.
        EXPECT_EQ(outcome.Moved(), row.state == SpeedSwitchState::Accepted);
    }
}

// A silent port asked at the fast speeds: the record names the speeds a query went out
// at and those the port would not take, so that no word claims a speed never tried.
TEST_F(FakeLinkTest, SpeedSearchRecordsWhereItAskedAndWhereThePortRefused) {
    struct Row {
        const char* what;
        std::vector<int> refusedSetNth;  // SetLineSettings calls from the search's start that fail
        std::vector<int32_t> asked;
        std::vector<int32_t> refused;
    };
    const std::vector<Row> rows = {
        {"every speed taken", {}, {921600, 460800, 230400}, {}},
        {"921600 refused", {1}, {460800, 230400}, {921600}},
        {"no fast speed taken", {1, 2, 3}, {}, {921600, 460800, 230400}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        DeviceLink fresh;
        ASSERT_EQ(fresh.OpenPort("COM1", 115200), RESULT_OK);
        // {1} fails the first speed the search sets, 921600, so that speed lands in refused and
        // gets no query before the search moves to 460800.
        for (int n : row.refusedSetNth) fake.FailNth(Step::SetLineSettings, n);
        const SpeedSearch search = fresh.SearchOtherSpeeds();
        // foundAt 0 means no speed answered. asked and refused hold 0 in slots with no speed,
        // which is why zeros are filtered out below.
        EXPECT_EQ(search.foundAt, 0);
        std::vector<int32_t> asked, refused;
        for (int i = 0; i < SpeedSearch::kFastSpeeds; ++i) {
            if (search.asked[i] != 0) asked.push_back(search.asked[i]);
            if (search.refused[i] != 0) refused.push_back(search.refused[i]);
        }
        EXPECT_EQ(asked, row.asked);
        EXPECT_EQ(refused, row.refused);
        // One version query at 115200 again, and one at each speed asked.
        EXPECT_EQ(fake.Writes().size(), row.asked.size() + 1);
    }
}

TEST_F(FakeLinkTest, ChangeSpeedWithNoPortFailsTheWrite) {
    // With no port it is the write that fails: no serial call is made and idle returns to 1.
    EXPECT_EQ(link.ChangeSpeed(SPEED_921600), RESULT_WRITE_FAILED);
    EXPECT_EQ(link.idle, 1);
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(FakeLinkTest, ChangeSpeedActsOnAHeldPort) {
    OpenCleanly();  // so that portName names the port the speed change reopens
    MakeHeld();
    fake.QueueReply({'O'});
    // From Held, an accepted change reopens the port by its stored name, so the link ends Open at
    // 460800.
    EXPECT_EQ(link.ChangeSpeed(SPEED_460800), RESULT_OK);
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(link.speedCode, SPEED_460800);
}

TEST_F(FakeLinkTest, AcceptedSpeedChangeWhoseReopenFailsStillSucceeds) {
    OpenCleanly();
    fake.QueueReply({'O'});
    fake.FailNext(Step::Open);
    // Once the unit has accepted, ChangeSpeed returns OK and records the new speed even though the
    // reopen failed and the link is Free; SwitchSpeed reports this same case as ReopenFailed.
    EXPECT_EQ(link.ChangeSpeed(SPEED_921600), RESULT_OK);
    EXPECT_EQ(link.speedCode, SPEED_921600);
    EXPECT_TRUE(IsFree());
    EXPECT_EQ(log.lines, (Lines{"Quorvantis: COM Port closed.", "Quorvantis Port Init Failed (INVALID_HANDLE_VALUE)",
                                "Quorvantis: Port init failed with error -2."}));
}

TEST_F(FakeLinkTest, ClosePortAwayFromTheDefaultSpeedRestoresItFirst) {
    fake.SetPeer(AnswerLikeAUnit);
    OpenCleanly();
    ASSERT_EQ(link.ChangeSpeed(SPEED_921600), RESULT_OK);
    fake.ClearCalls();
    log.lines.clear();

    link.ClosePort();
    // Before letting go, ClosePort sends the 115200 request. Its reopen logs closed, speed and
    // success, and then the final close logs once more.
    EXPECT_EQ(fake.Writes(), (std::vector<Bytes>{{0x53, 0x07, 0x5A}}));
    EXPECT_EQ(link.speedCode, SPEED_115200);
    EXPECT_TRUE(IsFree());
    EXPECT_EQ(fake.OpenHandleCount(), 0);
    EXPECT_EQ(log.lines, (Lines{"Quorvantis: COM Port closed.", "Quorvantis: COM1 baud rate set to 115200",
                                "Quorvantis: Port opened and initialized successfully.",
                                "Quorvantis: COM Port closed."}));
}

TEST_F(FakeLinkTest, OpenPortAwayFromTheDefaultSpeedRestoresItBeforeLettingGo) {
    fake.SetPeer(AnswerLikeAUnit);
    OpenCleanly("COM1");
    ASSERT_EQ(link.ChangeSpeed(SPEED_230400), RESULT_OK);
    fake.ClearCalls();
    log.lines.clear();

    // OpenPort to another port first takes COM1 back to 115200 and closes it, then opens COM2.
    // speedCode ends at the default.
    EXPECT_EQ(link.OpenPort("COM2", 115200), RESULT_OK);
    EXPECT_EQ(fake.Writes(), (std::vector<Bytes>{{0x53, 0x07, 0x5A}}));
    EXPECT_EQ(fake.LineSettings("COM1").baudRate, 115200u);
    EXPECT_FALSE(fake.IsOpen("COM1"));
    EXPECT_STREQ(link.portName, "COM2");
    EXPECT_EQ(link.speedCode, SPEED_115200);
    EXPECT_EQ(log.lines,
              (Lines{"Quorvantis: COM Port closed.", "Quorvantis: COM1 baud rate set to 115200",
                     "Quorvantis: Port opened and initialized successfully.", "Quorvantis: COM Port closed.",
                     "Quorvantis: COM2 baud rate set to 115200", "Quorvantis: Port opened and initialized successfully."}));
}

TEST_F(FakeLinkTest, OpenPortWhoseSpeedRestoreLosesThePortReportsTheReleaseOnce) {
    fake.SetPeer(AnswerLikeAUnit);
    OpenCleanly("COM1");
    ASSERT_EQ(link.ChangeSpeed(SPEED_921600), RESULT_OK);
    log.lines.clear();
    fake.FailNext(Step::Open);  // the reopen at 115200 inside the restore

    // OpenPort still opens COM2 and returns OK although the restore lost COM1. The log shows the
    // restore's close and its failed reopen, then a single close line before COM2 opens.
    EXPECT_EQ(link.OpenPort("COM2", 115200), RESULT_OK);
    EXPECT_EQ(log.lines, (Lines{"Quorvantis: COM Port closed.", "Quorvantis Port Init Failed (INVALID_HANDLE_VALUE)",
                                "Quorvantis: Port init failed with error -2.", "Quorvantis: COM Port closed.",
                                "Quorvantis: COM2 baud rate set to 115200",
                                "Quorvantis: Port opened and initialized successfully."}));
}
