// Commands of the session itself: help, channel, trace, shell and quit.
#include "CommandHandlers.h"

#include "LineReader.h"
#include "Parse.h"
#include "Signals.h"

#include "DeviceRoot.h"

#include <iostream>
#include <string>
#include <unistd.h>

namespace ctl
{

namespace
{

// The options, as help and the manual page show them; "{root}" stands for the default root.
const char* const kOptionHelp[] = {
    "  --root DIR      device root (default {root}); an empty folder becomes a copy of",
    "                  the sample device; a folder that does not exist needs --create",
    "  --create        make the --root folder when it does not exist",
    "  --device KIND   sample machine of a new root: ipc, dome, lpr or thermal (channels 1 and 2)",
    "  --fresh         rebuild the root from the sample device first",
    "  --channel N     the channel commands address (default 1)",
    "  --time HH:MM    fix the device clock",
    "  --debug N       write the debug flag file with level N for this run (7: every report)",
    "  --speed F       multiply every library wait by F (0.01: a 10 ms scheduler cycle); default",
    "                  0.01 for commands given on the command line, 1 (real time) for the shell",
    "  --trace         show the ISP calls and video notifications of each command",
    "  --json          one JSON object per command on standard output",
    "  --log FILE      keep the library's own lines in FILE (appended); without it they are dropped",
    "  --verbose       show the library's own lines on standard error (so does --debug)",
    "  --help, -h      this text;  --version: the version",
};

// What help says after the commands, and the manual page's notes.
const char* const kStartsLegend[] = {
    "* starts the controllers on the root (a start may repair or remake its files)",
    "+ starts them on a scratch copy of the root when every command of the list only looks:",
    "  nothing under the root changes, and check and files say what a start would do",
};
// Shared by cmdHelp, which prints the lines as they are, and printManual, which passes them
// through roff. Write them as plain text without markup.
const char* const kHelpNotes[] = {
    "Keys are numbers or names from the map (KEY_BRIGHTNESS, brightness); values are numbers or the",
    "style's item names (mirror=Horizontal). A login shell needs quotes around parentheses and ';':",
    "sensorctl set '(34,60)' ';' get 34, or sensorctl set brightness=60 \\; get brightness. Inside",
    "sensorctl shell no quotes are needed.",
    "Every command list is checked whole (names, keys, values against the live ranges, schemes,",
    "files) before anything runs. Exit status: 0 done, 1 refused by the library or the ISP (a",
    "later failure says what already ran), 2 bad input (nothing changed).",
};
// The default root as the manual page names it: it is written once, for every installation.
constexpr char kManualRoot[] = "~/.sensorctl/device; in a build tree <checkout>/var/device";

// Printed by cmdShell in front of each line of a script, so that the output looks like a typed
// session.
constexpr char kPrompt[] = "sensorctl> ";
// The bound checkChannel uses while the controllers are not started and the real number of
// channels is not known yet.
constexpr int kMostChannels = 8;

// Replaces the first "{root}" only; the 6 is the length of that marker. A line without it comes
// back unchanged.
std::string withRoot(const std::string& line, const std::string& root)
{
    std::string out = line;
    const std::size_t at = out.find("{root}");
    return at == std::string::npos ? out : out.replace(at, 6, root);
}

// Text as roff reads it: backslashes written out, a leading dot or quote kept from being a request.
std::string roff(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Hyphens are written as "\-" so that options keep a real minus sign in the page and can
        // be copied from it.
        out += c == '\\' ? std::string("\\e") : c == '-' ? std::string("\\-") : std::string(1, c);
    }
    // Only the first character is looked at, so the text must be a single line. ".SH" becomes
    // "\&.SH", where "\&" prints nothing but keeps the dot off the start of the line.
    return !out.empty() && (out[0] == '.' || out[0] == '\'') ? "\\&" + out : out;
}

// Cuts leading blanks only; a text of nothing but blanks becomes empty.
std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Where a command starts the controllers: "root", "scratch" (only when the whole list only
// looks) or "none".
const char* startsWhat(const CommandEntry& entry)
{
    // demo starts them itself, after its first lines.
    if (!entry.usesController) {
        // Made a std::string so that the characters are compared, not two pointers.
        return std::string(entry.name) == "demo" ? "root" : "none";
    }
    // Asks about a list holding just this command without arguments. In a longer list, one command
    // that does more than look sends them all to the root, as the help legend says.
    return onlyInspects({{entry.name}}) ? "scratch" : "root";
}

} // namespace

int checkHelp(Context& ctx, const Args& args)
{
    if (!args.empty() && findCommand(args[0]) == nullptr) {
        return ctx.out.fail(kStatusBadInput, "no command \"%s\" (see sensorctl help)", args[0].c_str());
    }
    return kStatusOk;
}

int checkChannel(Context& ctx, const Args& args)
{
    int channel = 0;
    // Before the start, a number up to 8 is let through and cmdChannel tests it against the real
    // count. On a device with two channels, "channel 5" passes here and is refused there.
    const int most = ctx.host.started() ? ctx.host.channelSum() : kMostChannels;
    if (!args.empty() && !parseInt(args[0], 1, most, channel)) {
        return ctx.out.fail(kStatusBadInput, "channel %s: this device has channels 1 to %d", args[0].c_str(),
                            most);
    }
    if (!args.empty()) {
        ctx.channel = channel; // the later commands of the list are checked against it
    }
    return kStatusOk;
}

// Only looks at the word. Unlike checkChannel it leaves the context alone, since the trace setting
// has no bearing on whether later commands are valid.
int checkTrace(Context& ctx, const Args& args)
{
    if (!args.empty() && args[0] != "on" && args[0] != "off") {
        return ctx.out.fail(kStatusBadInput, "trace %s: use on or off", args[0].c_str());
    }
    return kStatusOk;
}

int checkShell(Context& ctx, const Args&)
{
    // inShell is set for as long as cmdShell reads lines, so this refuses a shell started from a
    // line of the shell, which would nest a second reading loop.
    if (ctx.inShell) {
        return ctx.out.fail(kStatusBadInput, "already in the shell");
    }
    return kStatusOk;
}

// Builds the page from the same tables as cmdHelp, so a new command or option line shows up in
// both. Texts from the tables go through roff(), while the fixed parts carry their markup already.
void printManual(std::FILE* out)
{
    std::fprintf(out, ".TH SENSORCTL 1 \"\" \"sensorctl %s\" \"User Commands\"\n", SENSORCTL_VERSION);
    std::fprintf(out, ".SH NAME\nsensorctl \\- the command-line host of the sensor controller library, "
                      "against the simulated ISP\n");
    std::fprintf(out, ".SH SYNOPSIS\n.B sensorctl\n[options] command [args] [; command [args] ...]\n.br\n"
                      ".B sensorctl\n[options] shell\n.br\n.B sensorctl\n\\-\\-help | \\-\\-version\n");
    std::fprintf(out, ".SH OPTIONS\nOptions come before the first command.\n");
    for (const char* line : kOptionHelp) {
        const std::string text = withRoot(line, kManualRoot);
        // A line that starts with "  --" opens a new entry; any other is the continuation of the
        // entry before and is written as more of its text.
        if (text.compare(0, 4, "  --") == 0) {
            // "  --root DIR      what it does": the option, then its text after the gap.
            const std::size_t gap = text.find("  ", 2);
            // The search for the gap starts after the indent. For "  --root DIR      device root"
            // it finds 12, which gives "--root DIR" and then the trimmed rest. An option line
            // therefore needs at least two blanks before its text, or substr would throw.
            std::fprintf(out, ".TP\n.B %s\n%s\n", roff(text.substr(2, gap - 2)).c_str(),
                         roff(trimmed(text.substr(gap))).c_str());
        } else {
            std::fprintf(out, "%s\n", roff(trimmed(text)).c_str());
        }
    }
    std::fprintf(out, ".SH COMMANDS\n");
    for (const CommandEntry& entry : commandTable()) {
        // Kept as a string so that the comparisons below look at the text and not at the pointer.
        const std::string starts = startsWhat(entry);
        // A command without a usage text gets no usage line, which would otherwise leave an empty
        // line in the page. The temporary strings behind c_str() live until fprintf returns.
        std::fprintf(out, ".TP\n.B %s\n%s%s\n%s\n.br\nExample: %s\n", roff(entry.name).c_str(),
                     *entry.usage ? (roff(entry.usage) + "\n.br\n").c_str() : "", roff(entry.summary).c_str(),
                     starts == "root" ? "(starts the controllers on the root)"
                     : starts == "scratch"
                         ? "(starts the controllers; on a scratch copy when the list only looks)"
                         : "",
                     roff(entry.example).c_str());
    }
    std::fprintf(out, ".SH NOTES\n");
    for (const char* line : kHelpNotes) {
        std::fprintf(out, "%s\n", roff(line).c_str());
    }
    std::fprintf(out, ".SH FILES\n.TP\n.I %s\nthe default device root\n", roff(kManualRoot).c_str());
}

// With a name it describes that one command, otherwise it prints the whole list. Both forms fill
// the JSON data along with the text, and startsWhat supplies "starts" in each.
int cmdHelp(Context& ctx, const Args& args)
{
    if (!args.empty()) {
        const CommandEntry* entry = findCommand(args[0]);
        // checkHelp makes the same test; here it keeps entry from being used when it is null.
        if (entry == nullptr) {
            return ctx.out.fail(kStatusBadInput, "no command \"%s\" (see sensorctl help)", args[0].c_str());
        }
        ctx.out.data()["name"] = entry->name;
        ctx.out.data()["usage"] = std::string(entry->name) + (*entry->usage ? " " : "") + entry->usage;
        ctx.out.data()["summary"] = entry->summary;
        ctx.out.data()["example"] = entry->example;
        ctx.out.text("usage:   %s %s", entry->name, entry->usage);
        ctx.out.text("         %s", entry->summary);
        ctx.out.text("example: %s", entry->example);
        ctx.out.data()["starts"] = startsWhat(*entry);
        return kStatusOk;
    }
    ctx.out.text(
        "sensorctl: the command-line host of the sensor controller library, against the simulated ISP");
    ctx.out.blank();
    ctx.out.text("usage: sensorctl [options] command [args] [; command [args] ...]");
    ctx.out.text("       sensorctl [options] shell        (commands line by line from standard input)");
    ctx.out.blank();
    ctx.out.text("options (before the command):");
    for (const char* line : kOptionHelp) {
        // Passed through "%s" so that a percent sign in a help line or in the root's path is not
        // taken as a format. The root shown is this machine's, unlike in the manual page.
        ctx.out.text("%s", withRoot(line, defaultRoot()).c_str());
    }
    ctx.out.blank();
    ctx.out.text("commands:");
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const CommandEntry& entry : commandTable()) {
        const std::string usage = std::string(entry.name) + (*entry.usage ? " " : "") + entry.usage;
        const char* starts = startsWhat(entry);
        // The mark is chosen by the first letter of startsWhat's answer: "root" gives *, "scratch"
        // gives + and "none" a blank. A new answer needs its own first letter and a line in
        // kStartsLegend.
        ctx.out.text("%s %-34s %s",
                     *starts == 'r'   ? "*"
                     : *starts == 's' ? "+"
                                      : " ",
                     usage.c_str(), entry.summary);
        list.push_back(
            {{"name", entry.name}, {"usage", usage}, {"summary", entry.summary}, {"starts", starts}});
    }
    ctx.out.data()["commands"] = list;
    for (const char* line : kStartsLegend) {
        ctx.out.text("%s", line);
    }
    ctx.out.blank();
    for (const char* line : kHelpNotes) {
        ctx.out.text("%s", line);
    }
    return kStatusOk;
}

