// Which ports the tool tries and the names it hands to the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "port_names.h"
#include "port_probe.h"

// ComPortNumber gives the number only for "COM" in any letter case followed by nothing but digits,
// and 0 for everything else. Zero itself, 1000, a device-path prefix, a leading space, trailing
// letters and the empty name all give 0, while 256 is still taken.
TEST(CliComPorts, NumberOfAComName) {
    struct Case {
        const char* name;
        int number;
    };
    const Case cases[] = {{"COM1", 1},  {"com12", 12},       {"CoM256", 256}, {"COM", 0},  {"COM0", 0},
                          {"COMX", 0},  {"COM1a", 0},        {"COM1000", 0},  {"LPT1", 0}, {"\\\\.\\COM12", 0},
                          {" COM3", 0}, {"", 0}};
    // The name is streamed in quotes so that a failing empty or space-led name is visible in the
    // message.
    for (const Case& c : cases) EXPECT_EQ(ComPortNumber(c.name), c.number) << '"' << c.name << '"';
}

// MergePortLists always starts with COM1 to COM5, which are unlabelled unless registered. Further
// registered COM ports follow, sorted by number and not in registry order. A non-COM name and COM0
// are dropped, and a second entry for the same port in another letter case does not add a row.
TEST(CliComPorts, TheDialogsFiveFirstThenFurtherRegisteredPortsByNumber) {
    const std::vector<PortCandidate> registered = {{"COM12", "\\Device\\VCP0"},
                                                   {"COM3", "\\Device\\Serial0"},
                                                   {"COM7", "\\Device\\Serial1"},
                                                   {"com12", "a second entry for the same port"},
                                                   {"LPT1", "not a COM port"},
                                                   {"COM0", "no such number"}};
    // Trace: COM3 falls inside the first five, so its label fills that slot. COM7 and COM12 follow
    // by number although COM12 was registered first, and COM12 keeps the label of its first entry,
    // not the "com12" duplicate's.
    const auto ports = MergePortLists(registered);
    std::vector<std::string> names, labels;
    for (const PortCandidate& p : ports) {
        names.push_back(p.name);
        labels.push_back(p.label);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5", "COM7", "COM12"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"", "", "\\Device\\Serial0", "", "", "\\Device\\Serial1",
                                                "\\Device\\VCP0"}));
    // With nothing registered, the five fixed names still come back.
    EXPECT_EQ(MergePortLists({}).size(), 5u);
}

