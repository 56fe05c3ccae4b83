/*
 * Starts one wine session and one dialog driver per test process through a global gtest
 * environment, retrying the driver until it can show a window; DialogScenario::SetUp borrows both
 * and empties a folder for the test. A scenario places bench units on the COM ports, starts
 * DruselUpdater.exe and attaches the driver, then works the dialog through text commands whose
 * replies become assertion results. PlaceUnits must come before StartDialog, since the program
 * searches the ports when it starts, and EndWithCancel ends it. TearDown kills a program still
 * running and, after a failure, saves a screenshot and the window list. Two free helpers model how
 * a static control draws '&' and build images that end in their own byte sum.
 */
#include "dialog_scenario.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "sim_bench.h"

namespace fs = std::filesystem;

namespace {

const int kDialogAppearsMs = 60000;  // wine start and the scan of five ports, on a busy machine
const int kProgramEndsMs = 30000;
// Pause between checks in WaitUntil.
const int kPollMs = 20;
const int kDisplayReadyMs = 240000;  // wine's desktop process, started in a slow guest

// A variable that is set but empty gives the fallback, the same as one that is not set.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// The run's one display, prefix and wine server, set up once per test process.
class WineEnvironment : public ::testing::Environment {
public:
    // Borrowed by every DialogScenario in its SetUp; both stay null when set-up failed or skipped,
    // so each scenario then fails or skips.
    static WineSession* session;
    static DialogDriverClient* driver;
    // Non-empty when a Windows program is missing; every scenario then skips with this text
    // instead of failing.
    static std::string skipReason;

    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);  // a driver that died must fail a call, not end the runner
        WineSessionPaths paths;
        // The 32-bit build runs through script/win32-run in the virtual machine, with the
        // prefix that script made there (script/test names all three).
        paths.wineRun = EnvOr("DRUSEL_DIALOG_WINE_RUN", std::string(DRUSEL_SOURCE_DIR) + "/script/wine-run");
        // Nested fallback: the dialog-specific variable, then DRUSEL_WIN64_BIN, then the build's
        // win64 folder.
        paths.windowsBin = EnvOr("DRUSEL_DIALOG_WINDOWS_BIN", EnvOr("DRUSEL_WIN64_BIN", DRUSEL_WIN64_BIN_DIR));
        paths.workDir = EnvOr("DRUSEL_DIALOG_WORK_DIR", DRUSEL_DIALOG_E2E_DIR);
        // An empty prefix is passed on when none is named.
        paths.prefix = EnvOr("DRUSEL_DIALOG_PREFIX", "");
        // Both programs must exist before anything starts; a missing one turns the whole run into
        // skips.
        for (const char* exe : {"DruselUpdater.exe", "dialog_driver.exe"}) {
            if (!fs::exists(paths.windowsBin + "/" + exe)) {
                skipReason = paths.windowsBin + "/" + exe +
                             " is missing: build the win64 preset first (or name the folder in DRUSEL_WIN64_BIN)";
                return;
            }
        }
        owned_ = std::make_unique<WineSession>(paths);
        std::string error;
        // After a failed start session stays null, so the ASSERT_NE in each scenario's SetUp
        // reports it.
        if (!owned_->Start(&error)) {
            ADD_FAILURE() << "cannot start the wine session: " << error;
            return;
        }
        if (!StartDriverWithDisplay(&error)) {
            ADD_FAILURE() << error;
            return;
        }
        // Published only once the driver has shown it can open a window.
        session = owned_.get();
        driver = &driver_;
    }

    void TearDown() override {
        // The driver is stopped before the session it runs in is destroyed.
        driver_.Stop();
        driver = nullptr;
        session = nullptr;
        owned_.reset();
    }

