// Port operations on the real serial layer against emulated units: open and close, the
// missing port, the exclusive open, and speed changes to every code and back.
#include "device_link_bench_support.h"

// Opening at 115200 and closing again must put no byte on the wire; the held-port check runs only
// natively, not under wine.
TEST_F(BenchLinkTest, OpenAndCloseSendNothing) {
    bench.Configure(kPort, UnitConfig::Kestrale());
    EXPECT_EQ(link.OpenPort(Port().c_str(), 115200), RESULT_OK);
    EXPECT_EQ(link.portOpen, 1);
    EXPECT_NE(link.portHandle, nullptr);
    EXPECT_EQ(std::string(link.portName), Port());
    EXPECT_EQ(link.lastOsError, 0u);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Quorvantis: " + Port() + " baud rate set to 115200",
                                                   "Quorvantis: Port opened and initialized successfully."}));
    if (!kUnderWine) {
        EXPECT_TRUE(bench.PortInUse(kPort));
    }

    link.ClosePort();
    EXPECT_EQ(link.portOpen, 0);
    EXPECT_EQ(link.portHandle, nullptr);
    EXPECT_EQ(log.lines.back(), "Quorvantis: COM Port closed.");
    // Neither the open nor the close wrote anything to the unit, so the speed setup stays on the
    // host side.
    EXPECT_TRUE(bench.HostBytes(kPort).empty());
    if (!kUnderWine) {
        EXPECT_FALSE(bench.PortInUse(kPort));
    }
}

TEST_F(BenchLinkTest, AMissingPortIsRefusedAndTold) {
    // Port 3 is configured Absent, so the open fails before any handle exists and lastOsError must
    // classify as no such port.
    bench.Configure(3, UnitConfig::Absent());
    EXPECT_EQ(link.OpenPort(Port(3).c_str(), 115200), RESULT_NOT_OPEN);
    EXPECT_EQ(link.portHandle, nullptr);
    EXPECT_EQ(link.portOpen, 0);
    EXPECT_TRUE(SerialErrorIsNoSuchPort(link.lastOsError)) << "error " << link.lastOsError;
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Quorvantis Port Init Failed (INVALID_HANDLE_VALUE)",
                                                   "Quorvantis: Port init failed with error -2."}));
}

TEST_F(BenchLinkTest, ASecondLinkCannotOpenAHeldPort) {
    OpenOn(UnitConfig::Kestrale(), 2);
    DeviceLink second;
    const ResultCode result = second.OpenPort(Port(2).c_str(), 115200);
    // Under wine a successful second open skips the test rather than failing it; natively the held
    // port must refuse it.
    if (kUnderWine && result == RESULT_OK) GTEST_SKIP() << "wine does not enforce the exclusive open";
    EXPECT_EQ(result, RESULT_NOT_OPEN);
    EXPECT_EQ(second.portHandle, nullptr);
    EXPECT_NE(second.lastOsError, 0u);
    // The first link is not disturbed by the attempt.
    VersionTriple version{};
    // The default Kestrale answers the version query with letter 'A', showing the first link still
    // works after the refused attempt.
    EXPECT_EQ(link.QueryVersion(&version), RESULT_OK);
    EXPECT_EQ(version.letter, 'A');
}

TEST_F(BenchLinkTest, ReopeningTheSamePortWorks) {
    OpenOn(UnitConfig::Kestrale());
    EXPECT_EQ(link.OpenPort(Port().c_str(), 115200), RESULT_OK);
    // The log starts with the close message, so OpenPort on an open link closes the held port
    // first and then opens it again.
    EXPECT_EQ(log.lines.front(), "Quorvantis: COM Port closed.");
    VersionTriple version{};
    EXPECT_EQ(link.QueryVersion(&version), RESULT_OK);
}

// To every code and back: one 'S' per change in the unit's trace, the unit really at
// the new speed, and the link still talking to it there.
TEST_F(BenchLinkTest, ChangeSpeedToEveryCodeAndBack) {
    // The version query's own bytes on the wire, the same two that the last test expects on their
    // own.
    const Bytes version = {0x56, 0x56};
    for (SpeedCode code : {SPEED_921600, SPEED_460800, SPEED_230400, SPEED_115200}) {
        SCOPED_TRACE("code " + std::to_string(code));
        // OpenOn gives each pass a fresh unit reporting version 2.7 'A', so the command counts
        // start from zero each time.
        OpenOn(UnitConfig::Kestrale('U', {2, 7, 'A'}));

        ASSERT_EQ(link.ChangeSpeed(code), RESULT_OK);
        EXPECT_EQ(link.speedCode, code);
        EXPECT_EQ(link.portOpen, 1);
        EXPECT_EQ(link.idle, 1);
        EXPECT_EQ(bench.SpeedCommands(kPort), 1);
        EXPECT_EQ(bench.UnitSpeed(kPort), SpeedOfCode(code));
        VersionTriple v{};
        EXPECT_EQ(link.QueryVersion(&v), RESULT_OK) << "no answer at the new speed";
        EXPECT_EQ(v.major, 2);
        EXPECT_EQ(v.minor, 7);

        // Back to the default speed by closing: again exactly one command.
        link.ClosePort();
        EXPECT_EQ(link.speedCode, SPEED_115200);
        EXPECT_EQ(link.portHandle, nullptr);
        // For SPEED_115200 the change is the only command and closing from there sends none, so
        // the count is 1; for 921600 the close adds the way back, making 2.
        const int expectedCommands = code == SPEED_115200 ? 1 : 2;
        EXPECT_EQ(bench.SpeedCommands(kPort), expectedCommands);
        EXPECT_EQ(bench.UnitSpeed(kPort), 115200);

        // The expected wire is 'S' with the code and its checksum, then the version query, then
        // for fast codes the fixed way back, where 0x5A is the sum 0x53+0x07.
        Bytes expected = WithSum({0x53, static_cast<uint8_t>(code)});
        expected.insert(expected.end(), version.begin(), version.end());
        if (code != SPEED_115200) {
            const Bytes back = {0x53, 0x07, 0x5A};
            expected.insert(expected.end(), back.begin(), back.end());
        }
        EXPECT_EQ(bench.HostBytes(kPort), expected);
    }
}