int cmdChannel(Context& ctx, const Args& args)
{
    if (!args.empty()) {
        int channel = 0;
        // Tested again against the device's real count, because checkChannel may have had only the
        // general bound to go by.
        if (!parseInt(args[0], 1, ctx.host.channelSum(), channel)) {
            return ctx.out.fail(kStatusBadInput, "channel %s: this device has channels 1 to %d",
                                args[0].c_str(), ctx.host.channelSum());
        }
        ctx.channel = channel;
    }
    // Reached with or without an argument, so a plain "channel" reports the current selection and
    // changes nothing.
    ISensorController& controller = ctx.controller();
    ctx.out.data()["channel"] = ctx.channel;
    ctx.out.data()["thermal"] = controller.isThermal();
    ctx.out.text("channel %d of %d selected%s", ctx.channel, ctx.host.channelSum(),
                 controller.isThermal() ? " (thermal)" : "");
    return kStatusOk;
}

int cmdTrace(Context& ctx, const Args& args)
{
    if (!args.empty()) {
        if (args[0] != "on" && args[0] != "off") {
            return ctx.out.fail(kStatusBadInput, "trace %s: use on or off", args[0].c_str());
        }
        // Other words were refused above, so anything that is not "on" is "off" here.
        ctx.trace = args[0] == "on";
    }
    ctx.out.data()["trace"] = ctx.trace;
    ctx.out.text("trace %s", ctx.trace ? "on: each command's ISP and video traffic follows it" : "off");
    return kStatusOk;
}

