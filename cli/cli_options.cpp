#include "cli_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "exit_codes.h"
#include "help_word.h"
#include "screen_text.h"

#ifndef DRUSEL_VERSION_TEXT
#define DRUSEL_VERSION_TEXT "0"
#endif

const char* CommandName(CliCommand command) {
    switch (command) {
    case CliCommand::List: return "list";
    case CliCommand::Info: return "info";
    case CliCommand::Check: return "check";
    case CliCommand::Flash: return "flash";
    case CliCommand::None: break;
    }
    return "";
}

namespace {

constexpr const char* COMMAND_LIST = "list, info, check, flash";
constexpr const char* SPEED_LIST = "115200, 230400, 460800 and 921600";
constexpr const char* JSON_LINES =
    "One JSON object per line for progress events and the result (with --quiet, JSON wins)";
constexpr const char* JSON_RESULT = "One JSON object with the result (with --quiet, JSON wins)";

// Every option as written in one place: before the command's name or after it. Each place
// gets its own copy (one option per App in CLI11), merged after; every place takes every
// option, so the words are the same wherever an option stands, and what a command does not
// take is said after the parse. Values are kept as written and checked here, in our words.
struct WrittenOptions {
    std::vector<std::string> ports;
    std::vector<std::string> speeds;
    bool log = false;
    bool json = false;
    bool quiet = false;
    bool dryRun = false;
    bool all = false;
    bool yes = false;
};

// Which options a place shows in its --help; hidden ones are still taken.
struct Shown {
    bool port;
    bool speed;
    bool log;
    bool flashOnly;
    const char* json;  // what --json gives
};

void AddOptions(CLI::App* app, WrittenOptions* written, Shown shown) {
    const auto show = [](CLI::Option* option, bool visible) {
        if (!visible) option->group("");
    };
    show(app->add_option("-p,--port", written->ports,
                         "A port to try; repeat for several, in scan order (default: $DRUSEL_PORT, else the system's "
                         "serial devices, USB adapters first; on Windows COM1 to COM5, then the further COM ports the "
                         "system lists)")
             ->type_name("PORT")
             ->allow_extra_args(false),
         shown.port);
    show(app->add_option("-s,--speed", written->speeds,
                         "Upload speed in bit/s, switched to after identification at 115200: 115200 (the default), "
                         "230400, 460800 or 921600")
             ->type_name("BPS")
             ->allow_extra_args(false),
         shown.speed);
    show(app->add_flag("--log", written->log, "Write the device link's diagnostic lines to stderr"), shown.log);
    app->add_flag("--json", written->json, shown.json);
    app->add_flag("-q,--quiet", written->quiet, "Print nothing but failures");
    show(app->add_flag("--dry-run", written->dryRun, "Identify the unit and check the image; send nothing"),
         shown.flashOnly);
    show(app->add_flag("--all", written->all,
                       "Flash every unit found that can take firmware, all at once (with --port: every unit among "
                       "those ports)"),
         shown.flashOnly);
    show(app->add_flag("-y,--yes", written->yes, "Do not ask before flashing several units"), shown.flashOnly);
}

int UsageError(const std::string& text) {
    // The words quote what was typed: its control characters are spelled out.
    std::fprintf(stderr, "%s\nRun with --help for more information.\n", VisibleText(text, LineBreaks::Keep).c_str());
    return ToInt(ExitCode::Usage);
}

// --speed in words: given once, one of the speeds, and only to flash.
int CheckSpeed(const std::vector<std::string>& speeds, CliCommand command, CliOptions* options) {
    if (speeds.empty()) return -1;
    if (speeds.size() > 1) {
        std::string given;
        for (size_t i = 0; i < speeds.size(); ++i)
            given += (i == 0 ? "" : i + 1 == speeds.size() ? " and " : ", ") + speeds[i];
        const std::string times = speeds.size() == 2 ? "twice" : std::to_string(speeds.size()) + " times";
        return UsageError("--speed was given " + times + " (" + given +
                          "); give --speed once.");
    }
    const std::string& speed = speeds.front();
    if (speed.empty()) return UsageError("--speed: an empty value is not allowed");
    if (command != CliCommand::Flash)
        return UsageError("--speed " + speed + " sets the upload speed of flash; " + CommandName(command) +
                          " takes no speed.");
    for (int32_t known : {115200, 230400, 460800, 921600})
        if (speed == std::to_string(known)) {
            options->speed = known;
            return -1;
        }
    return UsageError("--speed " + speed + " is not a speed the tool uploads at; the speeds are " + SPEED_LIST +
                      " bit/s.");
}

// The options only flash takes, named when another command is given one.
int CheckFlashOnly(const WrittenOptions& written, CliCommand command) {
    if (command == CliCommand::Flash) return -1;
    for (const auto& [given, name] : {std::pair{written.dryRun, "--dry-run"}, std::pair{written.all, "--all"},
                                      std::pair{written.yes, "--yes"}})
        if (given)
            return UsageError(std::string(name) + " is an option of flash; " + CommandName(command) +
                              " does not take it.");
    return -1;
}

constexpr const char* USAGE = "drusel-update [OPTIONS] COMMAND [OPTIONS] [--] [IMAGE]";

// The root's usage line names the commands' place; the commands keep CLI11's own.
class UsageFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string name) const override {
        if (app->get_parent() == nullptr) return std::string("\nUsage: ") + USAGE + "\n";
        return CLI::Formatter::make_usage(app, name);
    }
};

