// The scripted serial layer: serial.h on top of the FakeSerial singleton.
#include "serial_fake.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Set only when a call fails and never cleared by a success. It is thread_local, so each thread
// reads back the error of its own last failing call through SerialLastError.
thread_local uint32_t lastError = 0;

// Renders the five timeout fields in declaration order, separated by spaces, so
// DriverDefaultTimeouts becomes "1 2 3 4 5". Five 32-bit values need at most 54 characters, well
// inside the buffer.
std::string TimeoutText(const SerialTimeouts& t) {
    char text[96];
    std::snprintf(text, sizeof text, "%u %u %u %u %u", t.readIntervalTimeout, t.readTotalTimeoutMultiplier,
                  t.readTotalTimeoutConstant, t.writeTotalTimeoutMultiplier, t.writeTotalTimeoutConstant);
    return text;
}

}  // namespace

// Upper-case hex pairs joined by single spaces: {0x01, 0xAB} gives "01 AB", and no bytes give an
// empty string. pair holds two digits and the terminator.
std::string HexBytes(const uint8_t* data, size_t n) {
    std::string text;
    char pair[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", data[i]);
        if (i > 0) text += ' ';
        text += pair;
    }
    return text;
}

std::string HexBytes(const std::vector<uint8_t>& bytes) { return HexBytes(bytes.data(), bytes.size()); }

// Settings that LineSettings reports for a name with no entry. The native block gets a repeating
// non-zero pattern. Get and Set copy the whole struct, so a caller that reads, edits and writes
// back keeps that pattern intact.
SerialLineSettings FakeSerial::DriverDefaultLineSettings() {
    SerialLineSettings s{};
    s.baudRate = 9600;
    s.byteSize = 7;
    s.parity = 2;
    s.outxCtsFlow = true;
    s.outxDsrFlow = true;
    s.dsrSensitivity = true;
    s.dtrControl = 2;
    s.rtsControl = 2;
    for (size_t i = 0; i < sizeof s.native; ++i) s.native[i] = static_cast<unsigned char>(0xA0 + i % 16);
    return s;
}

// Reported by Timeouts for a name with no entry.
SerialTimeouts FakeSerial::DriverDefaultTimeouts() { return SerialTimeouts{1, 2, 3, 4, 5}; }

// A function-local static, built on first use; every Serial* function below goes through this one
// instance.
FakeSerial& FakeSerial::Get() {
    static FakeSerial instance;
    return instance;
}

FakeSerial::FakeSerial() { Reset(); }

// Drops all ports, scripts, queued replies, peers, handles and logs, then recreates COM1 to COM5
// as existing, closed ports. nextHandle_ is left alone, so handle values keep counting up across
// resets.
void FakeSerial::Reset() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ports_.clear();
    scripts_.clear();
    shortWrites_.clear();
    replies_.clear();
    defaultPeer_ = nullptr;
    handles_.clear();
    calls_.clear();
    writes_.clear();
    SetExistingPorts({"COM1", "COM2", "COM3", "COM4", "COM5"});
}

// Names missing from the list keep their entries, with their settings and peers, but stop
// existing, so Open reports them as no such port. A port that is already open is not closed by
// this.
void FakeSerial::SetExistingPorts(const std::vector<std::string>& names) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& [name, port] : ports_) port.exists = false;
    for (const auto& name : names) ports_[name].exists = true;
}

// n counts from the step's current call total, so n of 1 fails the next call. With 3 calls made,
// FailNth(step, 2, e) keys call 5. Each entry fires once and takes precedence over FailAlways for
// that call.
void FakeSerial::FailNth(Step step, int n, uint32_t osError) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    StepScript& script = scripts_[step];
    script.failAt[script.calls + n] = osError;
}

// Applies to every later call of the step until Reset. The step's call count still advances, so
// FailNth targets keep their numbering.
void FakeSerial::FailAlways(Step step, uint32_t osError) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    scripts_[step].failAlways = true;
    scripts_[step].alwaysError = osError;
}

// Keyed by write call number like FailNth, so n of 1 caps the next write. The cap never raises
// count: a cap of 10 on a 4-byte write still sends 4.
void FakeSerial::ShortWriteNth(int n, uint32_t count) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    shortWrites_[scripts_[Step::Write].calls + n] = count;
}

// Fallback reply source for a port that has no peer of its own and no queued reply waiting.
void FakeSerial::SetPeer(Peer peer) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    defaultPeer_ = std::move(peer);
}

// operator[] creates an entry for an unknown name, but that port does not exist until
// SetExistingPorts lists it.
void FakeSerial::SetPortPeer(const std::string& name, Peer peer) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ports_[name].peer = std::move(peer);
}

