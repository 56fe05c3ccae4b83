// Ctrl-C and the other signals during a paced upload: once Ctrl-C only warns; twice, or
// SIGTERM, stops the upload between blocks and exits with 7, leaving the unit reachable;
// SIGHUP and SIGPIPE stop nothing. And the way back to a unit left at a fast speed.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "cli_e2e_support.h"

namespace {

// Presses Ctrl-C on progress lines: the first press once some bytes are out, each further
// press on a later progress line, so the tool has taken the previous one.
struct CtrlCPresser {
    int wanted;
    int pressed = 0;
    void operator()(const std::string& line, pid_t child) {
        if (pressed >= wanted || line.find("\"event\":\"progress\"") == std::string::npos) return;
        if (line.find("\"bytes\":0,") != std::string::npos) return;
        kill(child, SIGINT);
        ++pressed;
    }
};

TEST_F(CliE2ETest, OneCtrlCDuringTheUploadOnlyWarns) {
    bench.Configure(1, Unit("kestrale:U paced"));
    const auto image = GoodImage(16384);
    CtrlCPresser presser{1};
    const CliRun run = RunCli(Args(Ports(1, 1), {"--json", "flash", WriteImage("fw.enc", image)}),
                              [&](const std::string& line, pid_t child) { presser(line, child); });
    EXPECT_EQ(presser.pressed, 1);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Stopping now leaves the unit without firmware."), std::string::npos) << run.err;
    EXPECT_EQ(bench.ReceivedImage(1), image);
}

// Waits, within a bound, for the unit to give up a request it was left in the middle of.
bool UnitGivesUp(SimBench& bench, int port) {
    for (int i = 0; i < 100 && bench.UnitWaiting(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !bench.UnitWaiting(port);
}

// Where a signal is sent: on the nth time `text` shows in stdout or in the --log lines on
// stderr (counted from when every unit has received its whole image, with afterImages);
// a second one on the next stdout line that holds `then`, far enough on that the tool has
// taken the first (two signals at once merge into one).
struct Trigger {
    bool onStderr;
    const char* text;
    int nth;
    const char* then = nullptr;
    bool afterImages = false;
};

// How often needle occurs in line (log lines of units at work may share a line).
int Occurrences(const std::string& line, const char* needle) {
    int count = 0;
    for (size_t at = line.find(needle); at != std::string::npos; at = line.find(needle, at + 1)) ++count;
    return count;
}

// Whether the image went out to each unit: nothing complete (a stop before or during the
// upload), or all of it (a stop after the last byte, which never changes the outcome).
enum class ImageSent { None, Whole };

// A request to stop at each step of a fast flash, of one unit and of four at once: the
// tool exits as README's table says, sends nothing the unit could take as image data once
// blocks have started, lets a stop after the last byte change nothing, and a fresh
// `info --port` finds every unit at 115200 afterwards, wherever the stop left it.
TEST_F(CliE2ETest, AStopAtEachStepLeavesTheUnitReachable) {
    struct Row {
        const char* what;
        int units;
        int signal;
        int sends;         // signals sent, one per trigger
        Trigger trigger;   // the first send; further ones on later progress lines
        const char* speed;
        int exit;
        ImageSent image;
        bool uploadBegan;  // the header went out (one unit)
        const char* detail;  // in the final line's detail (one unit), or each unit's (four)
    };
    const Trigger scan{true, "Quorvantis: Port opened and initialized successfully.", 1};
    const Trigger switched{true, "baud rate set to 460800", 1};
    const Trigger header{true, "Quorvantis: Comm Read Timeout Set To 6000 ms", 1};
    const Trigger block{false, "\"percent\":5,", 1, "\"percent\":10,"};
    const Trigger lastBlock{false, "\"percent\":100,", 1};
    const Trigger lastBlocks{false, "\"percent\":100,", 4};
    const Trigger reidentify{true, "Quorvantis: Firmware Version string requested", 1, nullptr, true};
    const Trigger report{true, "Quorvantis: COM Port closed.", 1, nullptr, true};
    const Row rows[] = {
        {"Ctrl-C during the scan", 1, SIGINT, 1, scan, "921600", 7, ImageSent::None, false, nullptr},
        {"SIGTERM at the speed switch", 1, SIGTERM, 1, switched, "460800", 7, ImageSent::None, false,
         "Nothing of the image was sent."},
        // The signal's thread may act only once a block or two have gone out.
        {"SIGTERM at the header", 1, SIGTERM, 1, header, "460800", 7, ImageSent::None, true, "Stopped after block "},
        {"two Ctrl-C between blocks", 1, SIGINT, 2, block, "230400", 7, ImageSent::None, true, "Stopped after block "},
        {"SIGTERM between blocks", 1, SIGTERM, 1, block, "921600", 7, ImageSent::None, true, "Stopped after block "},
        {"SIGQUIT between blocks", 1, SIGQUIT, 1, block, "460800", 7, ImageSent::None, true, "Stopped after block "},
        {"SIGTERM at the final status", 1, SIGTERM, 1, lastBlock, "921600", 0, ImageSent::Whole, true, nullptr},
        {"SIGQUIT during the re-identification", 1, SIGQUIT, 1, reidentify, "921600", 0, ImageSent::Whole, true,
         nullptr},
        {"Ctrl-C during the report", 1, SIGINT, 1, report, "460800", 0, ImageSent::Whole, true, nullptr},
        {"SIGTERM during the scan, four units", 4, SIGTERM, 1, scan, "921600", 7, ImageSent::None, false, nullptr},
        {"SIGTERM at a speed switch, four units", 4, SIGTERM, 1, switched, "460800", 7, ImageSent::None, false,
         nullptr},
        {"SIGQUIT at a header, four units", 4, SIGQUIT, 1, header, "460800", 7, ImageSent::None, true, nullptr},
        {"two Ctrl-C between blocks, four units", 4, SIGINT, 2, block, "460800", 7, ImageSent::None, true,
         "Stopped after block "},
        {"SIGTERM at the last final status, four units", 4, SIGTERM, 1, lastBlocks, "921600", 0, ImageSent::Whole,
         true, nullptr},
        {"SIGQUIT during the re-identifications, four units", 4, SIGQUIT, 1, reidentify, "921600", 0,
         ImageSent::Whole, true, nullptr},
        {"Ctrl-C while the units are let go, four units", 4, SIGINT, 1, report, "460800", 0, ImageSent::Whole, true,
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (int i = 1; i <= row.units; ++i) bench.Configure(i, Unit("kestrale:U paced"));
        const auto image = GoodImage(65536);
        int sent = 0;
        int seen = 0;
        auto onLine = [&](bool isStderr, const std::string& line, pid_t child) {
            if (sent >= row.sends) return;
            if (sent == 0) {
                if (isStderr != row.trigger.onStderr) return;
                if (row.trigger.afterImages) {
                    for (int i = 1; i <= row.units; ++i)
                        if (bench.ReceivedImage(i).empty()) return;
                }
                seen += Occurrences(line, row.trigger.text);
                if (seen < row.trigger.nth) return;
            } else if (isStderr || row.trigger.then == nullptr || line.find(row.trigger.then) == std::string::npos) {
                return;
            }
            kill(child, row.signal);
            ++sent;
        };
        std::vector<std::string> args = Args(Ports(1, row.units), {"--json", "--log", "--speed", row.speed, "flash"});
        args.push_back(WriteImage("fw.enc", image));
        if (row.units > 1) args.insert(args.end(), {"--all", "--yes"});
        const CliRun run = RunCli(
            args, [&](const std::string& line, pid_t child) { onLine(false, line, child); }, 120,
            [&](const std::string& line, pid_t child) { onLine(true, line, child); });
        EXPECT_EQ(sent, row.sends);
        EXPECT_EQ(run.exitCode, row.exit) << run.out << run.err;
        for (int i = 1; i <= row.units; ++i) {
            SCOPED_TRACE(i);
            if (row.image == ImageSent::None) EXPECT_TRUE(bench.ReceivedImage(i).empty());
            else EXPECT_EQ(bench.ReceivedImage(i), image);
        }
        if (row.units == 1) {
            const auto bytes = bench.HostBytes(1);
            const std::vector<uint8_t> uploadHeader = {0x66, 0x00, 0x00, 0x66};
            const auto at = std::search(bytes.begin(), bytes.end(), uploadHeader.begin(), uploadHeader.end());
            EXPECT_EQ(at != bytes.end(), row.uploadBegan);
            if (row.uploadBegan && row.image == ImageSent::None) {
                EXPECT_FALSE(Contains(std::vector<uint8_t>(at, bytes.end()), {0x53, 0x07, 0x5A}))
                    << "a speed command after the header would be taken as image data";
            }
        }
        if (row.detail != nullptr) {
            size_t withDetail = 0;
            std::string details;
            for (const JsonValue& value : JsonLines(run)) {
                const bool own = row.units == 1 ? value["event"].text == "result" : value["event"].text == "unit_result";
                if (!own) continue;
                details += value["detail"].text + "\n";
                if (value["detail"].text.find(row.detail) != std::string::npos) ++withDetail;
            }
            EXPECT_EQ(withDetail, static_cast<size_t>(row.units)) << details;
        }
        for (int i = 1; i <= row.units; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(bench.PortInUse(i));
            ASSERT_TRUE(UnitGivesUp(bench, i));
            const CliRun info = RunCli(Args(Ports(i, i), {"info"}));
            EXPECT_EQ(info.exitCode, 0) << info.out << info.err;
            EXPECT_NE(info.out.find("Kestrale USB"), std::string::npos) << info.out;
            EXPECT_EQ(bench.UnitSpeed(i), 115200);
        }
    }
}

// The state letter of a process ('T' when stopped), 0 when it cannot be read.
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() ? 0 : text[paren + 2];
}

// A closed terminal or output is not a request to stop the update: it runs to its end.
// Nor is Ctrl-Z: the unit gives up an upload that pauses, so the tool stops itself only
// once the upload has ended (it is resumed here as `fg` would).
TEST_F(CliE2ETest, HangUpBrokenPipeAndCtrlZDoNotStopTheUpdate) {
    for (int signal : {SIGHUP, SIGPIPE, SIGTSTP}) {
        SCOPED_TRACE(signal);
        bench.Configure(1, Unit("kestrale:U paced"));
        const auto image = GoodImage(16384);
        bool sent = false;
        bool stoppedAfterTheImage = false;
        std::thread resumer;
        const CliRun run = RunCli(
            Args(Ports(1, 1), {"--json", "--speed", "921600", "flash", WriteImage("fw.enc", image)}),
            [&](const std::string& line, pid_t child) {
                if (sent || line.find("\"event\":\"progress\"") == std::string::npos) return;
                kill(child, signal);
                sent = true;
                if (signal != SIGTSTP) return;
                resumer = std::thread([&, child] {
                    char state = 0;
                    for (int i = 0; i < 400 && (state = ProcessState(child)) != 'T' && state != 'Z' && state != 0; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(25));
                    stoppedAfterTheImage = state == 'T' && bench.ReceivedImage(1) == image;
                    kill(child, SIGCONT);
                });
            });
        if (resumer.joinable()) resumer.join();
        EXPECT_TRUE(sent);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(bench.ReceivedImage(1), image);
        EXPECT_EQ(bench.UnitSpeed(1), 115200);
        if (signal == SIGTSTP) {
            EXPECT_TRUE(stoppedAfterTheImage);
            EXPECT_NE(run.err.find("Suspending once the upload has ended: the unit gives up an upload that pauses."),
                      std::string::npos)
                << run.err;
        }
    }
}

// A unit an earlier run left at a fast speed: `info --port` finds it there and brings it
// back; `list` never sends at other speeds and says where to look.
TEST_F(CliE2ETest, AUnitLeftAtAFastSpeedIsFoundOnANamedPort) {
    for (const char* speed : {"230400", "460800", "921600"}) {
        SCOPED_TRACE(speed);
        bench.Configure(1, Unit(std::string("kestrale:U speed=") + speed));
        const CliRun list = RunCli(Args(Ports(1, 1), {"list"}));
        EXPECT_EQ(list.exitCode, 3);
        const std::string look = "drusel-update info --port " + bench.PortName(1) + " looks at the fast speeds too";
        EXPECT_NE(list.out.find("no answer at 115200; " + look), std::string::npos) << list.out;
        EXPECT_EQ(bench.SpeedCommands(1), 0);

        const CliRun info = RunCli(Args(Ports(1, 1), {"info"}));
        EXPECT_EQ(info.exitCode, 0) << info.out << info.err;
        EXPECT_NE(info.out.find(std::string("found at ") + speed + " bit/s, where an earlier run left it; back at 115200"),
                  std::string::npos)
            << info.out;
        EXPECT_EQ(bench.UnitSpeed(1), 115200);
    }
}

}  // namespace

namespace {

// Ctrl-C during the scan ends the run at once, and lets every port go as a close would.
TEST_F(CliE2ETest, CtrlCDuringTheScanStopsAtOnce) {
    for (int i = 1; i <= 4; ++i) bench.Configure(i, UnitConfig::Silent());
    bench.Configure(5, Unit("kestrale:U"));
    bool pressed = false;
    const CliRun run = RunCli(Args(Ports(1, 5), {"--log", "info"}), {}, 120, [&](const std::string& line, pid_t child) {
        // The scan probes every port at once; each log line names its port.
        if (!pressed && line.find(": Quorvantis: Port opened and initialized successfully.") != std::string::npos) {
            kill(child, SIGINT);
            pressed = true;
        }
    });
    ASSERT_TRUE(pressed);
    EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
    EXPECT_EQ(run.out.find("Unit:"), std::string::npos) << "a stop during the scan shows no unit";
    EXPECT_FALSE(bench.PortInUse(1));
    EXPECT_FALSE(bench.PortInUse(5));
    // The emulator holds each terminal open, as another program may: a terminal left
    // exclusive would refuse every later opener but root as busy.
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        const int fd = open(bench.PortName(i).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int exclusive = -1;
        EXPECT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
        close(fd);
    }
}

TEST_F(CliE2ETest, LogPutsTheLinkDiagnosticLinesOnStderr) {
    bench.Configure(1, Unit("kestrale:U"));
    const CliRun run = RunCli(Args(Ports(1, 1), {"--log", "--quiet", "info"}));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Quorvantis: Port opened and initialized successfully."), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Quorvantis: COM Port closed."), std::string::npos) << run.err;
}

}  // namespace