private:
    // Owns the session; the static session pointer only borrows it.
    std::unique_ptr<WineSession> owned_;
    DialogDriverClient driver_;

    // wine starts its desktop process when a program makes its first window and waits 10 s
    // for it; where that start takes longer (the 32-bit build in the virtual machine) the
    // program carries on with no display and shows nothing. The driver lives for the whole
    // run and keeps that desktop up, so it goes first, started again until it can show a
    // window; the programs it drives then find the desktop there.
    bool StartDriverWithDisplay(std::string* error) {
        // One deadline covers every attempt; a single can-show may itself wait up to
        // kDisplayReadyMs, so the last attempt can end past the deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisplayReadyMs);
        for (int attempt = 1;; ++attempt) {
            if (!driver_.Start(*owned_, error)) return false;
            DriverReply reply = driver_.Call("can-show", kDisplayReadyMs);
            // A driver that cannot show a window is stopped and started again, which starts wine's
            // desktop process over.
            if (reply.ok) return true;
            driver_.Stop();
            if (std::chrono::steady_clock::now() >= deadline) {
                *error = "dialog_driver.exe could not show a window in " + std::to_string(attempt) +
                         " starts: " + reply.value + " (see " + owned_->LogFile() + ")";
                return false;
            }
        }
    }
};

WineSession* WineEnvironment::session = nullptr;
DialogDriverClient* WineEnvironment::driver = nullptr;
std::string WineEnvironment::skipReason;

// Registered during static start-up, before the tests run; gtest takes ownership of the
// environment object.
[[maybe_unused]] ::testing::Environment* const kWineEnvironment =
    ::testing::AddGlobalTestEnvironment(new WineEnvironment);

}  // namespace

// Returns the characters a static control draws: with SS_NOPREFIX the text is drawn as is;
// otherwise "&&" draws one '&' and a lone '&' draws nothing, so "Grist && Pell" gives "Grist &
// Pell" and "&Open" gives "Open".
std::string DrawnStaticText(const std::string& text, uint32_t style) {
    const uint32_t kNoPrefix = 0x80;  // SS_NOPREFIX
    if (style & kNoPrefix) return text;
    std::string drawn;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                drawn += '&';
                ++i;
            }
            continue;
        }
        drawn += text[i];
    }
    return drawn;
}

// Builds seeded pseudo-random bytes whose last byte is the sum of all earlier bytes mod 256: size
// 3 gives random a, b and then (a + b) mod 256. The same seed and size always give the same image;
// size 0 gives an empty vector and size 1 a single 0.
std::vector<uint8_t> ValidImage(size_t size, uint32_t seed) {
    std::vector<uint8_t> image(size);
    // Multiplying spreads nearby seeds apart, and the +1 keeps seed 0 from starting the sequence
    // at 0.
    uint32_t state = seed * 2654435761u + 1;
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < size; ++i) {
        // A linear congruential step; only the top byte of each state is kept.
        state = state * 1664525u + 1013904223u;
        image[i] = static_cast<uint8_t>(state >> 24);
        sum = static_cast<uint8_t>(sum + image[i]);
    }
    if (size > 0) image[size - 1] = sum;
    return image;
}

// A skip reason or a missing session ends the test here; otherwise the scenario folder is emptied
// and made again, so no file from an earlier run is seen.
void DialogScenario::SetUp() {
    if (!WineEnvironment::skipReason.empty()) GTEST_SKIP() << WineEnvironment::skipReason;
    session_ = WineEnvironment::session;
    driver_ = WineEnvironment::driver;
    ASSERT_NE(session_, nullptr) << "the wine session did not start";
    // Errors are ignored here: a missing folder needs no removal, and WriteImage reports a folder
    // it cannot write to.
    std::error_code ignored;
    fs::remove_all(ScenarioDir(), ignored);
    fs::create_directories(ScenarioDir(), ignored);
}

void DialogScenario::TearDown() {
    if (session_ == nullptr) return;
    // Only a failure with the program still up gets a screenshot and the driver's window list.
    if (HasFailure() && program_.Running()) {
        // What was on the screen when the scenario failed, for whoever reads the log.
        std::string name = fs::path(ScenarioDir()).filename().string();
        std::string path = session_->Paths().workDir + "/screenshots/failed-" + name + ".png";
        std::string error;
        if (session_->Screenshot(path, &error)) std::printf("screen at the failure: %s\n", path.c_str());
        DriverReply windows = driver_->Call("windows", 20000);
        std::printf("windows of the program at the failure:\n%s\n", windows.value.c_str());
    }
    if (program_.Running()) {
        // A scenario that failed half-way leaves the dialog up; it must not stay.
        program_.Kill();
    }
}