// Each successful write consumes one queued reply, first in first out, on whichever port it goes
// to, ahead of any peer.
void FakeSerial::QueueReply(std::vector<uint8_t> bytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    replies_.push_back(std::move(bytes));
}

// Bytes land in the port's input whether or not it is open. Open clears the input, so bytes must
// be delivered after opening to be read.
void FakeSerial::DeliverNow(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto& input = ports_[name].input;
    input.insert(input.end(), bytes.begin(), bytes.end());
}

// Returned as a copy taken under the lock.
std::vector<std::string> FakeSerial::Calls() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return calls_;
}

std::vector<std::vector<uint8_t>> FakeSerial::Writes() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return writes_;
}

// Every recorded write concatenated in order, holding only the bytes each write reported as sent.
std::vector<uint8_t> FakeSerial::AllWrittenBytes() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<uint8_t> all;
    for (const auto& w : writes_) all.insert(all.end(), w.begin(), w.end());
    return all;
}

// Prefix match on each logged line: "open" counts both "open COM1" and "open COM9 -> fail".
size_t FakeSerial::CountCalls(const std::string& prefix) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& call) {
        return call.compare(0, prefix.size(), prefix) == 0;
    }));
}

// Clears only the logs. Step call counters, pending failures and short writes stay, so later
// FailNth numbers still count every call made since Reset.
void FakeSerial::ClearCalls() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    calls_.clear();
    writes_.clear();
}

// Uses find rather than operator[], so asking about an unknown name creates no entry.
SerialTimeouts FakeSerial::Timeouts(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = ports_.find(name);
    return it == ports_.end() ? DriverDefaultTimeouts() : it->second.timeouts;
}

SerialLineSettings FakeSerial::LineSettings(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = ports_.find(name);
    return it == ports_.end() ? DriverDefaultLineSettings() : it->second.line;
}

bool FakeSerial::IsOpen(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = ports_.find(name);
    return it != ports_.end() && it->second.open;
}

// Count of handles from Open not yet passed to Close.
int FakeSerial::OpenHandleCount() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return static_cast<int>(handles_.size());
}

// The caller holds mutex_. Every call that reaches here counts, failed or not, so call numbers
// match FailNth keys. Calls rejected earlier for a bad handle never reach it and are not counted.
// A one-shot entry is checked before FailAlways.
bool FakeSerial::TakeScriptedFailure(Step step) {
    StepScript& script = scripts_[step];
    ++script.calls;
    auto it = script.failAt.find(script.calls);
    if (it != script.failAt.end()) {
        lastError = it->second;
        script.failAt.erase(it);
        return true;
    }
    if (script.failAlways) {
        lastError = script.alwaysError;
        return true;
    }
    return false;
}

// The caller holds mutex_. A handle passed to Close, or issued before Reset, is no longer in
// handles_ and fails here.
FakeSerial::PortState* FakeSerial::PortOf(PortHandle port) {
    auto it = handles_.find(port);
    if (it == handles_.end()) {
        lastError = kDriverError;  // an invalid handle, as a driver would report it
        return nullptr;
    }
    return &ports_[it->second];
}

// The caller holds mutex_.
void FakeSerial::Log(std::string line) { calls_.push_back(std::move(line)); }

// Failures are checked in order: scripted, then an unknown or non-existing name, then an already
// open port, and each logs the same line. A null name is treated as the empty name.
PortHandle FakeSerial::Open(const char* name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string portName = name == nullptr ? "" : name;
    if (TakeScriptedFailure(Step::Open)) {
        Log("open " + portName + " -> fail");
        return nullptr;
    }
    auto it = ports_.find(portName);
    if (it == ports_.end() || !it->second.exists) {
        lastError = kNoSuchPortError;
        Log("open " + portName + " -> fail");
        return nullptr;
    }
    if (it->second.open) {
        lastError = kBusyError;
        Log("open " + portName + " -> fail");
        return nullptr;
    }
    it->second.open = true;
    it->second.input.clear();
    // Handles are counter values cast to pointers and are used only as map keys, never
    // dereferenced.
    PortHandle handle = reinterpret_cast<PortHandle>(++nextHandle_);
    handles_[handle] = portName;
    Log("open " + portName);
    return handle;
}

// A bad handle fails before the scripted check, so it does not advance this step's count.
bool FakeSerial::SetupQueues(PortHandle port, uint32_t inputBytes, uint32_t outputBytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string args = std::to_string(inputBytes) + " " + std::to_string(outputBytes);
    if (PortOf(port) == nullptr || TakeScriptedFailure(Step::SetupQueues)) {
        Log("setup " + args + " -> fail");
        return false;
    }
    Log("setup " + args);
    return true;
}

