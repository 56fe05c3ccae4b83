// The whole-tool soak: drusel-update itself, run as a user runs it, against paced emulated
// units at the four speeds, one or several at once, each with a fault and a signal drawn at
// random points from seed + run index.
//
//   soak_tool [--runs N] [--seed S] [--first I]
//
// A run is judged by what the user and the unit are left with, not by the tool's internals:
//   - hang: the tool did not end within its bound;
//   - false success: exit 0 while a unit's fault forbids success, or a unit does not hold the
//     image byte for byte;
//   - wrong exit code: an exit the situation cannot give (README's exit-code table);
//   - stranded: a unit that was not hung up is not found afterwards by `info --port`, once it
//     has given up whatever the tool left unfinished.
// Prints the counts and every bad run with the options that replay it alone; exits 0 only
// when all four counts are zero.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "sim_bench.h"
#include "unit_config.h"

namespace {

constexpr int kRunLimitSeconds = 60;

// A fault of one unit and the exit codes an uninterrupted flash may end with.
struct FaultRow {
    const char* name;
    const char* text;       // appended to the unit text; LAST stands for the last block
    std::set<int> exits;    // 0 among them only where the update may be called a success
    bool hangsUp = false;   // the port is gone afterwards: power-cycled, not probed
    bool unitSilentAfter = false;  // the unit itself stops answering once programmed
    int weight = 2;
};

const FaultRow kFaults[] = {
    {"none", "", {0}, false, false, 12},
    {"final W", "fault=final:byte:W", {6}},
    {"final E", "fault=final:byte:E", {6}},
    {"final I", "fault=final:byte:I", {6}},
    {"final R", "fault=final:byte:R", {6}},
    {"final ?", "fault=final:byte:?", {6}},
    {"final C", "fault=final:byte:C", {0}},
    {"stray after the last answer, then W", "fault=block:LAST:extra:O fault=final:byte:W", {6, 8}},
    {"stray W after the last answer, then O", "fault=block:LAST:extra:W", {8}},
    {"byte after the final O", "fault=final:extra:Z", {8}},
    {"unlisted final, version unchanged", "fault=final:byte:Z", {8}},
    {"silent after O", "mute-after", {8}, false, true},
    {"failure byte, new version taken", "fault=final:programmed:W", {8}},
    {"unlisted final, new version taken", "fault=final:programmed:Z", {0}},
    {"refused block", "fault=block:2:byte:?", {6}},
    {"hang-up at the header", "fault=header:hangup", {5}, true},
    {"hang-up at a block", "fault=block:3:hangup", {5}, true},
    {"refused speed switch", "fault=speed:0:byte:?", {6}},
    {"silent at a block", "fault=block:1:silence", {5, 6}, false, false, 1},
};

// A signal plan: what is sent, and whether it is a request to stop.
struct SignalRow {
    const char* name;
    int signal;      // 0: none
    int presses;     // how many times
    bool stops;      // may end the run with 7
    bool pauses;     // SIGTSTP: the test resumes the tool with SIGCONT
    int weight;
};

const SignalRow kSignals[] = {
    {"no signal", 0, 0, false, false, 8},  {"one Ctrl-C", SIGINT, 1, true, false, 2},
    {"two Ctrl-C", SIGINT, 2, true, false, 2}, {"SIGTERM", SIGTERM, 1, true, false, 2},
    {"SIGQUIT", SIGQUIT, 1, true, false, 1},  {"SIGHUP", SIGHUP, 1, true, false, 1},
    {"Ctrl-Z, then fg", SIGTSTP, 1, false, true, 1},
};

const int32_t kSpeeds[] = {115200, 230400, 460800, 921600};
const char* const kModels[] = {"kestrale:U", "kestrale:S", "gristpell"};

template <typename Row, size_t N>
const Row& Draw(const Row (&rows)[N], std::mt19937_64& random) {
    int total = 0;
    for (const Row& row : rows) total += row.weight;
    int pick = std::uniform_int_distribution<int>(0, total - 1)(random);
    for (const Row& row : rows) {
        if (pick < row.weight) return row;
        pick -= row.weight;
    }
    return rows[0];
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (size_t at; (at = text.find(what)) != std::string::npos;) text.replace(at, what.size(), with);
    return text;
}

struct Plan {
    int units = 1;
    int32_t speed = 115200;
    size_t imageBytes = 0;
    std::vector<const FaultRow*> faults;
    const SignalRow* signal = nullptr;
    int triggerLine = 0;  // the output line (both streams) the first signal goes on
    int secondGap = 0;    // lines between presses
};

Plan DrawPlan(uint64_t seed, int index) {
    std::mt19937_64 random(seed * 1000003u + static_cast<uint64_t>(index));
    Plan plan;
    const int unitChoices[] = {1, 1, 1, 2, 4};
    plan.units = unitChoices[std::uniform_int_distribution<int>(0, 4)(random)];
    plan.speed = kSpeeds[std::uniform_int_distribution<int>(0, 3)(random)];
    plan.imageBytes = static_cast<size_t>(std::uniform_int_distribution<int>(2048, 12288)(random));
    for (int u = 0; u < plan.units; ++u) {
        const FaultRow* fault = &Draw(kFaults, random);
        // At 115200 there is no switch to refuse.
        if (plan.speed == 115200 && std::string(fault->name) == "refused speed switch") fault = &kFaults[0];
        plan.faults.push_back(fault);
    }
    plan.signal = &Draw(kSignals, random);
    // A --log run writes a few dozen lines before the first block and one or two per block:
    // drawing from that range lands signals in the scan, the switch, the blocks and the end.
    const int blocks = static_cast<int>(plan.imageBytes / 256) + 1;
    plan.triggerLine = std::uniform_int_distribution<int>(1, 40 + 2 * blocks * plan.units)(random);
    plan.secondGap = std::uniform_int_distribution<int>(1, 12)(random);
    return plan;
}

std::vector<uint8_t> Image(size_t n, uint64_t seed) {
    std::vector<uint8_t> bytes(n);
    std::mt19937_64 random(seed);
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < n; ++i) sum = static_cast<uint8_t>(sum + (bytes[i] = static_cast<uint8_t>(random())));
    bytes[n - 1] = sum;
    return bytes;
}

