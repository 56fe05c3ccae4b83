// The control channel's answers over a real row of ports, and the drusel-sim program as a
// script would use it: start, serve, record the image and the trace, stop on SIGTERM.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "control_server.h"
#include "sim_host_port.h"
#include "unit_config.h"

namespace {

using sim_test::Bytes;
using sim_test::HostPort;

std::string MakeShortDir() {
    char pattern[] = "/tmp/dsXXXXXX";
    // `mkdtemp` rewrites the Xs in place, so `pattern` then holds the created directory's name;
    // the function returns an empty string on failure.
    return mkdtemp(pattern) ? pattern : "";
}

TEST(SimControlChannel, AnswersEachRequestAboutItsPorts) {
    const std::string dir = MakeShortDir();
    ASSERT_FALSE(dir.empty());
    {
        PortSet ports(dir, 3, {});
        ControlServer server(ports);
        struct Step {
            const char* request;
            std::string answer;
        };
        // These run before any host traffic. Ports are numbered 1 to 3, so 4 gives a "no such
        // port" error. Port 1 has no unit configured here and reports speed 0. An unknown unit and
        // an unknown command each get their own error text, and a request with no port number
        // counts as naming no port.
        const Step before[] = {
            {"ports", "ok 3"},
            {"name 2", "ok " + dir + "/p2"},
            {"configure 2 kestrale:S version=4.2.A", "ok"},
            {"configure 3 toaster", "error unknown unit 'toaster'"},
            {"configure 4 kestrale", "error no such port in 'configure 4 kestrale'"},
            {"unit-speed 2", "ok 115200"},
            {"unit-speed 1", "ok 0"},
            {"host-bytes 2", "ok"},
            {"in-use 2", "ok 0"},
            {"bogus 1", "error unknown command 'bogus'"},
            {"name", "error no such port in 'name'"},
        };
        // The request is streamed after a failure so that the failing step names itself.
        for (const Step& s : before) EXPECT_EQ(server.Answer(s.request), s.answer) << s.request;

        HostPort host(dir + "/p2", 115200);
        ASSERT_TRUE(host.ok());
        // The unit answers V V with the version configured above: 4, 2, 'A' for 4.2.A. It answers
        // the S command with 'O'.
        host.Write({'V', 'V'});
        EXPECT_EQ(host.Read(3, 2000), (Bytes{4, 2, 'A'}));
        host.Write({'S', 0x07, 0x5A});
        EXPECT_EQ(host.Read(1, 2000), Bytes{'O'});
        // `host-bytes` lists in upper-case hex every byte the host has sent: 56 56 for V V, then
        // 53 07 5A. `in-use` is 1 while the host still holds p2. After reconfiguring p2 as absent,
        // version queries on it fail.
        const Step after[] = {
            {"host-bytes 2", "ok 565653075A"},
            {"speed-commands 2", "ok 1"},
            {"unit-version 2", "ok 4.2.A"},
            {"in-use 2", "ok 1"},
            {"garbage 2", "ok 0"},
            {"image 2", "ok"},
            {"configure 2 absent", "ok"},
            {"unit-version 2", "error port 2 is absent"},
        };
        for (const Step& s : after) EXPECT_EQ(server.Answer(s.request), s.answer) << s.request;
    }
    // The inner scope ends the `PortSet` first, and `rmdir` only succeeds on an empty directory,
    // so this proves that every link the set made is gone.
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "every link is removed";
}

// Starts drusel-sim with `args`; returns its pid and its first stdout line.
pid_t StartSim(std::vector<std::string> args, std::string* firstLine) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t pid = fork();
    // In the child, stdout goes to the pipe and both original ends are closed. `argv` points into
    // `args`, which is taken by value so `data()` gives writable strings that outlive `execv`. If
    // `execv` fails, the child exits with 127.
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv{const_cast<char*>(DRUSEL_SIM_PROGRAM)};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(DRUSEL_SIM_PROGRAM, argv.data());
        _exit(127);
    }
    // The parent closes its write end so that `read` sees EOF if the program exits before writing
    // a newline. If `fork` fails, the read ends at once and -1 is returned, which callers reject
    // with `ASSERT_GT`.
    close(out[1]);
    firstLine->clear();
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') *firstLine += c;
    close(out[0]);
    return pid;
}