bool FakeSerial::GetLineSettings(PortHandle port, SerialLineSettings* settings) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    PortState* state = PortOf(port);
    if (state == nullptr || TakeScriptedFailure(Step::GetLineSettings)) {
        Log("getstate -> fail");
        return false;
    }
    *settings = state->line;
    Log("getstate");
    return true;
}

bool FakeSerial::SetLineSettings(PortHandle port, const SerialLineSettings* settings) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    PortState* state = PortOf(port);
    const std::string speed = std::to_string(settings->baudRate);
    if (state == nullptr || TakeScriptedFailure(Step::SetLineSettings)) {
        Log("setstate " + speed + " -> fail");
        return false;
    }
    state->line = *settings;
    Log("setstate " + speed);
    return true;
}

bool FakeSerial::GetTimeouts(PortHandle port, SerialTimeouts* timeouts) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    PortState* state = PortOf(port);
    if (state == nullptr || TakeScriptedFailure(Step::GetTimeouts)) {
        Log("gettimeouts -> fail");
        return false;
    }
    *timeouts = state->timeouts;
    Log("gettimeouts");
    return true;
}

bool FakeSerial::SetTimeouts(PortHandle port, const SerialTimeouts* timeouts) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    PortState* state = PortOf(port);
    // The text is built before the checks, so failed calls log the values too.
    const std::string values = TimeoutText(*timeouts);
    if (state == nullptr || TakeScriptedFailure(Step::SetTimeouts)) {
        Log("settimeouts " + values + " -> fail");
        return false;
    }
    state->timeouts = *timeouts;
    Log("settimeouts " + values);
    return true;
}

// Empties only the simulated input; recorded writes are untouched.
bool FakeSerial::Purge(PortHandle port) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    PortState* state = PortOf(port);
    if (state == nullptr || TakeScriptedFailure(Step::Purge)) {
        Log("purge -> fail");
        return false;
    }
    state->input.clear();
    Log("purge");
    return true;
}

// Moves up to capacity queued bytes into data, oldest first. An empty queue still succeeds, with
// taken at 0.
bool FakeSerial::DiscardInput(PortHandle port, uint8_t* data, uint32_t capacity, uint32_t* taken) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    *taken = 0;
    PortState* state = PortOf(port);
    if (state == nullptr || TakeScriptedFailure(Step::DiscardInput)) {
        Log("discard -> fail");
        return false;
    }
    while (*taken < capacity && !state->input.empty()) {
        data[(*taken)++] = state->input.front();
        state->input.pop_front();
    }
    // Silent when nothing waited, so call logs stay as they were for a quiet line.
    if (*taken > 0) Log("discard " + std::to_string(*taken));
    return true;
}

// The order is: bad handle, scripted failure, optional short-write cap, record the sent bytes,
// then feed a reply into this port's input for a later Read. The reply comes from the first queued
// reply, else the port's peer, else the default peer, and a peer sees only the bytes actually
// sent.
bool FakeSerial::Write(PortHandle port, const void* data, uint32_t count, uint32_t* written) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    *written = 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const std::string text = "write " + HexBytes(bytes, count);
    PortState* state = PortOf(port);
    if (state == nullptr) {
        Log(text + " -> fail");
        return false;
    }
    // Read before TakeScriptedFailure increments the count, so this is the number that call is
    // given, matching ShortWriteNth keys.
    const int callNumber = scripts_[Step::Write].calls + 1;
    if (TakeScriptedFailure(Step::Write)) {
        Log(text + " -> fail");
        return false;
    }
    uint32_t sent = count;
    auto shortIt = shortWrites_.find(callNumber);
    if (shortIt != shortWrites_.end()) {
        sent = std::min(count, shortIt->second);
        shortWrites_.erase(shortIt);
        // A capped write logs the sent count, for example "write 01 02 03 -> 2".
        Log(text + " -> " + std::to_string(sent));
    } else {
        Log(text);
    }
    *written = sent;
    writes_.emplace_back(bytes, bytes + sent);

    std::vector<uint8_t> answer;
    if (!replies_.empty()) {
        answer = std::move(replies_.front());
        replies_.pop_front();
    } else if (state->peer) {
        // The peer runs with mutex_ held. The recursive mutex lets it call back into FakeSerial
        // from the same thread, for example DeliverNow.
        answer = state->peer(bytes, sent);
    } else if (defaultPeer_) {
        answer = defaultPeer_(bytes, sent);
    }
    state->input.insert(state->input.end(), answer.begin(), answer.end());
    return true;
}

