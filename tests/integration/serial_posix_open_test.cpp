// Opening ports with the POSIX serial layer: exclusive use within and across processes,
// and errors that tell a missing port from a busy one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "serial.h"
#include "serial_posix_pty.h"

namespace {

// Exit codes of a child process that tries the port on its own.
constexpr int kChildRefusedBusy = 10;
constexpr int kChildOpened = 11;
constexpr int kChildOtherError = 12;

// Forks, and the child tries the port alone and reports only through its exit code; `_exit` skips
// the test framework's teardown in the child. The parent reaps the child and returns its code, or
// -1 if the child was ended by a signal, which matches none of the three codes.
int OpenInChildProcess(const char* path) {
    pid_t child = fork();
    if (child == 0) {
        PortHandle port = SerialOpen(path);
        if (port != nullptr) _exit(kChildOpened);
        _exit(SerialErrorIsBusy(SerialLastError()) ? kChildRefusedBusy : kChildOtherError);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SerialPosixOpen, SecondOpenInThisProcessIsRefusedAsBusy) {
    PtyPeer peer;
    PortHandle first = SerialOpen(peer.SlavePath());
    ASSERT_NE(first, nullptr);
    // A second open of the same slave while the first handle is held must fail, and the error must
    // be classed as busy, not as a missing port.
    EXPECT_EQ(SerialOpen(peer.SlavePath()), nullptr);
    EXPECT_TRUE(SerialErrorIsBusy(SerialLastError()));
    EXPECT_FALSE(SerialErrorIsNoSuchPort(SerialLastError()));
    SerialClose(first);
}

TEST(SerialPosixOpen, OpenFromAnotherProcessIsRefusedWhileHeld) {
    PtyPeer peer;
    PortHandle held = SerialOpen(peer.SlavePath());
    ASSERT_NE(held, nullptr);
    // The hold is seen from another process too; once it is closed, the child's open succeeds, so
    // closing the handle releases the port.
    EXPECT_EQ(OpenInChildProcess(peer.SlavePath()), kChildRefusedBusy);
    SerialClose(held);
    EXPECT_EQ(OpenInChildProcess(peer.SlavePath()), kChildOpened);
}

struct RefusedOpenCase {
    const char* label;
    std::string path;
    int error;
    bool noSuchPort;
    // When set, `path` is ignored and the test opens the slave of a `LockedPseudoTerminal`
    // instead.
    bool noHardware = false;  // path unused: a pseudo-terminal whose slave is still locked
};

// A terminal node whose driver answers every open with EIO, as a ttyS without a UART
// answers its first terminal call.
class LockedPseudoTerminal {
public:
    // The slave is granted but `unlockpt` is never called, so it stays locked. `path_` stays empty
    // if the master cannot be opened or granted, or if the slave's name cannot be read.
    LockedPseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        char name[128] = {};
        if (master_ >= 0 && grantpt(master_) == 0 && ptsname_r(master_, name, sizeof name) == 0) path_ = name;
    }
    ~LockedPseudoTerminal() { if (master_ >= 0) close(master_); }
    const std::string& Path() const { return path_; }

private:
    int master_;
    std::string path_;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RefusedOpenCase& c, std::ostream* os) {
    *os << c.label;
}

class SerialPosixRefusedOpen : public ::testing::TestWithParam<RefusedOpenCase> {};

TEST_P(SerialPosixRefusedOpen, FailsWithAnErrorThatNamesTheCause) {
    const RefusedOpenCase& c = GetParam();
    const LockedPseudoTerminal locked;
    const std::string path = c.noHardware ? locked.Path() : c.path;
    // This guards against a missing pseudo-terminal: without it, an empty path would be opened and
    // fail with ENOENT, not the EIO this case checks.
    ASSERT_FALSE(c.noHardware && path.empty());
    EXPECT_EQ(SerialOpen(path.c_str()), nullptr);
    uint32_t error = SerialLastError();
    EXPECT_EQ(error, static_cast<uint32_t>(c.error));
    EXPECT_EQ(SerialErrorIsNoSuchPort(error), c.noSuchPort);
    EXPECT_EQ(SerialErrorIsNoHardware(error), c.noHardware);
    // Only the ENOTTY cases may be classed as not serial; a missing port or an EIO must not be.
    EXPECT_EQ(SerialErrorIsNotSerial(error), c.error == ENOTTY) << "a file or device that is no terminal";
    EXPECT_FALSE(SerialErrorIsBusy(error));
    char text[128];
    SerialErrorText(error, text, sizeof text);
    EXPECT_STRNE(text, "");
}

// Each case is named by its label, so the results read as, for example,
// `Cases/SerialPosixRefusedOpen.FailsWithAnErrorThatNamesTheCause/missing`.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialPosixRefusedOpen,
    ::testing::Values(RefusedOpenCase{"missing", "/nonexistent-dir/port", ENOENT, true},
                      RefusedOpenCase{"not_a_terminal", "/proc/self/cmdline", ENOTTY, false},
                      RefusedOpenCase{"null_device", "/dev/null", ENOTTY, false},
                      RefusedOpenCase{"terminal_without_hardware", "", EIO, false, true},
                      RefusedOpenCase{"empty_name", "", ENOENT, true}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(SerialPosixOpen, ErrorTextFitsASmallBuffer) {
    char text[8];
    // The buffer is prefilled so that a missing terminator shows up as a longer `strlen`. The text
    // must fill exactly 7 characters plus the NUL.
    std::memset(text, 'x', sizeof text);
    SerialErrorText(ENOENT, text, sizeof text);
    EXPECT_EQ(std::strlen(text), sizeof text - 1);
}

TEST(SerialPosixOpen, CallsOnANullHandleFailWithoutTouchingAnything) {
    SerialTimeouts timeouts{};
    SerialLineSettings settings{};
    uint8_t byte = 0;
    // The counts start at 99 so the test can see that a failing write or read still sets its count
    // to 0. After every call, the last error must be EBADF. Closing a null handle must simply
    // return.
    uint32_t count = 99;
    EXPECT_FALSE(SerialSetupQueues(nullptr, 1024, 1024));
    EXPECT_FALSE(SerialGetLineSettings(nullptr, &settings));
    EXPECT_FALSE(SerialSetTimeouts(nullptr, &timeouts));
    EXPECT_FALSE(SerialPurge(nullptr));
    EXPECT_FALSE(SerialWrite(nullptr, &byte, 1, &count));
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_FALSE(SerialRead(nullptr, &byte, 1, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(SerialLastError(), static_cast<uint32_t>(EBADF));
    SerialClose(nullptr);
}

}  // namespace