bool TakesImage(CliCommand command) { return command == CliCommand::Check || command == CliCommand::Flash; }

// What was left over after a command's words: a word that looks like an option is named,
// with the way to write a file name that begins with '-' where the command takes one.
int LeftOver(CliCommand command, const std::vector<std::string>& remaining, bool imageGiven) {
    const std::string name = CommandName(command);
    for (const std::string& word : remaining) {
        if (word.size() < 2 || word[0] != '-') continue;
        if (TakesImage(command) && !imageGiven)
            return UsageError("\"" + word + "\" is not an option of " + name +
                              ". A file name that begins with '-' goes after --: drusel-update " + name + " -- " +
                              word);
        return UsageError("\"" + word + "\" is not an option of " + name + ". Its options: drusel-update " + name +
                          " --help");
    }
    std::string words;
    for (const std::string& word : remaining) words += (words.empty() ? "" : " ") + word;
    if (!TakesImage(command)) return UsageError(name + " takes no file or other word: " + words);
    return UsageError("Not understood after " + name + ": " + words);
}

// A word given where no command was: after --, a command's name is only a word.
int NotACommand(const std::string& word) {
    for (const char* command : {"list", "info", "check", "flash"})
        if (word == command)
            return UsageError("\"" + word + "\" comes after --, where only a file name goes. Put the command before "
                              "--: drusel-update " + word);
    if (word.size() > 1 && word[0] == '-')
        return UsageError("\"" + word + "\" is not an option of drusel-update. Its options: drusel-update --help");
    return UsageError("\"" + word + "\" is not a command. The commands are: " + COMMAND_LIST + ".");
}

}  // namespace