// Never waits: it returns whatever is queued, up to count. Zero bytes is still success, logged as
// "read 8 -> 0".
bool FakeSerial::Read(PortHandle port, void* data, uint32_t count, uint32_t* received) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    *received = 0;
    PortState* state = PortOf(port);
    const std::string text = "read " + std::to_string(count);
    if (state == nullptr || TakeScriptedFailure(Step::Read)) {
        Log(text + " -> fail");
        return false;
    }
    const uint32_t taken = static_cast<uint32_t>(std::min<size_t>(count, state->input.size()));
    auto* out = static_cast<uint8_t*>(data);
    for (uint32_t i = 0; i < taken; ++i) {
        out[i] = state->input.front();
        state->input.pop_front();
    }
    *received = taken;
    Log(text + " -> " + std::to_string(taken));
    return true;
}

// An unknown handle is logged as a failure but sets no error. Closing keeps the port's settings
// and peer but drops unread input.
void FakeSerial::Close(PortHandle port) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = handles_.find(port);
    if (it == handles_.end()) {
        Log("close -> fail");
        return;
    }
    PortState& state = ports_[it->second];
    state.open = false;
    state.input.clear();
    handles_.erase(it);
    Log("close");
}

// Only logged; no time passes, so tests run without delay and can still assert the requested
// length.
void FakeSerial::Pause(uint32_t milliseconds) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Log("pause " + std::to_string(milliseconds));
}

// The serial layer itself.

PortHandle SerialOpen(const char* name) { return FakeSerial::Get().Open(name); }
bool SerialSetupQueues(PortHandle port, uint32_t inputBytes, uint32_t outputBytes) {
    return FakeSerial::Get().SetupQueues(port, inputBytes, outputBytes);
}
bool SerialGetLineSettings(PortHandle port, SerialLineSettings* settings) {
    return FakeSerial::Get().GetLineSettings(port, settings);
}
bool SerialSetLineSettings(PortHandle port, const SerialLineSettings* settings) {
    return FakeSerial::Get().SetLineSettings(port, settings);
}
bool SerialGetTimeouts(PortHandle port, SerialTimeouts* timeouts) { return FakeSerial::Get().GetTimeouts(port, timeouts); }
bool SerialSetTimeouts(PortHandle port, const SerialTimeouts* timeouts) {
    return FakeSerial::Get().SetTimeouts(port, timeouts);
}
bool SerialPurge(PortHandle port) { return FakeSerial::Get().Purge(port); }
bool SerialDiscardInput(PortHandle port, uint8_t* data, uint32_t capacity, uint32_t* taken) {
    return FakeSerial::Get().DiscardInput(port, data, capacity, taken);
}
bool SerialWrite(PortHandle port, const void* data, uint32_t count, uint32_t* written) {
    return FakeSerial::Get().Write(port, data, count, written);
}
bool SerialRead(PortHandle port, void* data, uint32_t count, uint32_t* received) {
    return FakeSerial::Get().Read(port, data, count, received);
}
void SerialClose(PortHandle port) { FakeSerial::Get().Close(port); }
void SerialPause(uint32_t milliseconds) { FakeSerial::Get().Pause(milliseconds); }

// Reads the calling thread's copy.
uint32_t SerialLastError() { return lastError; }

// Codes other than the two fake ones read "driver failure"; kBusyError gives "port busy (fake
// error N)", with N its value. snprintf truncates to capacity and always terminates the text.
void SerialErrorText(uint32_t error, char* text, size_t capacity) {
    if (text == nullptr || capacity == 0) return;
    const char* what = error == FakeSerial::kNoSuchPortError ? "no such port"
                       : error == FakeSerial::kBusyError     ? "port busy"
                                                             : "driver failure";
    std::snprintf(text, capacity, "%s (fake error %u)", what, error);
}

bool SerialErrorIsNoSuchPort(uint32_t error) { return error == FakeSerial::kNoSuchPortError; }
bool SerialErrorIsBusy(uint32_t error) { return error == FakeSerial::kBusyError; }

// The fake never produces these kinds of error, so every code is rejected.
bool SerialErrorIsNoHardware(uint32_t) { return false; }
bool SerialErrorIsNotSerial(uint32_t) { return false; }

// The platform's image-file layer, linked beside this fake, records its errors through the
// serial layer's hook; here the fake's own last error takes them.
#if defined(_WIN32)
#include <windows.h>
// Stores into the same thread-local value that SerialLastError returns.
void RememberLastWin32Error() { lastError = static_cast<uint32_t>(GetLastError()); }
#else
void RememberPosixError(int error) { lastError = static_cast<uint32_t>(error); }
#endif