int cmdQuit(Context& ctx, const Args&)
{
    // Only sets the flag; cmdShell tests it before it reads the next line.
    ctx.quit = true;
    return kStatusOk;
}

// Reads lines until quit or the end of the input, splits each into commands and hands them to
// runCommands. A bad line does not end the session, but it counts in the status returned at the
// end.
int cmdShell(Context& ctx, const Args&)
{
    // Each line's commands write their own records; the shell's own one closes the session.
    ctx.inShell = true;
    // With JSON output the reader is given standard error, so that what it writes does not mix
    // with the objects on standard output.
    LineReader reader(ctx.host, ctx.out.json() ? stderr : ctx.out.stream());
    setShellMode(true);
    int worst = kStatusOk;
    std::string line;
    // quit is tested first, so no further line is taken from the input after a quit command.
    while (!ctx.quit && reader.next(line)) {
        // An interrupt during the previous line must not carry over to this one.
        clearInterrupt();
        std::vector<std::vector<std::string>> commands;
        std::string why;
        // A line that cannot be split is refused whole and none of its commands run. It never gets
        // to runCommands, so it opens and ends a record of its own here.
        if (!splitCommandLine(line, commands, why)) {
            ctx.out.begin("shell");
            worst = worseStatus(worst, ctx.out.fail(kStatusBadInput, "%s in: %s", why.c_str(), line.c_str()));
            ctx.out.end(kStatusBadInput);
            continue;
        }
        // Empty lines and lines with only a comment hold no commands; they are passed over without
        // output or effect on the status.
        if (commands.empty()) {
            continue;
        }
        if (!reader.interactive()) {
            // A script's output reads as a transcript.
            ctx.out.text("%s%s", kPrompt, line.c_str());
        }
        // The worst status so far is kept, so a later line that succeeds does not hide an earlier
        // failure.
        worst = worseStatus(worst, runCommands(ctx, commands));
    }
    // Undoes what was set before the loop. The loop has no return in it, so each way out of it
    // passes here.
    setShellMode(false);
    ctx.inShell = false;
    // The lines before wrote records of their own, so a new one is begun for the shell. Unlike the
    // record of a bad line, it is not ended here but left open when the function returns.
    ctx.out.begin("shell");
    ctx.out.data()["session"] = "end";
    return worst;
}

} // namespace ctl
