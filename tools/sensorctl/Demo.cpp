// The guided tour behind `make run`: one channel driven as a camera's main application drives it.
#include "CommandHandlers.h"

#include "CommandSupport.h"
#include "Parse.h"

#include "QeDeviceTime.h"
#include "ToolInternals.h"

namespace ctl
{

namespace
{

// Runs a fixed tour of sensorctl commands on one channel and prints each command before running
// it. cmdDemo explains the start, makes sure the host runs, reports what came up, walks the step
// list and stops the host. tourSteps reads the channel's present values to build the command
// lines, so it needs started controllers; runStep hands each line to runCommand. The steps share
// the Context and build on one another, so their order matters and the first failure ends the
// tour.
constexpr int kStyleLines = 8;

// A visible change on every run: ten up, back down near the top of the 0..100 scale.
int nextValue(int value)
{
    // Adding 10 to at most 89 gives at most 99, so a value in the scale stays in it: 50 becomes
    // 60, 89 becomes 99, and 90 or more falls to 40. The result differs from the input in both
    // branches.
    return value >= 90 ? 40 : value + 10;
}

// One step of the tour: what it shows, and the command line that does it.
struct Step {
    const char* say;
    std::vector<std::string> words;
    // Turns the call trace on for this step; false leaves the user's own setting as it is.
    bool traced;
};

// Prints what the next step shows, then runs its command line as a person would type it.
int runStep(Context& ctx, const Step& next)
{
    ctx.out.blank();
    ctx.out.text("== %s", next.say);
    ctx.out.text("%s%s", "sensorctl> ", joinWords(next.words).c_str());
    const bool trace = ctx.trace;
    // A step can switch tracing on but not off, so a user's --trace holds for the whole tour. The
    // old setting goes back after the command, or one traced step would leave the later ones
    // traced.
    ctx.trace = trace || next.traced;
    const int status = runCommand(ctx, next.words);
    ctx.trace = trace;
    return status;
}

void sayWhatStartDoes(Context& ctx)
{
    const QeDateTime now = QeDeviceTime::getCurrentTime();
    ctx.out.text("sensorctl demo: the sensor controller library on the sample device in %s, against the",
                 ctx.host.root().c_str());
    ctx.out.text("simulated ISP, at %02d:%02d device time. Each step shows the command that does it.",
                 now.hour, now.minute);
    ctx.out.blank();
    ctx.out.text(
        "== Start: for each channel of the module list the host constructs an ISensorController, calls");
    ctx.out.text(
        "   setChannelID, setVideoStreamModule and init. init merges the style, reads the factory set,");
    ctx.out.text("   loads or creates the scheme files, builds the key-command map and applies scheme 0.");
}

void sayWhatStarted(Context& ctx)
{
    ISensorController& controller = ctx.controller();
    ctx.out.text("   started %d channel%s; channel %d: module %d, %u pairs per scheme, %u user schemes, "
                 "scheme %d active;",
                 ctx.host.channelSum(), ctx.host.channelSum() == 1 ? "" : "s", ctx.channel,
                 controller.getSensorType(), controller.keyValSum(), controller.schemeSum(),
                 activeScheme(ctx));
    ctx.out.text("   init sent %zu calls to the ISP (sensorctl isp-log lists them)", ctx.host.startLogEnd());
}

// The tour's steps over brightness and saturation, with values that differ from the ones held now.
std::vector<Step> tourSteps(ISensorController& controller)
{
    const u32 brightnessKey = KEY_BRIGHTNESS;
    const u32 saturationKey = KEY_SATURATION;
    // Both start at 0 so that nextValue has a defined input even if a read stores nothing.
    int brightness = 0;
    int saturation = 0;
    controller.getParameter(static_cast<int>(brightnessKey), brightness);
    controller.getParameter(static_cast<int>(saturationKey), saturation);
    // The set command takes one bracket per pair. With brightness 50 and saturation 90 the text is
    // (B,60)(S,40), where B and S are the numeric keys.
    const std::string pairs = "(" + std::to_string(brightnessKey) + "," +
                              std::to_string(nextValue(brightness)) + ")(" + std::to_string(saturationKey) +
                              "," + std::to_string(nextValue(saturation)) + ")";
    const std::string keys = "(" + std::to_string(brightnessKey) + "," + std::to_string(saturationKey) + ")";
    // The way back to scheme 0 must come before the flush, which writes the active scheme, and the
    // flush before the dump, which reads scheme 0's file.
    return {
        {"Apply brightness and saturation as a pair text: each pair goes through the key-command map to\n"
         "   the ISP and is recorded in the active scheme (in memory until a flush).",
         {"set", pairs},
         true},
        {"Read them back.", {"get", keys}, false},
        {"Switch to scheme 1: only the values that differ from scheme 0 reach the ISP.",
         {"scheme", "1"},
         true},
        {"Back to scheme 0: it kept its unsaved values, so they are sent again.", {"scheme", "0"}, false},
        {"Flush: the active scheme is written to its file, whole.", {"flush"}, false},
        {"What the file holds for the two keys (dump lists every pair without the key arguments).",
         {"dump", "0", std::to_string(brightnessKey), std::to_string(saturationKey)},
         false},
        {"The dynamic style the host's UI gets: the merged style edited to what the ISP allows.",
         {"style", "--head", std::to_string(kStyleLines)},
         false},
    };
}

} // namespace

int cmdDemo(Context& ctx, const Args&)
{
    sayWhatStartDoes(ctx);
    int status = kStatusOk;
    if (!ctx.ensureStarted(status)) {
        return status;
    }
    sayWhatStarted(ctx);
    // The list is built once, before the first step runs, so its values come from the state at the
    // start of the tour.
    for (const Step& next : tourSteps(ctx.controller())) {
        status = runStep(ctx, next);
        if (status != kStatusOk) {
            return status;
        }
    }
    ctx.out.blank();
    ctx.out.text("== Stop: uinit stops the scheduler thread and releases what init allocated.");
    ctx.host.stop();
    ctx.out.begin("demo");
    ctx.out.data()["stopped"] = true;
    ctx.out.text(
        "   stopped cleanly. Next: sensorctl help, sensorctl shell, sensorctl --trace set brightness=70.");
    return kStatusOk;
}

} // namespace ctl
