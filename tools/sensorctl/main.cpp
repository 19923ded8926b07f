// sensorctl: the command-line host that runs the sensor controller library against the simulated ISP.
#include "CommandHandlers.h"
#include "Commands.h"
#include "DeviceRoot.h"
#include "LibraryOutput.h"
#include "Options.h"
#include "Output.h"
#include "Parse.h"
#include "ScratchRoot.h"
#include "Signals.h"

#include "QeDeviceTime.h"
#include "VelmarTime.h"
#include "ispsim.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Commands that need no device root.
bool needsRoot(const ctl::CommandList& commands)
{
    for (const auto& words : commands) {
        if (words.front() != "help" && words.front() != "keys") {
            return true;
        }
    }
    return false;
}

bool isShell(const ctl::CommandList& commands)
{
    for (const auto& words : commands) {
        if (words.front() == "shell") {
            return true;
        }
    }
    return false;
}

int fail(const std::string& why)
{
    std::fprintf(stderr, "sensorctl: %s\n", why.c_str());
    return ctl::kStatusBadInput;
}

void copyStream(std::FILE* from, std::FILE* to)
{
    std::rewind(from);
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, from)) > 0) {
        std::fwrite(buffer, 1, got, to);
    }
    std::fflush(to);
}

ctl::RootRequest rootRequest(const ctl::Options& options)
{
    ctl::RootRequest request;
    request.kind = options.device;
    request.kindGiven = options.deviceGiven;
    request.fresh = options.fresh;
    request.create = options.create;
    return request;
}

// Makes scratch what the root would be at the start: a copy of the device root, or a new sample
// device when the root is not one yet or --fresh rebuilds it.
bool prepareScratch(const std::string& root, const ctl::Options& options, ctl::ScratchRoot& scratch,
                    std::string& why)
{
    const bool copy = ctl::isDeviceRoot(root) && !options.fresh;
    bool created = false;
    ctl::RootRequest request = rootRequest(options);
    request.fresh = false;
    request.kindGiven = false; // checked against the root itself
    request.create = true;
    return scratch.make(copy ? root : std::string(), why) &&
           ctl::prepareRoot(scratch.path(), request, created, why);
}

// Checks the command list against a started device on a scratch copy of the root, in a child
// process (the library reads its root once per process). The child reports what it refuses; the
// result is its status, kStatusOk when the list may run on the root itself.
int checkOnScratch(const std::string& root, const ctl::Options& options, const ctl::CommandList& commands)
{
    // What the child prints is kept aside and shown only when it refuses the list: a trial start
    // that fails is reported by the real start.
    std::FILE* said = std::tmpfile();
    std::FILE* shown = std::tmpfile();
    if (said == nullptr || shown == nullptr) {
        return fail("cannot check the command list before it runs (no temporary file); nothing was changed");
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        return fail("cannot check the command list before it runs (fork failed); nothing was changed");
    }
    if (child == 0) {
        int status = ctl::kStatusFailed;
        {
            ctl::ScratchRoot scratch;
            std::string why;
            // The library's lines of this trial start are not the user's: they go nowhere.
            const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (sink >= 0 && dup2(fileno(said), STDERR_FILENO) >= 0 && dup2(sink, STDOUT_FILENO) >= 0 &&
                prepareScratch(root, options, scratch, why)) {
                setenv("SENSOR_ROOT", scratch.path().c_str(), 1);
                VelmarTime::setTimeScale(ctl::kOneShotSpeed);
                ctl::Output out(options.json, shown);
                ctl::Options trial = options;
                ctl::Host host(scratch.path());
                ctl::Context ctx{trial, host, out, options.channel, false};
                status = ctx.ensureStarted(status) ? ctl::checkCommands(ctx, commands) : status;
            }
        }
        std::fflush(nullptr);
        // No exit handlers of the parent's run: the child ends here.
        _exit(status == ctl::kStatusBadInput ? ctl::kStatusBadInput : ctl::kStatusOk);
    }
    int raw = 0;
    while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
    }
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (status == ctl::kStatusBadInput) {
        copyStream(shown, stdout);
        copyStream(said, stderr);
    }
    std::fclose(said);
    std::fclose(shown);
    if (status < 0) {
        return fail("the check of the command list ended by a signal; nothing was changed");
    }
    return status;
}

// Reads the options and the command list. False when the process ends here: with status 0 after
// the manual page or the version, or with a refusal.
bool readCommandLine(int argc, char** argv, ctl::Options& options, ctl::CommandList& commands, int& status)
{
    std::string why;
    int next = 1;
    if (!ctl::parseOptions(argc, argv, options, next, why)) {
        status = fail(why);
        return false;
    }
    if (options.manual) {
        ctl::printManual(stdout);
        status = ctl::kStatusOk;
        return false;
    }
    if (options.version) {
        std::printf("sensorctl %s\n", SENSORCTL_VERSION);
        status = ctl::kStatusOk;
        return false;
    }
    commands = ctl::splitCommandWords(std::vector<std::string>(argv + next, argv + argc));
    if (options.help) {
        commands = {{"help"}};
    }
    if (commands.empty()) {
        status = fail("no command; try: sensorctl demo, or sensorctl --help");
        return false;
    }
    return true;
}

