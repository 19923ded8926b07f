// sensorctl: the command-line host that runs the sensor controller library against the simulated ISP.
#include "CommandHandlers.h"
#include "Commands.h"
#include "DeviceRoot.h"
#include "LibraryOutput.h"
#include "Options.h"
#include "Output.h"
#include "Parse.h"
#include "Signals.h"

#include "QeDeviceTime.h"
#include "VelmarTime.h"
#include "ispsim.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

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

} // namespace

int main(int argc, char** argv)
{
    ctl::installSignalHandlers();
    ctl::Options options;
    int next = 1;
    std::string why;
    if (!ctl::parseOptions(argc, argv, options, next, why)) {
        return fail(why);
    }
    if (options.version) {
        std::printf("sensorctl %s\n", SENSORCTL_VERSION);
        return ctl::kStatusOk;
    }
    auto commands = ctl::splitCommandWords(std::vector<std::string>(argv + next, argv + argc));
    if (options.help) {
        commands = {{"help"}};
    }
    if (commands.empty()) {
        return fail("no command; try: sensorctl demo, or sensorctl --help");
    }

    // The library reads SENSOR_ROOT once, at its first device path: set it before any library call.
    std::string root;
    if (!ctl::resolveRoot(options.root, root, why)) {
        return fail(why);
    }
    setenv("SENSOR_ROOT", root.c_str(), 1);

    ctl::LibraryOutput library;
    if (!library.start(options.log, why)) {
        return fail(why);
    }
    ctl::Output out(options.json, library.ownStream());
    int status = ctl::kStatusOk;
    {
        // The map is read from a controller that is not started: nothing is touched yet.
        ctl::Host host(root);
        ctl::Context ctx{options, host, out, options.channel, options.trace};
        // Names, counts, syntax and key names are refused before the root is touched.
        status = ctl::checkCommands(ctx, commands);
        if (status != ctl::kStatusOk) {
            return status;
        }
        // The simulated lens moves, as a real one does, when zoom and focus are stepped.
        ispsim::setLensMotion(true);
        bool created = false;
        std::unique_ptr<ctl::DebugFlagFile> debugFlags;
        if (needsRoot(commands)) {
            ctl::RootRequest request;
            request.kind = options.device;
            request.kindGiven = options.deviceGiven;
            request.fresh = options.fresh;
            request.create = options.create;
            if (!ctl::prepareRoot(root, request, created, why)) {
                return fail(why);
            }
            if (created) {
                // A note, not output: "sensorctl style > ui.xml" stays a document on a new root too.
                std::fprintf(stderr, "sensorctl: made the device root %s from the %s sample device\n",
                             root.c_str(), options.device.c_str());
            }
            if (options.debugGiven) {
                debugFlags = std::make_unique<ctl::DebugFlagFile>(root, options.debugLevel);
            }
        }
        if (options.clockGiven) {
            QeDeviceTime::setFixedTime(options.hour, options.minute);
        }
        VelmarTime::setTimeScale(options.speedGiven  ? options.speed
                                 : isShell(commands) ? 1.0
                                                     : ctl::kOneShotSpeed);
        ctx.rootCreated = created;
        status = ctl::runCommands(ctx, commands);
        // The controllers stop before the debug flags are put back.
        host.stop();
    }
    out.flush();
    library.finish();
    return status;
}
