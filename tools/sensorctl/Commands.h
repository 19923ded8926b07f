// The one table of sensorctl's commands, and running them.
#pragma once

#include "Host.h"
#include "LibraryOutput.h"
#include "Options.h"
#include "Output.h"

#include <string>
#include <vector>

namespace ctl
{

using Args = std::vector<std::string>;

// What a command works with.
struct Context {
    Options& options;
    Host& host;
    Output& out;
    int channel; // the channel commands address (--channel, or the channel command)
    bool trace;  // show each command's ISP and video traffic
    bool inShell = false;
    bool quit = false; // set by quit inside the shell
    bool rootCreated = false;
    const LibraryOutput* library = nullptr; // the library's lines, for the page's panel

    // Starts the controllers when they are not running; false after reporting why (status 1).
    bool ensureStarted(int& status);
    // The selected channel's controller; call after ensureStarted.
    ISensorController& controller() { return host.controller(channel); }
};

struct CommandEntry {
    const char* name;
    const char* usage;   // arguments, as help shows them
    const char* summary; // one line
    const char* example; // one command line
    int minArgs;
    int maxArgs;         // kAnyArgs: no limit
    bool usesController; // the controllers are started before it runs
    bool traced;         // --trace shows its traffic
    int (*run)(Context& ctx, const Args& args);
    // Checks the arguments without changing anything; null when the counts are all there is to
    // check. Before the controllers run it checks what it can (syntax, key names); once they run,
    // also keys, values against the live ranges, scheme numbers and files.
    int (*check)(Context& ctx, const Args& args);
};

constexpr int kAnyArgs = -1;

const CommandEntry* findCommand(const std::string& name);
const std::vector<CommandEntry>& commandTable();

using CommandList = std::vector<std::vector<std::string>>;

// Checks one command without running anything: name, option placement, argument count and its
// own check of the arguments. Reports and returns kStatusBadInput when something is wrong.
int checkCommand(Context& ctx, const std::vector<std::string>& words);
// Checks a whole list as it would run: a channel command changes the channel the later commands
// are checked against.
int checkCommands(Context& ctx, const CommandList& commands);
// Runs one command with its JSON record and, when tracing, its traffic; returns its status.
int runCommand(Context& ctx, const std::vector<std::string>& words);
// Checks the whole list (again against the live ranges once the controllers run), then runs it
// in order. Bad input anywhere stops it before anything ran (status 2); a command that fails after
// others ran ends the list with status 1 and a line that says what already ran.
int runCommands(Context& ctx, const CommandList& commands);
// Whether every command of the list only looks: it changes no state that a file keeps (the
// scheme, mode and windows commands without arguments show, with arguments they change).
bool onlyInspects(const CommandList& commands);
// Whether a command of the list needs the controllers.
bool needsController(const CommandList& commands);

// The exit status of a session: the worst of its commands (bad input above failure).
int worseStatus(int a, int b);

} // namespace ctl