// What --port-names prints for the shell's completion: names only, one a line; a name
// the shell could not take as one word is left out.
TEST(CliComPorts, PortNamesAreListedOneALine) {
    struct Case {
        std::vector<PortCandidate> ports;
        const char* listing;
    };
    // PortNamesListing ends every name with "\n", the last one too, and gives "" for no ports.
    // Labels never appear. An empty name, or one holding a line break or a carriage return, is
    // dropped, so only /dev/ttyACM1 survives the last case.
    const Case cases[] = {
        {{}, ""},
        {MergePortLists({{"COM12", "\\Device\\VCP0"}}), "COM1\nCOM2\nCOM3\nCOM4\nCOM5\nCOM12\n"},
        {{{"/dev/ttyUSB0", "FT232R USB UART, /dev/serial/by-id/usb-FTDI-if00"}, {"/dev/ttyS0", ""}},
         "/dev/ttyUSB0\n/dev/ttyS0\n"},
        {{{"", "no name"}, {"/dev/tty\nS1", "a line break"}, {"/dev/ttyACM0\r", "a carriage return"},
          {"/dev/ttyACM1", "Pico"}},
         "/dev/ttyACM1\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(PortNamesListing(c.ports), c.listing);
}

// A port silent at 115200 and asked at the fast speeds: only the speeds asked are named.
TEST(CliComPorts, ASilentSearchNamesOnlyTheSpeedsAsked) {
    struct Case {
        std::vector<int32_t> asked;
        std::vector<int32_t> refused;
        const char* text;
    };
    // In every case 115200 is named first, as the speed of the plain attempt. A list of speeds is
    // joined by commas with "or" before the last. The clause about speeds the port refused comes
    // after a semicolon and only when that list is non-empty.
    const Case cases[] = {
        {{921600, 460800, 230400}, {}, "no answer at 115200, 921600, 460800 or 230400 bit/s"},
        {{460800, 230400}, {921600},
         "no answer at 115200, 460800 or 230400 bit/s; the port does not take 921600 bit/s, nothing was sent there"},
        {{}, {921600, 460800, 230400},
         "no answer at 115200 bit/s; the port does not take 921600, 460800 or 230400 bit/s, nothing was sent there"},
    };
    for (const Case& c : cases) {
        // The report is filled as after a speed search that got no answer; askedSpeeds and
        // refusedSpeeds alone decide the wording.
        PortReport report;
        report.outcome = PortOutcome::NoAnswer;
        report.searchedSpeeds = true;
        report.askedSpeeds = c.asked;
        report.refusedSpeeds = c.refused;
        EXPECT_EQ(DescribeOutcome(report), c.text);
    }
}

#ifdef _WIN32

#include <windows.h>

TEST(CliPorts, ComTenAndAboveGetTheDevicePrefix) {
    struct Case {
        const char* given;
        const char* forLink;
    };
    const Case cases[] = {{"COM1", "COM1"},           {"COM9", "COM9"},           {"COM10", "\\\\.\\COM10"},
                          {"com255", "\\\\.\\com255"}, {"\\\\.\\COM12", "\\\\.\\COM12"}, {"COMX", "COMX"}};
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_EQ(PortNameForLink(c.given, &problem), c.forLink) << c.given;
        EXPECT_TRUE(problem.empty());
    }
}

// A port the serial driver registered in the system's list is scanned after COM1..COM5.
TEST(CliPorts, APortTheRegistryListsIsScannedAfterTheDialogsFive) {
    HKEY key = nullptr;
    // The value goes into the system's serial-port map, so the test needs rights to write
    // HKEY_LOCAL_MACHINE. REG_OPTION_VOLATILE makes a key created here last only until restart.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char valueName[] = "\\Device\\DruselTestVCP";
    const char port[] = "COM23";
    // sizeof port counts the terminating null, which REG_SZ data is stored with.
    ASSERT_EQ(RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(port), sizeof port),
              ERROR_SUCCESS);
    // DefaultPorts reads the map while the value exists. The value is deleted straight after,
    // before any assertion, so a failing check below cannot leave it registered.
    const auto ports = DefaultPorts();
    RegDeleteValueA(key, valueName);
    RegCloseKey(key);

    // At least the five fixed names plus COM23.
    ASSERT_GE(ports.size(), 6u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ports[static_cast<size_t>(i)].name, "COM" + std::to_string(i + 1));
    const auto isCom23 = [](const PortCandidate& p) { return p.name == "COM23"; };
    const auto found = std::find_if(ports.begin(), ports.end(), isCom23);
    ASSERT_NE(found, ports.end());
    // The label is the registry value name under which the driver listed the port.
    EXPECT_EQ(found->label, valueName);
    std::string problem;
    // 23 is at least 10, so the link gets the prefixed form.
    EXPECT_EQ(PortNameForLink(found->name, &problem), "\\\\.\\COM23");
    EXPECT_NE(PortNamesListing(ports).find("COM1\nCOM2\nCOM3\nCOM4\nCOM5\n"), std::string::npos);
    // The surrounding line breaks make this match only a whole line reading COM23.
    EXPECT_NE(PortNamesListing(ports).find("\nCOM23\n"), std::string::npos);
}

#else

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary root holding a fake sysfs tty class and a fake /dev, so that
// ListPortsUnder can be pointed at it. TearDown removes the whole tree.
class CliSysfsPorts : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dsysXXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created directory's
        // path.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "sys/class/tty");
        fs::create_directories(root / "dev/serial/by-id");
    }
    void TearDown() override { fs::remove_all(root); }

    // A tty entry whose device sits `usbDepth` levels below a USB device with a product name
    // (0: no USB device at all), and optionally a UART type.
    void AddTty(const std::string& name, const std::string& product, const char* type = nullptr) {
        // The class entry's device link points at ".../port", and the product file sits two
        // directories above it. An empty product writes no file, which leaves the port with no
        // product name.
        const fs::path device = root / "sys/devices/usb1/1-1" / name / "1-1:1.0" / "port";
        fs::create_directories(device);
        if (!product.empty()) Write(root / "sys/devices/usb1/1-1" / name / "product", product);
        const fs::path entry = root / "sys/class/tty" / name;
        fs::create_directories(entry);
        // The lister reaches the device directory, and from there the product, through this
        // symlink.
        fs::create_directory_symlink(device, entry / "device");
        if (type != nullptr) Write(entry / "type", type);
        // An empty file stands in /dev for the device node of the same name.
        Write(root / "dev" / name, "");
    }
    // The newline mimics a sysfs attribute file. The expected label "CP2102" carries no newline,
    // so the lister must strip it.
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text << "\n"; }

    std::vector<ListedPort> List() const {
        // Points the lister at the fake class and dev directories instead of the real ones.
        return ListPortsUnder((root / "sys/class/tty").string(), (root / "dev").string());
    }

    fs::path root;
};

