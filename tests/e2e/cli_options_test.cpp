// The command line as people type it: each case is the words given, the exit code and a
// phrase of what the tool says, run through the built program against an emulated unit.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "cli_e2e_support.h"

namespace {

// One row of the table below. The last argument of the instantiation turns name into the test's
// name, so each name must be unique and made only of letters, digits and underscores, as
// GoogleTest requires.
struct ArgumentCase {
    const char* name;
    std::vector<std::string> args;  // "@PORT": the unit's port; "@IMAGE": a good image
    const char* environmentPort;    // DRUSEL_PORT for the run ("@PORT" allowed), null: unset
    // Compared exactly with the child's exit status; a run that timed out or was killed keeps -1
    // and so fails every case.
    int exitCode;
    // Matched as a substring of stdout followed by stderr, so a case need not say which stream
    // carries it.
    const char* phrase;             // in stdout or stderr
};

// The test body changes two things the whole test process shares, DRUSEL_PORT and the working
// directory. TearDown undoes both so that later tests start from where this one began.
class CliArgumentTest : public CliE2ETest, public ::testing::WithParamInterface<ArgumentCase> {
protected:
    // Both are put back before the base class's TearDown runs, so the process has already left dir
    // by then.
    void TearDown() override {
        // Unset whether or not the case set it, because no earlier value of the variable was
        // saved.
        unsetenv("DRUSEL_PORT");
        // cwd was read when the fixture was built, before the body changed to dir, so this goes
        // back to the directory the test started in.
        std::filesystem::current_path(cwd);
        CliE2ETest::TearDown();
    }
    // The tool runs in the image folder, so that "-dash.enc" names a file there.
    std::filesystem::path cwd = std::filesystem::current_path();
};

// Replaces every occurrence of key with value. The next search starts after the inserted value, so
// a value that contains the key is not expanded again: Substitute("-p @PORT", "@PORT", "/d/@PORT")
// gives "-p /d/@PORT" and stops.
std::string Substitute(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// Every case gets a found unit on port 1 and two good images in dir. Only the words, DRUSEL_PORT
// and the directory change between cases, and a case passes on its exit code and its phrase.
TEST_P(CliArgumentTest, GivesTheCodeAndTheWords) {
    const ArgumentCase& c = GetParam();
    bench.Configure(1, Unit("kestrale:U"));
    const std::string image = WriteImage("fw.enc", GoodImage(600));
    // A file whose name begins with '-', for the leading_dash cases, which give it as a relative
    // name; the tool finds it because the run starts in dir.
    WriteImage("-dash.enc", GoodImage(600));
    // @PORT is filled before @IMAGE, and either can sit inside a longer word: "--port=@PORT" stays
    // one word, with the port's name after the equals sign.
    const auto fill = [&](const std::string& word) {
        return Substitute(Substitute(word, "@PORT", bench.PortName(1)), "@IMAGE", image);
    };
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(fill(arg));
    // environmentPort is filled the same way, so "@PORT" there names the live unit.
    // port_option_wins sets it and also passes -p with a missing port, and its expected exit 5 is
    // how the test shows that -p takes precedence over the variable.
    if (c.environmentPort != nullptr) setenv("DRUSEL_PORT", fill(c.environmentPort).c_str(), 1);
    else unsetenv("DRUSEL_PORT");

    // The directory changes only after the images are written, just before the run; the forked
    // child inherits it.
    std::filesystem::current_path(dir);
    // No line callback and a 30 second limit: a hang ends in a kill, with exitCode -1.
    const CliRun run = RunCli(args, {}, 30);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(c.phrase), std::string::npos) << run.out << run.err;
    // The cases that reach flash with a real port either carry --dry-run or stop on their words
    // with exit 2, and that is what keeps this empty.
    EXPECT_TRUE(bench.ReceivedImage(1).empty()) << "no case here flashes";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CliArgumentTest,
    ::testing::Values(
        ArgumentCase{"short_port_before_command", {"-p", "@PORT", "info"}, nullptr, 0, "Kestrale USB v1.5.A"},
        ArgumentCase{"port_after_command", {"info", "--port", "@PORT"}, nullptr, 0, "Kestrale USB v1.5.A"},
        ArgumentCase{"options_on_both_sides", {"--json", "-q", "flash", "-p", "@PORT", "-s", "921600", "--dry-run", "@IMAGE"},
                     nullptr, 0, "\"dry_run\":true,\"speed\":921600"},
        ArgumentCase{"speed_after_flash", {"flash", "--dry-run", "-s", "460800", "-p", "@PORT", "@IMAGE"}, nullptr, 0,
                     "The upload would go at 460800 bit/s."},
        ArgumentCase{"environment_port", {"info"}, "@PORT", 0, "Kestrale USB v1.5.A"},
        ArgumentCase{"port_option_wins", {"info", "-p", "/nonexistent/port"}, "@PORT", 5,
                     "Port /nonexistent/port cannot be used: no such port"},
        ArgumentCase{"empty_port", {"--port", "", "info"}, nullptr, 2, "--port: an empty value is not allowed"},
        ArgumentCase{"empty_port_after", {"info", "-p", ""}, nullptr, 2, "--port: an empty value is not allowed"},
        ArgumentCase{"empty_port_with_equals", {"--port=", "info"}, nullptr, 2, "--port: an empty value is not allowed"},
        ArgumentCase{"port_with_equals", {"--port=@PORT", "info"}, nullptr, 0, "Kestrale USB v1.5.A"},
        ArgumentCase{"empty_speed", {"-p", "@PORT", "--speed", "", "flash", "@IMAGE"}, nullptr, 2,
                     "--speed: an empty value is not allowed"},
        ArgumentCase{"unknown_speed", {"flash", "-s", "9600", "@IMAGE"}, nullptr, 2,
                     "--speed 9600 is not a speed the tool uploads at; the speeds are 115200, 230400, 460800 and "
                     "921600 bit/s."},
        ArgumentCase{"speed_not_a_number", {"-s", "abc", "flash", "@IMAGE"}, nullptr, 2, "--speed abc is not a speed"},
        ArgumentCase{"speed_twice", {"-s", "460800", "flash", "-s", "921600", "@IMAGE"}, nullptr, 2,
                     "--speed was given twice (460800 and 921600); give --speed once."},
        ArgumentCase{"speed_without_value", {"flash", "@IMAGE", "-s"}, nullptr, 2,
                     "--speed needs a value; the speeds are 115200,"},
        ArgumentCase{"port_without_value", {"list", "--port"}, nullptr, 2, "--port needs a port name: --port PORT"},
        ArgumentCase{"speed_after_list", {"list", "-s", "921600"}, nullptr, 2,
                     "--speed 921600 sets the upload speed of flash; list takes no speed."},
        ArgumentCase{"speed_after_check", {"check", "-s", "921600", "@IMAGE"}, nullptr, 2,
                     "--speed 921600 sets the upload speed of flash; check takes no speed."},
        ArgumentCase{"port_after_check", {"check", "-p", "@PORT", "@IMAGE"}, nullptr, 0, "Image is good."},
        ArgumentCase{"log_after_check", {"check", "--log", "@IMAGE"}, nullptr, 0, "Image is good."},
        ArgumentCase{"dry_run_before_flash", {"--dry-run", "-p", "@PORT", "flash", "@IMAGE"}, nullptr, 0,
                     "The upload would go at 115200 bit/s."},
        ArgumentCase{"flash_option_after_info", {"info", "--dry-run"}, nullptr, 2,
                     "--dry-run is an option of flash; info does not take it."},
        ArgumentCase{"flash_option_before_list", {"--all", "list"}, nullptr, 2,
                     "--all is an option of flash; list does not take it."},
        ArgumentCase{"unknown_option_before_command", {"--bogus", "list"}, nullptr, 2,
                     "\"--bogus\" is not an option of drusel-update. Its options: drusel-update --help"},
        ArgumentCase{"unknown_option_after_image", {"flash", "@IMAGE", "--bogus"}, nullptr, 2,
                     "\"--bogus\" is not an option of flash. Its options: drusel-update flash --help"},
        ArgumentCase{"word_after_info", {"info", "extra"}, nullptr, 2, "info takes no file or other word: extra"},
        ArgumentCase{"command_after_separator", {"--", "list"}, nullptr, 2,
                     "\"list\" comes after --, where only a file name goes. Put the command before --: "
                     "drusel-update list"},
        ArgumentCase{"speed_before_info", {"--speed", "460800", "info", "-p", "@PORT"}, nullptr, 2,
                     "--speed 460800 sets the upload speed of flash; info takes no speed."},
        ArgumentCase{"unknown_command", {"frobnicate"}, nullptr, 2,
                     "\"frobnicate\" is not a command. The commands are: list, info, check, flash."},
        ArgumentCase{"no_command", {"-p", "@PORT"}, nullptr, 2, "A command is required: list, info, check, flash."},
        ArgumentCase{"control_characters_in_a_word", {"list\x1b[2J\x1b[H"}, nullptr, 2, "list\\x1B[2J\\x1B[H"},
        ArgumentCase{"leading_dash_without_separator", {"check", "-dash.enc"}, nullptr, 2,
                     "A file name that begins with '-' goes after --: drusel-update check -- -dash.enc"},
        ArgumentCase{"leading_dash_after_separator", {"check", "--", "-dash.enc"}, nullptr, 0, "Image is good."},
        ArgumentCase{"no_image", {"check"}, nullptr, 2, "check needs the IMAGE file"},
        ArgumentCase{"two_images", {"check", "@IMAGE", "@IMAGE"}, nullptr, 2, "Not understood after check"},
        ArgumentCase{"flash_help_lists_its_options", {"flash", "--help"}, nullptr, 0, "-s,--speed"},
        ArgumentCase{"help_says_exit_codes_in_words", {"--help"}, nullptr, 0, "or a\n     wrong check byte\n"},
        ArgumentCase{"info_help_lists_the_port", {"info", "--help"}, nullptr, 0, "-p,--port PORT"},
        ArgumentCase{"help_gives_the_usage", {"--help"}, nullptr, 0,
                     "Usage: drusel-update [OPTIONS] COMMAND [OPTIONS] [--] [IMAGE]"},
        ArgumentCase{"version_is_the_projects", {"--version"}, nullptr, 0, "drusel-update " DRUSEL_VERSION_TEXT "\n"}),
    [](const ::testing::TestParamInfo<ArgumentCase>& param) { return std::string(param.param.name); });

// The shell's completion asks for the scan's port names: device names only, and the
// command is not run: nothing goes to a port, not even one named with --port.
TEST_F(CliE2ETest, PortNamesAreListedWithoutOpeningAPort) {
    bench.Configure(1, Unit("kestrale:U"));
    // --port-names comes with a real port and a command. Exit 0, an empty stderr and no bytes at
    // the port together show that info was not carried out.
    const CliRun run = RunCli({"--port-names", "-p", bench.PortName(1), "info"}, {}, 30);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::istringstream lines(run.out);
    // rfind at position 0 is a prefix test, so every output line must begin with /dev/. Empty
    // output has no lines and passes this loop.
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("/dev/", 0), 0u) << line;
    EXPECT_TRUE(bench.HostBytes(1).empty()) << "nothing was sent to the named port";
}

}  // namespace
