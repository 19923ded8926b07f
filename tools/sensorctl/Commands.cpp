// The one table of sensorctl's commands, and running them.
#include "Commands.h"

#include "CommandHandlers.h"
#include "Parse.h"
#include "Suggest.h"
#include "Trace.h"
#ifdef SENSORCTL_SERVE
#include "serve/Serve.h"
#endif
#ifdef SENSORCTL_ONVIF
#include "onvif/Onvif.h"
#endif

namespace ctl
{

namespace
{

// Every command, in the order help lists them: name, arguments, what it does, an example,
// argument counts, whether the controllers must run first, whether --trace shows its traffic.
// clang-format off
const std::vector<CommandEntry> kCommands = {
    {"demo", "", "a short guided session: start, set, read back, switch schemes, flush, show the files",
     "sensorctl --time 12:00 demo", 0, 0, false, false, cmdDemo, nullptr},
    {"info", "", "device type and family, style files, module, schemes, modes, flags, number of keys",
     "sensorctl info", 0, 0, true, false, cmdInfo, nullptr},
    {"keys", "", "the key-command map: key, name, ISP command, handler", "sensorctl keys", 0, 0, false, false,
     cmdKeys, nullptr},
    {"controls", "", "every key: the ISP's value, the active record, the saved file, the factory value, "
     "the allowed values", "sensorctl controls", 0, 0, true, false, cmdControls, nullptr},
    {"get", "[--live] (k,...) | k ...", "values of keys in the active record, or with --live what the ISP holds",
     "sensorctl get brightness 2337", 1, kAnyArgs, true, true, cmdGet, checkGet},
    {"set", "[--save|--no-record] [--force] (k,v)...|k=v...",
     "apply pairs; recorded in the active scheme (--save also writes its file, --no-record keeps the "
     "record); values outside the allowed range are refused unless --force",
     "sensorctl set --save brightness=60,contrast=40", 1, kAnyArgs, true, true, cmdSet, checkSet},
    {"unsaved", "", "the keys whose active record differs from the scheme file", "sensorctl set brightness=60 \\; unsaved",
     0, 0, true, false, cmdUnsaved, nullptr},
    {"all", "", "the active scheme's whole record, as the library reports it", "sensorctl all", 0, 0, true,
     true, cmdAll, nullptr},
    {"scheme", "[N]", "show the active scheme, or switch to scheme N (the last is the factory set)",
     "sensorctl scheme 1", 0, 1, true, true, cmdScheme, checkScheme},
    {"mode", "[0|1]", "show or set the parameter mode: 1 automatic (the scheduler switches), 0 manual",
     "sensorctl mode 0", 0, 1, true, true, cmdMode, checkMode},
    {"flush", "", "save the active scheme to its file", "sensorctl set brightness=60 \\; flush", 0, 0, true,
     true, cmdFlush, nullptr},
    {"reload", "", "discard unsaved changes: reapply the active scheme's file", "sensorctl reload", 0, 0,
     true, true, cmdReload, nullptr},
    {"reset", "", "factory reset: factory values, scheme files removed and made again", "sensorctl reset", 0,
     0, true, true, cmdReset, nullptr},
    {"style", "[--out FILE] [--head N]", "the dynamic style document the UI gets",
     "sensorctl style --head 20", 0, 4, true, true, cmdStyle, checkStyle},
    {"range", "KEY", "the ISP's default and allowed values of a dynamic command", "sensorctl range 49", 1, 1,
     true, true, cmdRange, checkRange},
    {"sensor-check", "(a,b,c)|a b c", "sensor check: three numbers to the ISP; a second item of 2 reads the reply",
     "sensorctl sensor-check 5 2 0", 1, kAnyArgs, true, true, cmdSensorCheck, checkSensorCheck},
    {"check", "", "every stored file against the layout and the ranges, with what the library does with it",
     "sensorctl check", 0, 0, true, false, cmdCheckFiles, nullptr},
    {"windows", "[--save] [SCHEME HH:MM-HH:MM]", "each scheme's time window, the rules that refuse one, or a new window "
     "for a scheme", "sensorctl windows 1 18:00-24:00", 0, 3, true, false, cmdWindows, checkWindows},
    {"zoom", "[in|out|N]", "step or position the zoom, then show position and ratio", "sensorctl zoom 24576",
     0, 1, true, true, cmdZoom, checkZoom},
    {"focus", "[near|far|N]", "step or position the focus, then show the position", "sensorctl focus far", 0,
     1, true, true, cmdFocus, checkFocus},
    {"iris", "[up|down|N]", "step or set the iris, then show its value", "sensorctl iris up", 0, 1, true,
     true, cmdIris, checkIris},
    {"shutter", "[up|down|N]", "step the maximum shutter along the ISP's ladder, or go to ladder index N",
     "sensorctl shutter up", 0, 1, true, true, cmdShutter, checkShutter},
    {"day", "", "the simulated ISP reports day on this channel", "sensorctl day", 0, 0, true, true, cmdDay,
     nullptr},
    {"night", "", "the simulated ISP reports night on this channel",
     "sensorctl set 8000=2 \\; night \\; wait 2", 0, 0, true, true, cmdNight, nullptr},
    {"wait", "N", "let the scheduler run N cycles (one a second, times --speed)", "sensorctl wait 2", 1, 1,
     true, true, cmdWait, checkWait},
    {"clock", "HH:MM|off", "fix the device clock, or let it run", "sensorctl clock 18:30 \\; wait 1", 1, 1,
     false, false, cmdClock, checkClock},
    {"files", "", "the device files: scheme files with their verdicts, version, merged styles, error log, "
     "debug flags", "sensorctl files", 0, 0, true, false, cmdFiles, nullptr},
    {"isp-log", "[N]", "every ISP call since start (the last N), with names and decoded records",
     "sensorctl isp-log 20", 0, 1, true, false, cmdIspLog, checkIspLog},
    {"video-log", "", "every notification the video side received since start", "sensorctl video-log", 0, 0,
     true, false, cmdVideoLog, nullptr},
    {"dump", "FILE|SCHEME [KEY...]",
     "a scheme file as key names and values (SCHEME: this channel's file of it)",
     "sensorctl dump /mnt/mtd/code/config_file/sensor1_0.cfg", 1, kAnyArgs, true, false, cmdDump, checkDump},
    {"diff", "FILE|SCHEME FILE|SCHEME", "the keys whose values differ between two scheme files (status 1 "
     "when some do)", "sensorctl diff 0 1", 2, 2, true, false, cmdDiff, checkDiff},
    {"channel", "[N]", "show or select the channel later commands address",
     "sensorctl shell  (then: channel 2)", 0, 1, true, false, cmdChannel, checkChannel},
    {"trace", "[on|off]", "show each command's ISP and video traffic from now on", "trace on", 0, 1, false,
     false, cmdTrace, checkTrace},
#ifdef SENSORCTL_SERVE
    {"serve", "[--port N] [--bind ADDR] [--host NAME]...", "the settings page and its JSON API on http://127.0.0.1:8080/",
     "sensorctl --speed 0.01 serve --port 8081", 0, kAnyArgs, true, false, cmdServe, checkServe},
#endif
#ifdef SENSORCTL_ONVIF
    {"onvif", "[--port N] [--bind ADDR] [--host NAME]... [--users FILE] [--discovery] [--allow-token-reuse]",
     "the ONVIF Device, Media and Imaging services on http://127.0.0.1:8081/onvif/ (a password is made when "
     "no users file is given)", "sensorctl onvif --users users.txt", 0, kAnyArgs, true, false, cmdOnvif,
     checkOnvif},
#endif
    {"shell", "", "read commands line by line (line editing and history on a terminal)",
     "sensorctl shell < session.txt", 0, 0, false, false, cmdShell, checkShell},
    {"help", "[COMMAND]", "this list, or one command's usage", "sensorctl help set", 0, 1, false, false,
     cmdHelp, checkHelp},
    {"quit", "", "leave the shell (also: exit)", "quit", 0, 0, false, false, cmdQuit, nullptr},
};
// clang-format on

// The commands that only look at the device, whatever their arguments; scheme, mode and windows
// only look without arguments.
const char* const kLookingCommands[] = {"info",  "keys",  "controls", "get",   "unsaved", "all",
                                        "style", "range", "check",    "files", "isp-log", "video-log",
                                        "dump",  "diff",  "channel",  "trace", "help"};
const char* const kShowingWithoutArgs[] = {"scheme", "mode", "windows"};

// Offers only names from the table, so the alias exit, which findCommand alone knows, is not a
// candidate. checkCommand pastes the result straight after "unknown command", so any space or
// punctuation between the two has to come from this text.
std::string suggestCommand(const std::string& word)
{
    return didYouMean(closestWord(word, namesOf(kCommands), false));
}

} // namespace

// Hands out the table itself, not a copy. It is filled during static initialisation, so no
// initialiser of a global in another source file may call this.
const std::vector<CommandEntry>& commandTable()
{
    return kCommands;
}

// An exact, case-sensitive search from the top of the table; null when no name matches. The
// pointer leads into kCommands, which is const and never grows, so callers may keep it and must
// not free it.
const CommandEntry* findCommand(const std::string& name)
{
    // The alias is resolved before the search, so exit runs the quit entry and its record opens
    // under the name quit, since callers take the name from the entry and not from the typed word.
    const std::string wanted = name == "exit" ? "quit" : name;
    for (const CommandEntry& entry : kCommands) {
        if (wanted == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

// Ranks by meaning and not by picking the first error: a failure followed by bad input gives
// kStatusBadInput, and so does the reverse order.
int worseStatus(int a, int b)
{
    if (a == kStatusBadInput || b == kStatusBadInput) {
        return kStatusBadInput;
    }
    // Bad input is ruled out here, so the first status that is not kStatusOk wins, and two good
    // ones give kStatusOk.
    return a != kStatusOk ? a : b;
}

// Goes from loading through the channel check to starting. On false the reason is already reported
// and status is set: kStatusBadInput for a channel the device lacks, kStatusFailed otherwise. On
// true status is left as it was. runCommand calls this for each command that uses a controller, so
// load and start are also reached on a host that already runs.
bool Context::ensureStarted(int& status)
{
    std::string why;
    if (!host.load(why)) {
        status = out.fail(kStatusFailed, "%s", why.c_str());
        return false;
    }
    // Checked before anything starts, so a wrong channel changes nothing.
    if (channel > host.channelSum()) {
        // With four channels this reads "channel 5: this device has channels 1 to 4", with one
        // "channel 3: this device has channel 1". The temporary string behind c_str() lives until
        // the whole statement ends, so it is still valid while fail formats it.
        status = out.fail(kStatusBadInput, "channel %d: this device has channel%s 1%s", channel,
                          host.channelSum() > 1 ? "s" : "",
                          host.channelSum() > 1 ? (" to " + std::to_string(host.channelSum())).c_str() : "");
        return false;
    }
    if (!host.start(why)) {
        status = out.fail(kStatusFailed, "%s", why.c_str());
        return false;
    }
    return true;
}

// Tests go from cheap to specific: the name, misplaced options, the argument count, then the
// command's own check; the first failure is the only one reported. words must hold at least the
// command name, because front() of an empty list is undefined. Only a failing check calls end on
// its record; after a pass the next begin follows directly.
int checkCommand(Context& ctx, const std::vector<std::string>& words)
{
    const CommandEntry* entry = findCommand(words.front());
    if (entry == nullptr) {
        ctx.out.begin(words.front());
        // A global option in the place of a command gets its own message, so that it is not
        // answered with a guess at a similar command name.
        const int status = isGlobalOption(words.front())
                               ? ctx.out.fail(kStatusBadInput, "options go before the first command")
                               : ctx.out.fail(kStatusBadInput, "unknown command%s (see sensorctl help)",
                                              suggestCommand(words.front()).c_str());
        ctx.out.end(status);
        return status;
    }
    ctx.out.begin(entry->name);
    int status = kStatusOk;
    const int argSum = static_cast<int>(words.size()) - 1;
    // Starts at 1 to skip the command name and ends at the first option found. It comes before the
    // count check, so a misplaced option is named instead of being answered with the usage line.
    for (std::size_t i = 1; i < words.size() && status == kStatusOk; ++i) {
        if (isGlobalOption(words[i])) {
            status = ctx.out.fail(kStatusBadInput, "the option %s goes before the first command",
                                  words[i].c_str());
        }
    }
    // kAnyArgs is -1, so it must be excluded before the comparison, or every count would exceed
    // it. Example: "diff 0" has an argSum of 1, below its minimum of 2, and gets the usage line.
    if (status == kStatusOk &&
        (argSum < entry->minArgs || (entry->maxArgs != kAnyArgs && argSum > entry->maxArgs))) {
        status = ctx.out.fail(kStatusBadInput, "usage: %s %s", entry->name, entry->usage);
    }
    // The command's check runs only once the count is right. Checks such as those of wait and
    // clock read args[0] without testing for it and rely on this order and on their minimum of 1.
    if (status == kStatusOk && entry->check != nullptr) {
        status = entry->check(ctx, Args(words.begin() + 1, words.end()));
    }
    if (status != kStatusOk) {
        ctx.out.end(status);
    }
    return status;
}

int checkCommands(Context& ctx, const CommandList& commands)
{
    // The channel command moves the later checks to its channel; the run starts from the same one.
    const int channel = ctx.channel;
    int status = kStatusOk;
    for (const auto& words : commands) {
        status = checkCommand(ctx, words);
        if (status != kStatusOk) {
            break;
        }
    }
    // The loop leaves by break and not by return, so this line is reached after a failure too.
    // Without it a list that starts with "channel 2" would leave the caller on channel 2 after a
    // mere check.
    ctx.channel = channel;
    return status;
}

// Compares the word as typed and answers false for whatever neither list names, so a command added
// to the table counts as a changing one until it is listed here. An empty list gives true.
bool onlyInspects(const CommandList& commands)
{
    for (const auto& words : commands) {
        bool looks = false;
        for (const char* name : kLookingCommands) {
            looks = looks || words.front() == name;
        }
        for (const char* name : kShowingWithoutArgs) {
            // The size includes the command word itself: "mode" has size 1 and only looks, "mode
            // 0" has size 2 and does not.
            looks = looks || (words.front() == name && words.size() == 1);
        }
        if (!looks) {
            return false;
        }
    }
    return true;
}

// Unknown names are passed over, not reported; runCommands has already refused them through
// checkCommands before it asks. Example: "trace on" and "clock 18:30" need no controller, but
// adding "wait 1" makes the answer true.
bool needsController(const CommandList& commands)
{
    for (const auto& words : commands) {
        const CommandEntry* entry = findCommand(words.front());
        if (entry != nullptr && entry->usesController) {
            return true;
        }
    }
    return false;
}

int runCommand(Context& ctx, const std::vector<std::string>& words)
{
    const CommandEntry* entry = findCommand(words.front());
    if (entry == nullptr) {
        // checkCommand opens, reports and closes a record of its own for an unknown name, so this
        // returns before begin is called here.
        return checkCommand(ctx, words);
    }
    ctx.out.begin(entry->name);
    int status = kStatusOk;
    // The start is attempted only for entries that use a controller, so keys or help work without
    // one. A failed start has already set status and reported the reason; the record only needs
    // closing.
    if (entry->usesController && !ctx.ensureStarted(status)) {
        ctx.out.end(status);
        return status;
    }
    // Library lines printed so far belong before this command's own lines.
    ctx.out.flush();
    // Taken after the start and right before the command runs, so that the traffic of starting the
    // controllers is not shown as the command's own.
    const TrafficMark mark = markTraffic(ctx.host);
    status = entry->run(ctx, Args(words.begin() + 1, words.end()));
    // A command that failed on the device still shows its traffic, which helps to explain the
    // failure; one refused for bad input does not.
    if (ctx.trace && entry->traced && status != kStatusBadInput) {
        reportTraffic(ctx.host, ctx.out, mark);
    }
    ctx.out.end(status);
    return status;
}

// Checks the list twice when it needs controllers: first for what can be judged without them, so a
// typing error starts nothing, then against the running device. Only then does the first command
// run.
int runCommands(Context& ctx, const CommandList& commands)
{
    int status = checkCommands(ctx, commands);
    if (status != kStatusOk) {
        return status;
    }
    if (needsController(commands)) {
        if (!ctx.host.started()) {
            // The start belongs to no single command, so a failure is reported under the name of
            // the list's first one, even if that one needs no controller. front() is sound here
            // because needsController is false for an empty list.
            ctx.out.begin(commands.front().front());
            if (!ctx.ensureStarted(status)) {
                ctx.out.end(status);
                return status;
            }
        }
        // Now the keys, values and schemes can be checked against the running device.
        status = checkCommands(ctx, commands);
        if (status != kStatusOk) {
            return status;
        }
    }
    std::string ran;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        status = runCommand(ctx, commands[i]);
        if (status != kStatusOk) {
            // Nothing ran before the first command, so its own report and status say it all.
            if (i == 0) {
                return status;
            }
            // runCommand has already closed the failing command's record, so the summary opens
            // another under the same name. If the second of three fails, it says "stopped at
            // command 2 of 3" and lists the first. The status becomes kStatusFailed even when the
            // command returned kStatusBadInput, because bad input promises that nothing ran.
            ctx.out.begin(commands[i].front());
            ctx.out.fail(kStatusFailed, "stopped at command %zu of %zu; already ran: %s", i + 1,
                         commands.size(), ran.c_str());
            return kStatusFailed;
        }
        // Extended only after success, so the failing command is never listed among those that
        // ran.
        ran += (ran.empty() ? "" : "; ") + joinWords(commands[i]);
    }
    return kStatusOk;
}

} // namespace ctl