TEST_F(CliSysfsPorts, UsbAdaptersFirstWithTheirNamesThenUartPortsButNoConsole) {
    AddTty("ttyS0", "", "4");        // a real UART
    AddTty("ttyS1", "", "0");        // no UART behind it: left out
    AddTty("ttyS2", "", "4");        // the kernel's console: left out
    AddTty("ttyUSB3", "CH340");      // the console tty0 stands for: left out
    // console/active names ttyS2 and tty0. tty0's own active file, written below, names ttyUSB3,
    // so both are consoles and left out.
    fs::create_directories(root / "sys/class/tty/console");
    Write(root / "sys/class/tty/console/active", "ttyS2 tty0");
    AddTty("ttyACM0", "Pico");
    AddTty("ttyUSB10", "FT232R USB UART");
    AddTty("ttyUSB2", "CP2102");
    // tty0 gets no device link and no /dev node, so it is not listed itself.
    fs::create_directories(root / "sys/class/tty/tty0");  // a console, not a serial port
    Write(root / "sys/class/tty/tty0/active", "ttyUSB3");
    // Only ttyUSB10 gets a by-id link, and its label then becomes the product, ", ", and the
    // link's path.
    fs::create_symlink(root / "dev/ttyUSB10", root / "dev/serial/by-id/usb-FTDI_FT232R-if00-port0");

    const auto devices = List();
    // Four of the seven class entries remain: ttyS1 has UART type 0, ttyS2 and ttyUSB3 are
    // consoles, and tty0 has no device.
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].name, (root / "dev/ttyUSB10").string());  // has a by-id name
    EXPECT_EQ(devices[0].label, "FT232R USB UART, " + (root / "dev/serial/by-id/usb-FTDI_FT232R-if00-port0").string());
    EXPECT_EQ(devices[1].name, (root / "dev/ttyUSB2").string());
    EXPECT_EQ(devices[1].label, "CP2102");
    EXPECT_EQ(devices[2].name, (root / "dev/ttyACM0").string());
    EXPECT_EQ(devices[3].name, (root / "dev/ttyS0").string());
    // A UART with no product file gets an empty label.
    EXPECT_EQ(devices[3].label, "");
}

TEST_F(CliSysfsPorts, NoSysfsMeansNoPorts) {
    // A missing class directory yields an empty list rather than an error.
    EXPECT_TRUE(ListPortsUnder((root / "missing").string(), (root / "dev").string()).empty());
}

TEST_F(CliSysfsPorts, LinksAreResolvedAndLongNamesRefused) {
    const fs::path shortDir = root / "d";
    fs::create_directories(shortDir);
    Write(shortDir / "p", "");
    const fs::path longLink = root / "dev/serial/by-id/usb-Some_Very_Long_Adapter_Name-if00-port0";
    fs::create_symlink(shortDir / "p", longLink);

    std::string problem;
    // The link is resolved to its target even though the link's own path is longer than 24
    // characters, and no problem is set.
    EXPECT_EQ(PortNameForLink(longLink.string(), &problem), (shortDir / "p").string());
    EXPECT_TRUE(problem.empty());

    const std::string missingLong = "/tmp/no-such-folder-with-a-long-name/port";
    // A path that does not exist and is longer than 24 characters gives "" and a problem asking
    // for a shorter name.
    EXPECT_EQ(PortNameForLink(missingLong, &problem), "");
    EXPECT_NE(problem.find("longer than the 24 characters the tool can keep for a port; give the device a shorter name"),
              std::string::npos)
        << problem;
    // PortNameNamesNothing reports the missing path as absent, so a caller can say "absent" before
    // "too long".
    EXPECT_TRUE(PortNameNamesNothing(missingLong)) << "said to be absent before it is said to be long";
    EXPECT_FALSE(PortNameNamesNothing(longLink.string()));
    // A long name of a file is not a serial port, whatever its length.
    const fs::path longFile = root / "dev/serial/by-id/a-file-with-a-long-name-that-is-no-port";
    Write(longFile, "");
    // A plain file is refused as "not a serial port" whatever the length of its name.
    EXPECT_EQ(PortNameForLink(longFile.string(), &problem), "");
    EXPECT_EQ(problem, "not a serial port");

    // A short name that does not exist is handed back unchanged.
    EXPECT_EQ(PortNameForLink("/dev/nothing", &problem), "/dev/nothing");
}

}  // namespace

#endif