// One folder per test under workDir/scenarios; '/' from parameterized names becomes '_', so
// Rows/DialogFailureAnswer with test name .../FinalE gives
// Rows_DialogFailureAnswer.IsReported..._FinalE.
std::string DialogScenario::ScenarioDir() const {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return session_->Paths().workDir + "/scenarios/" + name;
}

// Sets every COM port from 1 to kComPorts each time: a listed port gets its unit, an unlisted
// bench port gets Absent, and a port beyond the bench is mapped to an empty target. Listing a unit
// on a port the bench lacks fails the assertion.
void DialogScenario::PlaceUnits(const std::map<int, UnitConfig>& units) {
    SimBench& bench = SimBench::Get();
    for (int port = 1; port <= kComPorts; ++port) {
        auto unit = units.find(port);
        std::string target;
        if (port <= bench.PortCount()) {
            bench.Configure(port, unit != units.end() ? unit->second : UnitConfig::Absent());
            target = bench.PortName(port);
        } else {
            ASSERT_TRUE(unit == units.end()) << "the bench has no port " << port;
        }
        std::string error;
        ASSERT_TRUE(session_->MapPort(port, target, &error)) << error;
    }
}

::testing::AssertionResult DialogScenario::StartDialog() {
    // Starts the program, restarts the driver if it has stopped, then has the driver attach to the
    // dialog, waiting up to kDialogAppearsMs for it.
    std::string error;
    if (!session_->StartProgram(&program_, "DruselUpdater.exe", {}, /*pipes=*/false, &error)) {
        return ::testing::AssertionFailure() << "cannot start DruselUpdater.exe: " << error;
    }
    if (!driver_->Running() && !driver_->Start(*session_, &error)) {
        return ::testing::AssertionFailure() << "cannot start dialog_driver.exe: " << error;
    }
    return Drive("attach " + std::to_string(kDialogAppearsMs));
}

::testing::AssertionResult DialogScenario::Drive(const std::string& command, std::string* value) {
    // Sends one command with the client's default wait; a refusal becomes a failure carrying the
    // driver's reply, and value is written only on success.
    DriverReply reply = driver_->Call(command);
    if (!reply.ok) return ::testing::AssertionFailure() << reply.value;
    if (value != nullptr) *value = reply.value;
    return ::testing::AssertionSuccess();
}

std::string DialogScenario::Text(int id) {
    DriverReply reply = driver_->Call("text " + std::to_string(id));
    // A driver error comes back as text in angle brackets, so EXPECT_EQ fails and shows the
    // driver's reason instead of stopping the test.
    return reply.ok ? reply.value : "<driver: " + reply.value + ">";
}

std::string DialogScenario::Enabled(int id) {
    DriverReply reply = driver_->Call("enabled " + std::to_string(id));
    return reply.ok ? reply.value : "<driver: " + reply.value + ">";
}

::testing::AssertionResult DialogScenario::SetPath(const std::string& windowsPath) {
    // The path is escaped to fit the driver's one-line command.
    return Drive("set-text " + std::to_string(ID_IMAGE_PATH) + " " + DialogDriverClient::Escape(windowsPath));
}