int ParseCommandLine(int argc, char** argv, CliOptions* options) {
    CLI::App app{"drusel-update: finds a Drusel unit on a serial port, says what it is, checks firmware\n"
                 "images and flashes them. Options go before or after the command; a file name that\n"
                 "begins with '-' goes after --.",
                 "drusel-update"};
    // A path is a path: "/x" on Windows is not an option (commands inherit this).
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("drusel-update ") + DRUSEL_VERSION_TEXT);
    app.footer(std::string("Examples:\n"
                           "  drusel-update list\n"
                           "  drusel-update -p /dev/ttyUSB0 info\n"
                           "  drusel-update check firmware.enc\n"
                           "  drusel-update check -- -firmware.enc\n"
                           "  drusel-update flash -s 921600 firmware.enc\n"
                           "  drusel-update --json --port COM3 flash --dry-run firmware.enc\n\n"
                           "The port can also be given as DRUSEL_PORT in the environment; --port wins.\n\n") +
               ExitCodeHelpText());
    app.formatter(std::make_shared<UsageFormatter>());
    app.require_subcommand(0, 1);
    app.allow_extras();

    WrittenOptions before;
    AddOptions(&app, &before, Shown{true, true, true, false, JSON_LINES});
    // A word that is no command lands here, so it can be named.
    std::string unknownCommand;
    app.add_option("COMMAND", unknownCommand)->group("");
    // For the shell's completion, so that Tab offers ports without opening any; kept out
    // of --help.
    app.add_flag("--port-names", options->portNames, "Print the names of the ports a scan would try")->group("");

    struct Command {
        CliCommand command;
        const char* description;
        Shown shown;
        CLI::App* app = nullptr;
        WrittenOptions written;
    };
    // check opens no port: it takes --port and --log, as every command does, without showing them.
    Command commands[] = {
        {CliCommand::List, "Scan the ports and say what is on each", {true, false, true, false, JSON_LINES},
         nullptr, {}},
        {CliCommand::Info, "Identify the unit and show all the link knows about it",
         {true, false, true, false, JSON_LINES}, nullptr, {}},
        {CliCommand::Check, "Check an image file without touching a unit", {false, false, false, false, JSON_RESULT},
         nullptr, {}},
        {CliCommand::Flash, "Identify the unit, upload the image and show the new version",
         {true, true, true, true, JSON_LINES}, nullptr, {}},
    };
    for (Command& command : commands) {
        command.app = app.add_subcommand(CommandName(command.command), command.description);
        if (TakesImage(command.command))
            command.app->add_option("IMAGE", options->imagePath,
                                    "The firmware image file (after -- if it begins with '-')")
                ->type_name("FILE");
        command.app->allow_extras();
        AddOptions(command.app, &command.written, command.shown);
    }

    // CLI11 would take the next word as the value of "--port="; an empty value is refused
    // here as it is for --port "". The system's help word asks for the help of the command
    // it follows.
    std::vector<std::string> words(argv + 1, argv + argc);
    for (std::string& word : words) {
        if (word == "--") break;
        if (word == "--port=" || word == "--speed=")
            return UsageError(word.substr(0, word.size() - 1) + ": an empty value is not allowed");
        if (IsSystemHelpWord(word)) word = "--help";
    }
    try {
        std::reverse(words.begin(), words.end());  // CLI11 takes them last first
        app.parse(words);
    } catch (const CLI::ArgumentMismatch& error) {
        // An option at the end with its value missing.
        const std::string what = error.what();
        if (what.rfind("--speed", 0) == 0)
            return UsageError(std::string("--speed needs a value; the speeds are ") + SPEED_LIST + " bit/s.");
        if (what.rfind("--port", 0) == 0) return UsageError("--port needs a port name: --port PORT");
        return UsageError(what);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? ToInt(ExitCode::Success) : ToInt(ExitCode::Usage);
    }
    if (options->portNames) return -1;
    if (!unknownCommand.empty()) return NotACommand(unknownCommand);
    for (const std::string& word : app.remaining(false))
        if (word != "--") return NotACommand(word);

    const Command* given = nullptr;
    for (const Command& command : commands)
        if (command.app->parsed()) given = &command;
    if (given == nullptr) return UsageError(std::string("A command is required: ") + COMMAND_LIST + ".");
    options->command = given->command;
    const WrittenOptions& after = given->written;

    // CLI11 keeps the "--" it honoured among the extras.
    std::vector<std::string> remaining = given->app->remaining();
    remaining.erase(std::remove(remaining.begin(), remaining.end(), std::string("--")), remaining.end());
    if (!remaining.empty()) return LeftOver(given->command, remaining, !options->imagePath.empty());

    // Ports in the order they were written.
    options->ports = before.ports;
    options->ports.insert(options->ports.end(), after.ports.begin(), after.ports.end());
    for (const std::string& port : options->ports)
        if (port.empty()) return UsageError("--port: an empty value is not allowed");
    std::vector<std::string> speeds = before.speeds;
    speeds.insert(speeds.end(), after.speeds.begin(), after.speeds.end());
    WrittenOptions both;
    both.dryRun = before.dryRun || after.dryRun;
    both.all = before.all || after.all;
    both.yes = before.yes || after.yes;
    if (const int verdict = CheckSpeed(speeds, given->command, options); verdict >= 0) return verdict;
    if (const int verdict = CheckFlashOnly(both, given->command); verdict >= 0) return verdict;

    if (TakesImage(given->command) && options->imagePath.empty())
        return UsageError(std::string(CommandName(given->command)) + " needs the IMAGE file: drusel-update " +
                          CommandName(given->command) + " IMAGE");
    options->log = before.log || after.log;
    options->json = before.json || after.json;
    options->quiet = before.quiet || after.quiet;
    options->dryRun = both.dryRun;
    options->all = both.all;
    options->yes = both.yes;
    if (options->ports.empty()) {
        const char* fromEnvironment = std::getenv("DRUSEL_PORT");
        if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') options->ports.push_back(fromEnvironment);
    }
    return -1;
}