namespace {

// Two Ctrl-C during a four-unit flash stop every unit between blocks, and each is found
// at 115200 again once it gives up waiting for the rest of its image.
TEST_F(CliE2ETest, TwoCtrlCDuringAFourUnitFlashLeaveEveryUnitFindable) {
    for (int i = 1; i <= 4; ++i) bench.Configure(i, Unit("kestrale:U paced"));
    int presses = 0;
    const CliRun run = RunCli(
        Args(Ports(1, 4), {"--json", "flash", "--all", "--yes", WriteImage("fw.enc", GoodImage(65536))}),
        [&](const std::string& line, pid_t child) {
            // One press at 5 %, the second at 10 %: two signals sent at once would merge into one.
            const char* at = presses == 0 ? "\"percent\":5," : "\"percent\":10,";
            if (presses < 2 && line.find("\"event\":\"progress\"") != std::string::npos &&
                line.find(at) != std::string::npos)
                kill(child, SIGINT), ++presses;
        },
        120);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
    size_t stopped = 0;
    for (const JsonValue& value : JsonLines(run))
        if (value["event"].text == "unit_result" && value["detail"].text.find("Stopped after block ") == 0) ++stopped;
    EXPECT_EQ(stopped, 4u) << run.out;
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(bench.ReceivedImage(i).empty());
        EXPECT_FALSE(bench.PortInUse(i));
        ASSERT_TRUE(UnitGivesUp(bench, i));
        EXPECT_EQ(bench.UnitSpeed(i), 115200);
    }
    const CliRun list = RunCli(Args(Ports(1, 4), {"list"}));
    EXPECT_EQ(list.exitCode, 0) << list.out << list.err;
    EXPECT_EQ(list.OutLines().size(), 4u) << list.out;
    EXPECT_EQ(list.out.find("no answer"), std::string::npos) << list.out;
}

}  // namespace