TEST_F(BenchLinkTest, ChangeSpeedBetweenFastSpeedsSendsOneCommandEach) {
    OpenOn(UnitConfig::Kestrale());
    ASSERT_EQ(link.ChangeSpeed(SPEED_921600), RESULT_OK);
    ASSERT_EQ(link.ChangeSpeed(SPEED_460800), RESULT_OK);
    ASSERT_EQ(link.ChangeSpeed(SPEED_230400), RESULT_OK);
    // Each change from one fast speed to another is one command; the unit must not be dropped to
    // 115200 between them.
    EXPECT_EQ(bench.SpeedCommands(kPort), 3);
    EXPECT_EQ(bench.UnitSpeed(kPort), 230400);
    HardwareInfo info{};
    link.protocolFlags = 2;
    ASSERT_EQ(link.ReadHardwareInfo(&info), RESULT_OK);
    EXPECT_EQ(info.bytes[0], 'A');

    // Opening another port from a fast speed puts the unit back at 115200 first.
    bench.Configure(2, UnitConfig::GristPell());
    ASSERT_EQ(link.OpenPort(Port(2).c_str(), 115200), RESULT_OK);
    // The fourth command went to the old unit on kPort before port 2 was opened, bringing it back
    // to 115200.
    EXPECT_EQ(bench.SpeedCommands(kPort), 4);
    EXPECT_EQ(bench.UnitSpeed(kPort), 115200);
    EXPECT_EQ(link.speedCode, SPEED_115200);
}

// A '?' to the request back comes at the fast speed: the unit is there, and is said to be.
TEST_F(BenchLinkTest, ARefusedWayBackSaysTheUnitStaysFast) {
    UnitConfig unit = UnitConfig::Kestrale();
    // The fault answers the request back, not the switch up, so SwitchSpeed still moves and only
    // the return is refused.
    unit.faults.push_back({FaultStep::SpeedChange, 1, FaultAction::AnswerByte, '?', 0});
    OpenOn(unit);
    ASSERT_TRUE(link.SwitchSpeed(SPEED_921600).Moved());
    const SpeedReturn back = link.ReturnToBaseSpeed(false);
    EXPECT_EQ(back.way, SpeedReturnWay::RefusedSwitchBack);
    EXPECT_FALSE(back.BackAtBase());
    EXPECT_EQ(back.fastSpeed, 921600);
    // The bench confirms the unit really stayed at 921600, matching the reported fastSpeed.
    EXPECT_EQ(bench.UnitSpeed(kPort), 921600);
}

TEST_F(BenchLinkTest, ARefusedSpeedChangeKeepsPortAndSpeed) {
    struct Row {
        const char* what;
        FaultAction action;
    };
    for (const Row& row : {Row{"refused", FaultAction::AnswerByte}, Row{"silent", FaultAction::Silence}}) {
        SCOPED_TRACE(row.what);
        UnitConfig unit = UnitConfig::Kestrale();
        Fault fault;
        fault.step = FaultStep::SpeedChange;
        fault.action = row.action;
        fault.byte = '?';
        unit.faults.push_back(fault);
        OpenOn(unit);
        // The handle is kept to prove the failed change neither closed nor reopened the port.
        const PortHandle handle = link.portHandle;

        // Both a '?' answer and silence give RESULT_FAILED, with speed, port, idle state and unit
        // speed unchanged and nothing logged.
        EXPECT_EQ(link.ChangeSpeed(SPEED_921600), RESULT_FAILED);
        EXPECT_EQ(link.speedCode, SPEED_115200);
        EXPECT_EQ(link.portHandle, handle);
        EXPECT_EQ(link.portOpen, 1);
        EXPECT_EQ(link.idle, 1);
        EXPECT_EQ(bench.UnitSpeed(kPort), 115200);
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST_F(BenchLinkTest, ChangeSpeedRefusesCodesOutsideTheTable) {
    OpenOn(UnitConfig::Kestrale());
    // Codes -1, 2 and 8 lie outside the table and are refused before anything is sent.
    for (SpeedCode code : {-1, 2, 8}) EXPECT_EQ(link.ChangeSpeed(code), RESULT_BAD_ARGUMENT);
    VersionTriple v{};
    ASSERT_EQ(link.QueryVersion(&v), RESULT_OK);
    // Only the version query's two bytes appear, so no refused code reached the wire.
    EXPECT_EQ(bench.HostBytes(kPort), (Bytes{0x56, 0x56})) << "a refused code put bytes on the wire";
}