int StopSim(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal is reported as 128 plus the signal number, so a result of 0 means the
    // program caught SIGTERM and exited normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Returns the byte sum modulo 256; for example, 200 + 100 gives 44.
uint8_t Sum(const Bytes& b) {
    unsigned s = 0;
    for (uint8_t x : b) s += x;
    return static_cast<uint8_t>(s);
}

TEST(SimProgram, SingleUnitRecordsTheImageAndTheTraceAndStopsCleanly) {
    const std::string dir = MakeShortDir();
    const std::string link = dir + "/p1", imageOut = dir + "/image.bin", trace = dir + "/trace.txt";
    std::string ready;
    const pid_t pid = StartSim({"--link", link, "--unit", "gristpell version=3.1.F after=3.2.F", "--image-out",
                                imageOut, "--trace", trace},
                               &ready);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ready, "ready " + link);
    {
        HostPort host(link, 115200);
        ASSERT_TRUE(host.ok());
        // The image is 299 bytes of `i*13`, then their sum. The header carries the size, 0x012C =
        // 300. The first block of 256 bytes is answered 'O'. The remaining 44 bytes go out with
        // one extra byte, the sum of all 300, and are answered with two 'O's: one for the block
        // and one for the final status.
        Bytes image(300);
        for (size_t i = 0; i + 1 < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13);
        image.back() = Sum(Bytes(image.begin(), image.end() - 1));
        host.Write({'f', 0x01, 0x2C, 0x93});
        ASSERT_EQ(host.Read(1, 2000), Bytes{'O'});
        host.Write(Bytes(image.begin(), image.begin() + 256));
        ASSERT_EQ(host.Read(1, 2000), Bytes{'O'});
        Bytes last(image.begin() + 256, image.end());
        last.push_back(Sum(image));
        host.Write(last);
        ASSERT_EQ(host.Read(2, 2000), (Bytes{'O', 'O'}));
        host.Write({'V', 'V'});
        // After the upload, the unit reports the `after=3.2.F` version: 3, 2, 'F'.
        ASSERT_EQ(host.Read(3, 2000), (Bytes{3, 2, 'F'}));

        std::ifstream in(imageOut, std::ios::binary);
        const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(written, image);
    }
    EXPECT_EQ(StopSim(pid), 0);
    EXPECT_LT(access(link.c_str(), F_OK), 0) << "the link is removed on exit";

    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    // The trace logs host bytes as "H>" and unit bytes as "U>" in hex: 66 is 'f' and 46 is 'F'.
    EXPECT_NE(text.str().find(" H> 66 01 2C 93\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(" U> 03 02 46\n"), std::string::npos) << text.str();
    unlink(imageOut.c_str());
    unlink(trace.c_str());
    EXPECT_EQ(rmdir(dir.c_str()), 0);
}

TEST(SimProgram, SeveralPortsServeTheirUnitsAndTheControlChannel) {
    const std::string dir = MakeShortDir();
    std::string line;
    const pid_t pid = StartSim({"--ports", "3", "--dir", dir, "--unit", "tamberlin1", "--unit", "absent",
                                "--control-port", "0"},
                               &line);
    ASSERT_GT(pid, 0);
    // With `--control-port 0`, the first line is `control-port N` with a positive N. `substr(13)`
    // skips the 13 characters of "control-port ".
    ASSERT_EQ(line.rfind("control-port ", 0), 0u) << line;
    EXPECT_GT(std::stoi(line.substr(13)), 0);
    {
        HostPort host(dir + "/p1", 115200);
        ASSERT_TRUE(host.ok());
        host.Write({'V', 'V'});
        // Port 1 holds `tamberlin1`, which reports the version 2, 3, '1'.
        EXPECT_EQ(host.Read(3, 2000), (Bytes{2, 3, '1'}));
    }
    // The second `--unit` went to p2; since it is absent, no link is made for it.
    EXPECT_LT(access((dir + "/p2").c_str(), F_OK), 0) << "an absent unit has no link";
    EXPECT_EQ(StopSim(pid), 0);
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "every link is removed on exit";
}

TEST(SimProgram, RefusesBadUsage) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Usage errors end with 2. A well-formed request that fails, here a link in a directory that
    // does not exist, ends with 1.
    const Case cases[] = {
        {{}, 2},
        {{"--link", "/tmp/x", "--ports", "2"}, 2},
        {{"--link", "/tmp/x", "--unit", "toaster"}, 2},
        {{"--ports", "2", "--dir", "/nonexistent"}, 2},
        {{"--link", "/nonexistent/dir/p1"}, 1},
    };
    for (const Case& c : cases) {
        std::string line;
        const pid_t pid = StartSim(c.args, &line);
        int status = 0;
        // `StartSim` has already returned at EOF on stdout, because each of these runs ends
        // without a ready line; this reaps the child.
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status) << (c.args.empty() ? "" : c.args[0]);
    }
}

// Every unit option the emulator takes is in its --help (and so in its manual page): each
// row is a word the help shows and a unit text using it that parses.
TEST(SimProgram, HelpNamesEveryUnitOptionItTakes) {
    std::string help;
    // The help is read whole through `popen`, and `pclose` must report a zero exit.
    std::FILE* pipe = popen(DRUSEL_SIM_PROGRAM " --help", "r");
    ASSERT_NE(pipe, nullptr);
    for (int c; (c = std::fgetc(pipe)) != EOF;) help += static_cast<char>(c);
    EXPECT_EQ(pclose(pipe), 0);
    struct Row {
        const char* shown;
        const char* text;
    };
    // Each row pairs a word the help must show with a unit text that must parse; the `--link` and
    // `--trace` rows only check the help.
    const Row rows[] = {
        {"kestrale:X", "kestrale:X"},           {"S serial line", "kestrale:S"},
        {"gristpell", "gristpell"},             {"tamberlin2", "tamberlin2"},
        {"speed=BPS", "kestrale speed=921600"}, {"stays-fast", "kestrale stays-fast"},
        {"mute-after", "unit mute-after"},      {"memsize=N", "unit memsize=512 mem=300:AB"},
        {"extra:B", "kestrale fault=final:extra:0x4F"},
        {"early:B", "kestrale fault=block:0:early:R"},
        {"programmed:B", "kestrale fault=final:programmed:C"},
        {"badsum", "kestrale fault=read:4:badsum"},
        {"short:N", "kestrale fault=version:short:2"},
        {"block[:K|:last]", "kestrale fault=block:last:hangup"},
        {"--link PATH", "kestrale"},            {"--trace FILE", "kestrale"},
    };
    for (const Row& row : rows) {
        EXPECT_NE(help.find(row.shown), std::string::npos) << row.shown;
        UnitConfig config;
        std::string error;
        EXPECT_TRUE(ParseUnitConfig(row.text, &config, &error)) << row.text << ": " << error;
    }
    // A path option must be shown with PATH, never with TEXT.
    EXPECT_EQ(help.find("--link TEXT"), std::string::npos) << "a path is shown as one";
}

}  // namespace