::testing::AssertionResult DialogScenario::LoadTheShell() {
    // Opens the picker, waits for it, presses its Cancel (2) and waits for it to close: nothing is
    // chosen, but the shell is loaded.
    for (const std::string& command : {"click " + std::to_string(ID_BROWSE),
                                       std::string("wait-popup 20000 Select Firmware Image..."),
                                       std::string("popup-click 2"), std::string("wait-popup-gone 20000")}) {
        ::testing::AssertionResult step = Drive(command);
        // The first failed step is returned with its message and the later steps are not sent.
        if (!step) return step;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DialogScenario::StartUpdate(const std::string& windowsPath) {
    ::testing::AssertionResult step = SetPath(windowsPath);
    // Each step runs only if the one before it succeeded; the wait of up to 10 s for "Updating..."
    // proves the upload began.
    if (step) step = Drive("click " + std::to_string(IDOK_BUTTON));
    if (step) step = Drive("wait-text " + std::to_string(IDOK_BUTTON) + " 10000 Updating...");
    return step;
}

::testing::AssertionResult DialogScenario::WaitMessageBox(MessageBoxSeen* seen, int timeoutMs) {
    // The client waits 30 s longer than the driver, so a box that never comes is reported by the
    // driver's own timeout.
    DriverReply reply = driver_->Call("wait-msgbox " + std::to_string(timeoutMs), timeoutMs + 30000);
    if (!reply.ok) return ::testing::AssertionFailure() << reply.value;
    // The raw reply is "caption<TAB>text" with each part escaped, split at the first tab.
    size_t tab = reply.raw.find('\t');
    if (tab == std::string::npos) return ::testing::AssertionFailure() << "malformed answer: " << reply.raw;
    seen->caption = DialogDriverClient::Unescape(reply.raw.substr(0, tab));
    seen->text = DialogDriverClient::Unescape(reply.raw.substr(tab + 1));
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DialogScenario::AcknowledgeMessageBox() {
    ::testing::AssertionResult pressed = Drive("msgbox-press 1");
    if (!pressed) return pressed;
    // Pressing OK (1) returns before the dialog is ready; Cancel enabled again within 10 s is the
    // sign it has finished with the result.
    return Drive("wait-enabled " + std::to_string(IDCANCEL_BUTTON) + " 1 10000");
}

void DialogScenario::ExpectButtonsRestored() {
    // The ready state expected after any update, failure or rescan.
    EXPECT_EQ(Text(IDOK_BUTTON), "Update!");
    EXPECT_EQ(Enabled(IDOK_BUTTON), "1");
    EXPECT_EQ(Enabled(IDCANCEL_BUTTON), "1");
}

::testing::AssertionResult DialogScenario::EndWithCancel() {
    ::testing::AssertionResult clicked = Drive("click " + std::to_string(IDCANCEL_BUTTON));
    if (!clicked) return clicked;
    ::testing::AssertionResult gone = Drive("wait-gone 20000");
    if (!gone) return gone;
    // The dialog closing is not enough: the process must also exit, with code 0, within
    // kProgramEndsMs.
    std::optional<int> code = program_.WaitExit(kProgramEndsMs);
    if (!code) return ::testing::AssertionFailure() << "the program did not end after the dialog closed";
    if (*code != 0) return ::testing::AssertionFailure() << "the program ended with exit code " << *code;
    return ::testing::AssertionSuccess();
}

// Writes the bytes into the scenario folder on the host and returns the path as the dialog sees
// it; a failed write adds a failure, but the path is still returned.
std::string DialogScenario::WriteImage(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = ScenarioDir() + "/" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    EXPECT_TRUE(file.good()) << "cannot write " << path;
    return WineSession::WindowsPath(path);
}

void DialogScenario::Screenshot(const std::string& name, bool forDocs) {
    std::string path = session_->Paths().workDir + "/screenshots/" + name + ".png";
    std::string error;
    ASSERT_TRUE(session_->Screenshot(path, &error)) << error;
    // The screenshot is always taken; it is copied into docs/ only for forDocs shots when
    // DRUSEL_E2E_DOCS is 1, overwriting any copy there.
    if (forDocs && EnvOr("DRUSEL_E2E_DOCS", "0") == "1") {
        std::error_code code;
        fs::create_directories(std::string(DRUSEL_SOURCE_DIR) + "/docs", code);
        fs::copy_file(path, std::string(DRUSEL_SOURCE_DIR) + "/docs/" + name + ".png",
                      fs::copy_options::overwrite_existing, code);
        EXPECT_FALSE(code) << "cannot copy the screenshot into docs/: " << code.message();
    }
}

// Checks the condition first, so one already true returns at once; otherwise polls every kPollMs
// until the deadline and then returns false.
bool DialogScenario::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return true;
}

bool DialogScenario::WaitPortReleased(int port, int timeoutMs) {
    // The bench has no event for "closed".
    return WaitUntil([port] { return !SimBench::Get().PortInUse(port); }, timeoutMs);
}
