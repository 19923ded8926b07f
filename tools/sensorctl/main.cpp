// sensorctl: the command-line host that runs the sensor controller library against the simulated ISP.
#include "Commands.h"
#include "DeviceRoot.h"
#include "Options.h"
#include "Output.h"
#include "Parse.h"

#include "QeDeviceTime.h"
#include "VelmarTime.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace
{

// Commands that need no device root.
bool needsRoot(const std::vector<std::vector<std::string>>& commands)
{
    for (const auto& words : commands) {
        if (words.front() != "help") {
            return true;
        }
    }
    return false;
}

// With --json standard output carries only our JSON lines: the library's own lines, which it
// prints to standard output, are sent to standard error instead.
std::FILE* jsonStream()
{
    std::fflush(stdout);
    const int fd = dup(STDOUT_FILENO);
    std::FILE* stream = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (stream == nullptr) {
        return stdout;
    }
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return stream;
}

} // namespace

int main(int argc, char** argv)
{
    ctl::Options options;
    int next = 1;
    std::string why;
    if (!ctl::parseOptions(argc, argv, options, next, why)) {
        std::fprintf(stderr, "sensorctl: %s\n", why.c_str());
        return ctl::kStatusBadInput;
    }
    const auto commands = ctl::splitCommandWords(std::vector<std::string>(argv + next, argv + argc));
    if (commands.empty()) {
        std::fprintf(stderr, "sensorctl: no command; try: sensorctl demo, or sensorctl help\n");
        return ctl::kStatusBadInput;
    }

    // The library reads SENSOR_ROOT once, at its first device path: set it before any library call.
    std::string root;
    if (!ctl::resolveRoot(options.root, root, why)) {
        std::fprintf(stderr, "sensorctl: %s\n", why.c_str());
        return ctl::kStatusBadInput;
    }
    setenv("SENSOR_ROOT", root.c_str(), 1);

    ctl::Output out(options.json, options.json ? jsonStream() : stdout);
    int status = ctl::kStatusOk;
    {
        ctl::Host host(root);
        ctl::Context ctx{options, host, out, options.channel, options.trace};
        // Unknown commands and wrong argument counts are refused before the root is touched.
        for (const auto& words : commands) {
            status = ctl::checkCommand(ctx, words);
            if (status != ctl::kStatusOk) {
                return status;
            }
        }
        bool created = false;
        std::unique_ptr<ctl::DebugFlagFile> debugFlags;
        if (needsRoot(commands)) {
            if (!ctl::prepareRoot(root, options.device, options.deviceGiven, options.fresh, created, why)) {
                std::fprintf(stderr, "sensorctl: %s\n", why.c_str());
                return ctl::kStatusBadInput;
            }
            if (created) {
                out.text("sensorctl: made the device root %s from the %s sample device", root.c_str(),
                         options.device.c_str());
            }
            if (options.debugGiven) {
                debugFlags = std::make_unique<ctl::DebugFlagFile>(root, options.debugLevel);
            }
        }
        if (options.clockGiven) {
            QeDeviceTime::setFixedTime(options.hour, options.minute);
        }
        VelmarTime::setTimeScale(options.speed);
        ctx.rootCreated = created;
        status = ctl::runCommands(ctx, commands);
        // The controllers stop before the debug flags are put back.
        host.stop();
    }
    std::fflush(stdout);
    out.flush();
    return status;
}
