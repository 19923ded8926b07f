// The one table of sensorctl's commands, and running them.
#pragma once

#include "Host.h"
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
};

constexpr int kAnyArgs = -1;

const CommandEntry* findCommand(const std::string& name);
const std::vector<CommandEntry>& commandTable();

// Checks the command's name and number of arguments without running anything; reports and
// returns kStatusBadInput when they are wrong.
int checkCommand(Context& ctx, const std::vector<std::string>& words);
// Runs one command with its JSON record and, when tracing, its traffic; returns its status.
int runCommand(Context& ctx, const std::vector<std::string>& words);
// Checks every command first, then runs them in order and stops at the first that fails.
int runCommands(Context& ctx, const std::vector<std::vector<std::string>>& commands);

// The exit status of a session: the worst of its commands (bad input above failure).
int worseStatus(int a, int b);

} // namespace ctl