// True when the process is stopped (state T in /proc/PID/stat).
bool IsStopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
}

struct Counts {
    int runs = 0, hangs = 0, falseSuccesses = 0, wrongExits = 0, stranded = 0, signalled = 0;
    int byExit[10] = {};
};

// One run; returns the problems found (empty when none).
std::vector<std::string> RunOne(SimBench& bench, const Plan& plan, const std::string& imagePath,
                                const std::vector<uint8_t>& image, Counts* counts) {
    const int blocks = static_cast<int>((image.size() + 255) / 256);
    for (int u = 0; u < plan.units; ++u) {
        const std::string fault = Replace(plan.faults[u]->text, "LAST", std::to_string(blocks - 1));
        UnitConfig config;
        std::string error;
        if (!ParseUnitConfig(std::string(kModels[u % 3]) + " paced " + fault, &config, &error)) {
            std::fprintf(stderr, "soak_tool: bad unit text: %s\n", error.c_str());
            std::exit(2);
        }
        bench.Configure(u + 1, config);
    }
    std::vector<std::string> args = {"--json", "--log", "--speed", std::to_string(plan.speed)};
    for (int u = 1; u <= plan.units; ++u) args.insert(args.end(), {"--port", bench.PortName(u)});
    args.insert(args.end(), {"flash", imagePath});
    if (plan.units > 1) args.insert(args.end(), {"--all", "--yes"});

    int lines = 0, sent = 0;
    std::atomic<bool> ended{false};
    std::thread resumer;
    const CliLineCallback onLine = [&](const std::string&, pid_t child) {
        ++lines;
        const SignalRow& signal = *plan.signal;
        if (signal.signal == 0 || sent >= signal.presses) return;
        if (lines != plan.triggerLine + sent * plan.secondGap) return;
        kill(child, signal.signal);
        ++sent;
        if (signal.pauses) {
            // fg after a moment, as a user would; again if the tool stopped itself later.
            resumer = std::thread([child, &ended] {
                for (int i = 0; i < 100 && !ended.load(); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    if (!ended.load() && IsStopped(child)) kill(child, SIGCONT);
                }
            });
        }
    };
    const CliRun run = RunCli(args, onLine, kRunLimitSeconds, onLine);
    ended.store(true);
    if (resumer.joinable()) resumer.join();
    if (sent > 0) ++counts->signalled;

    std::vector<std::string> problems;
    const int exit = run.exitCode;
    if (exit >= 0 && exit < 10) ++counts->byExit[exit];
    if (run.timedOut) {
        ++counts->hangs;
        problems.push_back("hang: no end within " + std::to_string(kRunLimitSeconds) + " s");
    }

    // The exits the run may end with: a failing unit's code (the first in port order), 0
    // only when every unit may succeed; a stop request adds 7.
    std::set<int> allowed;
    bool mayAllSucceed = true;
    for (const FaultRow* fault : plan.faults) {
        for (int code : fault->exits)
            if (code != 0) allowed.insert(code);
        if (fault->exits.count(0) == 0) mayAllSucceed = false;
    }
    if (mayAllSucceed) allowed.insert(0);
    if (sent > 0 && plan.signal->stops) allowed.insert(7);

    if (!run.timedOut && exit == 0) {
        for (int u = 0; u < plan.units; ++u) {
            if (plan.faults[u]->exits.count(0) == 0 || bench.ReceivedImage(u + 1) != image) {
                ++counts->falseSuccesses;
                problems.push_back("false success: port " + std::to_string(u + 1) + " (" + plan.faults[u]->name + ")");
                break;
            }
        }
    }
    if (!run.timedOut && allowed.count(exit) == 0) {
        ++counts->wrongExits;
        std::string list;
        for (int code : allowed) list += (list.empty() ? "" : ",") + std::to_string(code);
        problems.push_back("exit " + std::to_string(exit) + ", expected one of {" + list + "}");
    }

    for (int u = 0; u < plan.units; ++u) {
        const FaultRow& fault = *plan.faults[u];
        if (fault.hangsUp) continue;
        if (fault.unitSilentAfter && bench.ReceivedImage(u + 1) == image) continue;
        // The unit drops a request left unfinished after its receive time-out.
        for (int i = 0; i < 100 && bench.UnitWaiting(u + 1); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const CliRun info = RunCli({"--port", bench.PortName(u + 1), "info"}, {}, kRunLimitSeconds);
        if (info.exitCode != 0) {
            ++counts->stranded;
            problems.push_back("stranded: port " + std::to_string(u + 1) + " (" + fault.name + ") not found by info, exit " +
                               std::to_string(info.exitCode) + ", unit at " +
                               std::to_string(bench.UnitSpeed(u + 1)) + " bit/s");
        }
    }
    if (!problems.empty()) {
        std::string what = std::to_string(plan.units) + " unit(s) at " + std::to_string(plan.speed) + ", " +
                           plan.signal->name + " on line " + std::to_string(plan.triggerLine) + ":";
        for (const FaultRow* fault : plan.faults) what += std::string(" [") + fault->name + "]";
        problems.insert(problems.begin(), what);
        problems.push_back("stderr tail: " + run.err.substr(run.err.size() > 600 ? run.err.size() - 600 : 0));
    }
    return problems;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 300, first = 0;
    uint64_t seed = 20261213;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const unsigned long long value = std::strtoull(argv[i + 1], nullptr, 10);
        if (arg == "--runs") runs = static_cast<int>(value);
        else if (arg == "--seed") seed = value;
        else if (arg == "--first") first = static_cast<int>(value);
        else {
            std::fprintf(stderr, "usage: soak_tool [--runs N] [--seed S] [--first I]\n");
            return 2;
        }
    }
    if (argc % 2 == 0) {
        std::fprintf(stderr, "usage: soak_tool [--runs N] [--seed S] [--first I]\n");
        return 2;
    }
    // A stopped child's parent gets SIGCHLD and a pipe's reader may go: neither must end the soak.
    signal(SIGPIPE, SIG_IGN);

    SimBench& bench = SimBench::Get();
    const std::string dir = std::filesystem::temp_directory_path() / ("soak_tool_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto started = std::chrono::steady_clock::now();
    Counts counts;
    for (int index = first; index < first + runs; ++index) {
        const Plan plan = DrawPlan(seed, index);
        const std::vector<uint8_t> image = Image(plan.imageBytes, seed + static_cast<uint64_t>(index));
        const std::string imagePath = dir + "/fw.enc";
        std::ofstream(imagePath, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                          static_cast<std::streamsize>(image.size()));
        ++counts.runs;
        const std::vector<std::string> problems = RunOne(bench, plan, imagePath, image, &counts);
        if (!problems.empty()) {
            std::printf("run %d (replay: --seed %llu --first %d --runs 1):\n", index,
                        static_cast<unsigned long long>(seed), index);
            for (const std::string& problem : problems) std::printf("  %s\n", problem.c_str());
            std::fflush(stdout);
        }
    }
    for (int u = 1; u <= bench.PortCount(); ++u) bench.Configure(u, UnitConfig::Absent());
    std::filesystem::remove_all(dir);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("whole-tool soak: %d runs (%d with a signal sent) in %.0f s: %d stranded, %d false successes, "
                "%d hangs, %d wrong exit codes\n",
                counts.runs, counts.signalled, seconds, counts.stranded, counts.falseSuccesses, counts.hangs,
                counts.wrongExits);
    std::printf("exit codes:");
    for (int code = 0; code < 10; ++code)
        if (counts.byExit[code] != 0) std::printf(" %d x%d", code, counts.byExit[code]);
    std::printf("\n");
    return counts.stranded + counts.falseSuccesses + counts.hangs + counts.wrongExits == 0 ? 0 : 1;
}
