// list and info against emulated units; what each port situation gives info, list and
// flash.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "cli_e2e_support.h"

namespace {

// Holds a port the way another program would: open and exclusively locked.
class PortHolder {
public:
    // The port is opened read-write with O_NOCTTY, so opening a pty link does not make it this
    // process's controlling terminal. LOCK_NB makes flock fail at once rather than wait if another
    // holder already has the lock. Held is true only when both the open and the lock succeeded.
    explicit PortHolder(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {
        if (fd_ >= 0) locked_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~PortHolder() {
        // Closing the descriptor also releases the flock, since such a lock belongs to the open
        // file.
        if (fd_ >= 0) close(fd_);
    }
    bool Held() const { return fd_ >= 0 && locked_; }

private:
    // Set from open in the initializer list, so it is -1 when the open failed; locked_ then stays
    // false.
    int fd_;
    bool locked_ = false;
};

// Five ports, each in a different state: 1 and 5 have nothing configured, 2 is silent, 3 answers,
// and 4 has a unit but is locked by holder. The five output lines are checked in that order, one
// line per port.
TEST_F(CliE2ETest, ListSaysWhatIsOnEachPort) {
    bench.Configure(2, UnitConfig::Silent());
    bench.Configure(3, Unit("kestrale:U"));
    bench.Configure(4, Unit("gristpell"));
    // holder lives until the test ends, so port 4 is locked for the whole run and is reported
    // busy, not as the gristpell unit it carries.
    PortHolder holder(bench.PortName(4));
    ASSERT_TRUE(holder.Held());

    const CliRun run = RunCli(Args(Ports(1, 5), {"list"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = run.OutLines();
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_NE(lines[0].find("no such port"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("no answer"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("found: Kestrale USB v1.5.A"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("busy"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("no such port"), std::string::npos) << lines[4];
    // The tool has exited by now, so this checks that it did not leave the found unit's port open.
    EXPECT_FALSE(bench.PortInUse(3)) << "list must release every port";
}

// Three ports give three port events and then one result, four JSON values in all. Port 2 has
// nothing configured, so the result counts 2 units on 3 ports.
TEST_F(CliE2ETest, ListAsJsonGivesOneObjectPerPortThenTheResult) {
    bench.Configure(1, Unit("tamberlin1"));
    bench.Configure(3, Unit("kestrale:S"));

    const CliRun run = RunCli(Args(Ports(1, 3), {"--json", "list"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto values = JsonLines(run);
    ASSERT_EQ(values.size(), 4u) << run.out;
    const char* states[] = {"found", "no_such_port", "found"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(values[i]["event"].text, "port");
        EXPECT_EQ(values[i]["report"]["state"].text, states[i]) << i;
        EXPECT_EQ(values[i]["report"]["port"].text, bench.PortName(static_cast<int>(i) + 1));
    }
    EXPECT_EQ(values[0]["report"]["description"].text, "Tamberlin I v2.3.1");
    // 0x81 is the kind the Models table below expects for kestrale:S.
    EXPECT_EQ(values[2]["report"]["kind"].number, 0x81);
    EXPECT_EQ(values[3]["event"].text, "result");
    EXPECT_EQ(values[3]["exit"].number, 0);
    EXPECT_EQ(values[3]["units"].number, 2);
    EXPECT_EQ(values[3]["message"].text, "2 units answered on 3 ports.");
}

// A port is named as given, with the device it reached; a second name of that device
// is not probed again.
TEST_F(CliE2ETest, ListNamesThePortAsGivenAndProbesOneDeviceOnce) {
    // alias is a symbolic link to port 1's link, and realpath gives the device that both names
    // reach.
    bench.Configure(1, Unit("kestrale:U"));
    const std::string alias = dir + "/alias";
    ASSERT_EQ(symlink(bench.PortName(1).c_str(), alias.c_str()), 0);
    char device[4096] = {};
    ASSERT_NE(realpath(bench.PortName(1).c_str(), device), nullptr);

    // Three -p names: the alias, port 1's own name (the same device again) and port 2, which is
    // absent. Only two reports come out, for the alias and for port 2, and the result event counts
    // 2 ports; port 1's own name is dropped as a second name of the alias's device.
    const CliRun run = RunCli({"--json", "list", "-p", alias, "-p", bench.PortName(1), "-p", bench.PortName(2)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto values = JsonLines(run);
    ASSERT_EQ(values.size(), 3u) << run.out;
    // The report keeps the name as given, and link_name carries the resolved device.
    EXPECT_EQ(values[0]["report"]["port"].text, alias);
    EXPECT_EQ(values[0]["report"]["link_name"].text, device);
    EXPECT_EQ(values[1]["report"]["port"].text, bench.PortName(2));
    EXPECT_EQ(values[2]["ports"].number, 2);

    // In words, info shows the given name first, with the device it reached in parentheses after
    // it.
    const CliRun words = RunCli({"info", "-p", alias});
    EXPECT_NE(words.out.find("Port:            " + alias + " (" + device + ")"), std::string::npos) << words.out;
}

// Port 1 opens but stays silent, and port 2 is absent. Because one port did open, the result is
// "no unit" (exit 3), not the port failure (exit 5) of AScanWhereNoPortOpensIsAPortFailure.
TEST_F(CliE2ETest, ListWithoutAnyUnitExitsWithNoUnit) {
    bench.Configure(1, UnitConfig::Silent());
    const CliRun run = RunCli(Args(Ports(1, 2), {"list"}));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("Device not found. Be sure it is connected and configured."), std::string::npos)
        << run.err;
}

// Each field is compared with the same field of the result event. takesFirmware also decides
// whether the result's message is checked.
struct InfoCase {
    const char* unit;
    const char* description;
    int kind;
    int modelCode;
    int protocolFlags;
    bool takesFirmware;
};

class CliInfoTest : public CliE2ETest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(CliInfoTest, IdentifiesTheModel) {
    const InfoCase& c = GetParam();
    // The unit sits on port 2 of a scan over ports 1 to 3, with nothing configured on the ports
    // around it, so the tool has to find it amid ports that fail.
    bench.Configure(2, Unit(c.unit));
    const CliRun run = RunCli(Args(Ports(1, 3), {"--json", "info"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto values = JsonLines(run);
    ASSERT_FALSE(values.empty());
    // Only the last JSON value, the result event, is checked.
    const JsonValue& result = values.back();
    EXPECT_EQ(result["event"].text, "result");
    EXPECT_EQ(result["description"].text, c.description);
    if (c.takesFirmware) {
        // The message is checked only for models that take firmware; for the two Tamberlin rows it
        // is left unchecked.
        EXPECT_EQ(result["message"].text, "Found " + std::string(c.description) + " on " + ShownPort(2) + ".");
    }
    EXPECT_EQ(result["kind"].number, c.kind);
    EXPECT_EQ(result["model_code"].number, c.modelCode);
    EXPECT_EQ(result["protocol_flags"].number, c.protocolFlags);
    EXPECT_EQ(result["takes_firmware"].boolean, c.takesFirmware);
    EXPECT_EQ(result["hardware_info_result"].number, 0);
    // Seven hardware bytes, the same count that InfoShowsTheHardwareBytesAsRead finds in the
    // host's reads.
    ASSERT_EQ(result["hardware_info"].items.size(), 7u);
}

// For example kestrale:U should report kind 0x41, model code 32 and protocol flags 2 and take
// firmware, while both Tamberlin models report flags 1 and take none.
INSTANTIATE_TEST_SUITE_P(
    Models, CliInfoTest,
    ::testing::Values(InfoCase{"kestrale:U", "Kestrale USB v1.5.A", 0x41, 32, 2, true},
                      InfoCase{"kestrale:S", "Kestrale Serial v1.5.A", 0x81, 32, 2, true},
                      InfoCase{"kestrale:X", "Kestrale v1.5.A", 0x01, 32, 2, true},
                      InfoCase{"gristpell", "Grist & Pell v12.0.F", 0x02, 32, 2, true},
                      InfoCase{"tamberlin1", "Tamberlin I v2.3.1", 0x08, 8, 1, false},
                      InfoCase{"tamberlin2", "Tamberlin II v3.1.2", 0x04, 4, 1, false}));

TEST_F(CliE2ETest, InfoInWordsShowsTheHardwareBytes) {
    bench.Configure(1, Unit("kestrale:U"));
    const CliRun run = RunCli(Args(Ports(1, 1), {"info"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Unit:            Kestrale USB v1.5.A"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Version:         01.05.A"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Model code:      32\nCapabilities:    takes firmware (protocol flags 2)\n"), std::string::npos)
        << "labels for people, the link's field names only in JSON: " << run.out;
    // Address 1 holds the model letter, address 4 the attachment letter.
    EXPECT_NE(run.out.find("Hardware info:   41 00 00 55"), std::string::npos) << run.out;

    // A unit whose version ends in an unknown model letter still answers, yet the run exits 3, and
    // the unit line names the code it did not know.
    bench.Configure(1, Unit("unit version=1.5.X"));
    const CliRun unknown = RunCli(Args(Ports(1, 1), {"info"}));
    EXPECT_EQ(unknown.exitCode, 3) << unknown.err;
    EXPECT_NE(unknown.out.find("Unit:            a unit of an unknown model (code X)\n"), std::string::npos)
        << unknown.out;
}

// The hardware information as read: a byte whose read failed is shown as not read, never
// as data, and the memory is read once (by identification), seven reads in all.
TEST_F(CliE2ETest, InfoShowsTheHardwareBytesAsRead) {
    // bytes and results are the exact JSON arrays expected. firstFailure is the expected
    // hardware_info_result: 0 when every read succeeded, otherwise the code of the failed read (-8
    // where only byte 2 failed, -17 where all of them did).
    struct Case {
        const char* unit;
        const char* words;
        const char* bytes;    // the JSON array
        const char* results;  // the JSON array
        int firstFailure;
    };
    // Bytes are counted from 1, so "byte 2" is the second array element: [65,null,...] in JSON and
    // "41 --" in words. An unread byte shows as "--" in hex and as '-' in the quoted text, where
    // bytes that cannot be printed show as '.'.
    const Case cases[] = {
        {"kestrale:U", "Hardware info:   41 00 00 55 00 00 00  \"A..U...\"\n", "[65,0,0,85,0,0,0]",
         "[0,0,0,0,0,0,0]", 0},
        // The fault's index is the memory address: byte 2 of the information.
        {"kestrale:U fault=read:2:byte:?", "41 -- 00 55 00 00 00  \"A-.U...\"; byte 2 not read (the unit refused the read)",
         "[65,null,0,85,0,0,0]", "[0,-8,0,0,0,0,0]", -8},
        {"kestrale:U fault=read:silence", "-- -- -- -- -- -- --  \"-------\"; bytes 1, 2, 3, 4, 5, 6, 7 not read (no complete reply)",
         "[null,null,null,null,null,null,null]", "[-17,-17,-17,-17,-17,-17,-17]", -17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        bench.Configure(1, Unit(c.unit));
        const CliRun run = RunCli(Args(Ports(1, 1), {"info"}));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(c.words), std::string::npos) << run.out;
        const auto bytes = bench.HostBytes(1);
        int reads = 0;
        // Counts the places where the host sent 'H' followed by 'R' to port 1; seven is one read
        // for each hardware byte, with none repeated.
        for (size_t i = 0; i + 1 < bytes.size(); ++i) reads += bytes[i] == 'H' && bytes[i + 1] == 'R';
        EXPECT_EQ(reads, 7) << "the memory is read once";

        bench.Configure(1, Unit(c.unit));
        const CliRun json = RunCli(Args(Ports(1, 1), {"--json", "info"}));
        EXPECT_NE(json.out.find(std::string("\"hardware_info\":") + c.bytes), std::string::npos) << json.out;
        EXPECT_NE(json.out.find(std::string("\"hardware_info_results\":") + c.results), std::string::npos) << json.out;
        EXPECT_NE(json.out.find("\"hardware_info_result\":" + std::to_string(c.firstFailure)), std::string::npos)
            << json.out;
    }
}

// Port 1 has nothing configured and is named by its plain PortName, while the silent port 2 is
// matched in the form ShownPort gives.
TEST_F(CliE2ETest, InfoWithoutAUnitSaysWhatEachPortDid) {
    bench.Configure(2, UnitConfig::Silent());
    const CliRun run = RunCli(Args(Ports(1, 2), {"info"}));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find(bench.PortName(1) + ": no such port"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(ShownPort(2) + ": no answer"), std::string::npos) << run.err;
}

// File modes changed for one test, put back at its end.
class ModeChanges {
public:
    ModeChanges() = default;
    ModeChanges(const ModeChanges&) = delete;
    ModeChanges& operator=(const ModeChanges&) = delete;
    // Puts entries back newest first, so a path set twice ends with the mode and group saved by
    // its first Set. The group is set before the mode because chown can clear setuid and setgid
    // bits, and chmod then puts them back.
    ~ModeChanges() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            // A uid of -1 leaves the owner as it is; only the group and the mode are put back.
            if (chown(it->path.c_str(), static_cast<uid_t>(-1), it->group) != 0 ||
                chmod(it->path.c_str(), it->mode) != 0)
                ADD_FAILURE() << "could not put back " << it->path;
        }
    }
    // gid -1 leaves the group as it is.
    void Set(const std::string& path, mode_t mode, gid_t group = static_cast<gid_t>(-1)) {
        // The old mode and group are saved before anything changes, so the destructor restores
        // them even when a later step fails. A failing ASSERT returns from Set at once, and the
        // steps after it are not done.
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file type bits, which chmod does not take.
        saved_.push_back({path, status.st_mode & 07777, status.st_gid});
        ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), group), 0) << path;
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    }

private:
    struct Saved {
        std::string path;
        mode_t mode;
        gid_t group;
    };
    std::vector<Saved> saved_;
};

// A port situation for a command: the exit code and a phrase of the words.
enum class PortSituation { Absent, LongAbsent, RegularFile, Busy, NoPermission, Silent, Tamberlin, Found };
// Where the tool's standard output goes: the test's pipe, a full disk, or nowhere.
enum class Stdout { Pipe, Full, Closed };

// One port situation run through one command. stdoutTo and json default to the usual pipe and word
// output.
struct PortCase {
    const char* name;
    PortSituation situation;
    const char* command;
    int exitCode;
    const char* phrase;  // "PORT" stands for the port's name
    Stdout stdoutTo = Stdout::Pipe;
    bool json = false;
};

class CliPortTest : public CliE2ETest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(CliPortTest, GivesTheCodeAndNamesTheCause) {
    const PortCase& c = GetParam();
    const std::string port = bench.PortName(1);
    // Differs from port only in the LongAbsent and RegularFile situations; the phrase's PORT is
    // filled according to which name was used.
    std::string named = port;  // the name given to --port
    std::unique_ptr<PortHolder> holder;
    std::vector<std::string> wrapper;
    ModeChanges modes;
    switch (c.situation) {
    case PortSituation::Absent: break;
    // An unplugged adapter's by-id name: absent, and longer than a port name may be.
    case PortSituation::LongAbsent: named = dir + "/serial/by-id/usb-Unplugged_Adapter-if00-port0"; break;
    // A regular file used as the port's name. Its content is a 10-byte image, and the file is what
    // matters here, not what it holds.
    case PortSituation::RegularFile: named = WriteImage("not-a-port", GoodImage(10)); break;
    case PortSituation::Busy:
        bench.Configure(1, Unit("kestrale:U"));
        // The unit is configured before the port is locked, so the lock is the only thing that
        // keeps the tool out.
        holder = std::make_unique<PortHolder>(port);
        ASSERT_TRUE(holder->Held());
        break;
    case PortSituation::NoPermission: {
        // Root opens every port, so the tool runs as nobody against a port only root may use.
        bench.Configure(1, Unit("kestrale:U"));
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
        // RunCliThrough puts the tool's path and its arguments after these words, so the tool runs
        // with nobody's user, group and no extra groups.
        wrapper = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        // A --version run as nobody shows that the tool can start as that user at all, so a
        // failure below comes from the port.
        const CliRun probe = RunCliThrough(wrapper, {"--version"});
        if (probe.exitCode != 0) GTEST_SKIP() << "the tool cannot run as nobody here: " << probe.err;
        // nobody may reach the port's link and read the image, but not open the device.
        modes.Set(port.substr(0, port.rfind('/')), 0755);
        modes.Set(dir, 0755);
        // The usual serial device: root's, read and write for its group.
        const struct group* dialout = getgrnam("dialout");
        if (dialout == nullptr) GTEST_SKIP() << "no dialout group on this system";
        // The port keeps its owner and gets group dialout with mode 0660, so only its owner and
        // that group may open it, and nobody is in neither.
        modes.Set(port, 0660, dialout->gr_gid);
        break;
    }
    case PortSituation::Silent: bench.Configure(1, UnitConfig::Silent()); break;
    case PortSituation::Tamberlin: bench.Configure(1, Unit("tamberlin1")); break;
    case PortSituation::Found: bench.Configure(1, Unit("kestrale:U")); break;
    }
    // In sh -c, $0 is the tool's path and "$@" its arguments; exec replaces the shell, so the exit
    // code is the tool's own. /dev/full makes each write fail with a full disk, and ">&-" starts
    // the tool with stdout closed. These replace any wrapper set above, though no case combines
    // them with NoPermission.
    if (c.stdoutTo == Stdout::Full) wrapper = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
    if (c.stdoutTo == Stdout::Closed) wrapper = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-"};
    std::vector<std::string> args = Args(c.json ? std::vector<std::string>{"--json"} : std::vector<std::string>{},
                                         {"--port", named, c.command});
    // check and flash take an image file after the command; list and info take none.
    if (std::string(c.command) != "list" && std::string(c.command) != "info")
        args.push_back(WriteImage("fw.enc", GoodImage(600)));
    const CliRun run = wrapper.empty() ? RunCli(args) : RunCliThrough(wrapper, args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    std::string phrase = c.phrase;
    const size_t at = phrase.find("PORT");
    // Only the first PORT is replaced: with ShownPort(1) when the bench's own port was named,
    // otherwise with the given name. In silent_list, for example, PORT becomes the shown port
    // while NAME becomes the raw name as passed to --port.
    if (at != std::string::npos) phrase.replace(at, 4, named == port ? ShownPort(1) : named);
    const size_t plain = phrase.find("NAME");
    if (plain != std::string::npos) phrase.replace(plain, 4, named);
    // list names each port on standard output; the verdict goes to standard error.
    EXPECT_NE((run.out + run.err).find(phrase), std::string::npos) << run.out << run.err;
    // Only a silent unit may lead to "Device not found"; in every other situation something
    // answered or failed on its own terms.
    if (c.situation != PortSituation::Silent) {
        EXPECT_EQ(run.err.find("Device not found"), std::string::npos) << "something did answer or fail: " << run.err;
    }
    if (c.situation == PortSituation::Found && std::string(c.command) == "flash") {
        // The flash went on without its output, and no line of it went to the unit.
        EXPECT_EQ(bench.ReceivedImage(1).size(), 600u);
        EXPECT_FALSE(Contains(bench.HostBytes(1), {'{', '"'})) << "a JSON line reached the port";
    } else if (c.situation != PortSituation::Absent && c.situation != PortSituation::LongAbsent &&
               c.situation != PortSituation::RegularFile) {
        EXPECT_FALSE(Contains(bench.HostBytes(1), {0x66})) << "nothing of an upload may be sent";
    }
}

// Exit 5 when a port cannot be used, 3 when no unit answers or the unit takes no firmware, and 9
// when the output cannot be written. list_json_to_a_full_disk shows 9 taking the place of the 3 a
// silent port gives, while the flash cases keep 0 after a failed write because the upload went
// through.
INSTANTIATE_TEST_SUITE_P(
    Situations, CliPortTest,
    ::testing::Values(
        PortCase{"absent_info", PortSituation::Absent, "info", 5, "Port PORT cannot be used: no such port"},
        PortCase{"absent_flash", PortSituation::Absent, "flash", 5, "Port PORT cannot be used: no such port"},
        PortCase{"absent_list", PortSituation::Absent, "list", 5, "Port PORT cannot be used: no such port"},
        PortCase{"long_absent_info", PortSituation::LongAbsent, "info", 5, "Port PORT cannot be used: no such port.\n"},
        PortCase{"long_absent_flash", PortSituation::LongAbsent, "flash", 5, "Port PORT cannot be used: no such port.\n"},
        PortCase{"regular_file_info", PortSituation::RegularFile, "info", 5,
                 "Port PORT cannot be used: not a serial port.\n"},
        PortCase{"busy_info", PortSituation::Busy, "info", 5,
                 "Port PORT cannot be used: busy: in use by another program.\n"},
        PortCase{"busy_flash", PortSituation::Busy, "flash", 5, "Port PORT cannot be used: busy"},
        PortCase{"no_permission_info", PortSituation::NoPermission, "info", 5, "cannot be opened (Permission denied)"},
        PortCase{"no_permission_flash", PortSituation::NoPermission, "flash", 5,
                 "the port belongs to the group dialout: sudo usermod -aG dialout $USER, then log in again"},
        PortCase{"silent_info", PortSituation::Silent, "info", 3, "Device not found. Be sure it is connected"},
        PortCase{"silent_flash", PortSituation::Silent, "flash", 3, "PORT: no answer"},
        // list asks at 115200 only, even for a named port: info is what looks further.
        PortCase{"silent_list", PortSituation::Silent, "list", 3,
                 "PORT: no answer at 115200; drusel-update info --port NAME looks at the fast speeds too"},
        PortCase{"tamberlin_flash", PortSituation::Tamberlin, "flash", 3,
                 "Tamberlin I v2.3.1 on PORT cannot take firmware."},
        PortCase{"info_to_a_full_disk", PortSituation::Found, "info", 9,
                 "The output could not be written: the disk is full.", Stdout::Full},
        PortCase{"list_to_a_full_disk", PortSituation::Found, "list", 9,
                 "The output could not be written: the disk is full.", Stdout::Full},
        PortCase{"info_json_closed", PortSituation::Found, "info", 9,
                 "The output could not be written: standard output is closed.", Stdout::Closed, true},
        PortCase{"list_json_to_a_full_disk", PortSituation::Silent, "list", 9,
                 "The output could not be written: the disk is full.", Stdout::Full, true},
        PortCase{"check_json_to_a_full_disk", PortSituation::Found, "check", 9,
                 "The output could not be written: the disk is full.", Stdout::Full, true},
        PortCase{"check_closed", PortSituation::Found, "check", 9,
                 "The output could not be written: standard output is closed.", Stdout::Closed},
        PortCase{"flash_json_closed", PortSituation::Found, "flash", 0,
                 "standard output is closed. The exit code still gives the result.", Stdout::Closed, true},
        PortCase{"flash_to_a_full_disk", PortSituation::Found, "flash", 0,
                 "The output could not be written: the disk is full.", Stdout::Full}),
    [](const ::testing::TestParamInfo<PortCase>& param) { return std::string(param.param.name); });

// Some ports failed and none answered: no unit, with every failure named.
TEST_F(CliE2ETest, AScanWithSomeFailuresAndNoAnswerIsNoUnit) {
    // Port 1 is absent and port 2 opens but stays silent, so the result is no unit (exit 3), and
    // port 1's failure is still named.
    bench.Configure(2, UnitConfig::Silent());
    const CliRun run = RunCli(Args(Ports(1, 2), {"flash", WriteImage("fw.enc", GoodImage(600))}));
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("Device not found."), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(bench.PortName(1) + ": no such port"), std::string::npos) << run.err;
}

// Every port of a scan failed to open: the ports' fault, each named.
TEST_F(CliE2ETest, AScanWhereNoPortOpensIsAPortFailure) {
    // Neither port is configured, so both fail to open: exit 5, with each port named.
    const CliRun run = RunCli(Args(Ports(1, 2), {"info"}));
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_NE(run.err.find("None of the ports could be opened."), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(bench.PortName(2) + ": no such port"), std::string::npos) << run.err;
}

}  // namespace