// Where an accepted command list runs.
struct RunPlan {
    std::string root;
    bool usesRoot = false;
    // Commands that only look run the library on a scratch copy: nothing under the root changes,
    // and what they report of the files is what the next start would find.
    bool inspect = false;
};

// Checks the whole list before anything is written: not the root, not --fresh, not --log.
int planRun(ctl::Options& options, const ctl::CommandList& commands, RunPlan& plan)
{
    std::string why;
    if (!ctl::resolveRoot(options.root, plan.root, why)) {
        return fail(why);
    }
    {
        ctl::Output out(options.json, stdout);
        ctl::Host host(plan.root);
        ctl::Context ctx{options, host, out, options.channel, options.trace};
        // Names, counts, syntax and key names are refused before the root is touched.
        const int status = ctl::checkCommands(ctx, commands);
        if (status != ctl::kStatusOk) {
            return status;
        }
    }
    plan.usesRoot = needsRoot(commands);
    if (plan.usesRoot && !ctl::checkRoot(plan.root, rootRequest(options), why)) {
        return fail(why);
    }
    plan.inspect =
        plan.usesRoot && ctl::onlyInspects(commands) && ctl::isDeviceRoot(plan.root) && !options.fresh;
    if (plan.usesRoot && options.debugGiven && !ctl::checkDebugFlagPath(plan.root, why)) {
        return fail(why);
    }
    // A list that only looks is checked on its own scratch copy, but --log would be opened first.
    if ((!plan.inspect || !options.log.empty()) && ctl::needsController(commands) && !isShell(commands)) {
        return checkOnScratch(plan.root, options, commands);
    }
    return ctl::kStatusOk;
}

// Runs the accepted list against the library, whose root is libraryRoot.
int runList(ctl::Options& options, const RunPlan& plan, const std::string& libraryRoot,
            const ctl::CommandList& commands, ctl::Output& out, ctl::LibraryOutput& library)
{
    std::string why;
    ctl::Host host(plan.root);
    ctl::Context ctx{options, host, out, options.channel, options.trace};
    ctx.library = &library;
    // The simulated lens moves, as a real one does, when zoom and focus are stepped.
    ispsim::setLensMotion(true);
    bool created = false;
    std::unique_ptr<ctl::DebugFlagFile> debugFlags;
    if (plan.usesRoot) {
        if (!plan.inspect && !ctl::prepareRoot(plan.root, rootRequest(options), created, why)) {
            return fail(why);
        }
        if (created) {
            // A note, not output: "sensorctl style > ui.xml" stays a document on a new root too.
            std::fprintf(stderr, "sensorctl: made the device root %s from the %s sample device\n",
                         plan.root.c_str(), options.device.c_str());
        }
        if (options.debugGiven) {
            debugFlags = std::make_unique<ctl::DebugFlagFile>(libraryRoot, options.debugLevel);
        }
    }
    if (options.clockGiven) {
        QeDeviceTime::setFixedTime(options.hour, options.minute);
    }
    VelmarTime::setTimeScale(options.speedGiven  ? options.speed
                             : isShell(commands) ? 1.0
                                                 : ctl::kOneShotSpeed);
    ctx.rootCreated = created;
    const int status = ctl::runCommands(ctx, commands);
    // The controllers stop before the debug flags are put back.
    host.stop();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    ctl::installSignalHandlers();
    ctl::Options options;
    ctl::CommandList commands;
    int status = ctl::kStatusOk;
    if (!readCommandLine(argc, argv, options, commands, status)) {
        return status;
    }
    RunPlan plan;
    status = planRun(options, commands, plan);
    if (status != ctl::kStatusOk) {
        return status;
    }
    std::string why;
    ctl::ScratchRoot scratch;
    if (plan.inspect && !prepareScratch(plan.root, options, scratch, why)) {
        return fail(why);
    }
    // The library reads SENSOR_ROOT once, at its first device path: set it before any library call.
    const std::string libraryRoot = plan.inspect ? scratch.path() : plan.root;
    setenv("SENSOR_ROOT", libraryRoot.c_str(), 1);

    ctl::LibraryOutput library;
    // The library's lines are kept with --log and shown with --verbose (or --debug, which asks for
    // them); otherwise they would land in the middle of the output.
    if (!library.start(options.log, options.verbose || options.debugGiven, why)) {
        return fail(why);
    }
    ctl::Output out(options.json, library.ownStream());
    status = runList(options, plan, libraryRoot, commands, out, library);
    out.flush();
    library.finish();
    return status;
}
