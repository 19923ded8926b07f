// Commands over the camera controls and the simulated world: lens, iris, shutter, day/night, time.
#include "CommandHandlers.h"

#include "CommandSupport.h"
#include "Parse.h"

#include "QeDeviceTime.h"
#include "VelmarTime.h"
#include "ispsim.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace ctl
{

namespace
{

constexpr int kDayState = 0;
constexpr int kNightState = 1;
constexpr int kMaxShutterCmd = 49;
constexpr int kMaxWaitCycles = 3600;
constexpr int kMaxPosition = 0x7fffffff;
// With a time scale of 0 the scheduler's pause is skipped; give each cycle this much real time.
constexpr auto kUnscaledCycle = std::chrono::milliseconds(10);

// One step or position command of a control: the word, the step, and the setter for a number.
struct ControlVerbs {
    const char* name;
    const char* stepA;
    const char* stepB;
    bool (ISensorController::*doStepA)();
    bool (ISensorController::*doStepB)();
    bool (ISensorController::*setValue)(int);
    bool lensGated;
};

const ControlVerbs kZoom = {"zoom",
                            "in",
                            "out",
                            &ISensorController::zoomIn,
                            &ISensorController::zoomOut,
                            &ISensorController::setZoomValue,
                            true};
const ControlVerbs kFocus = {"focus",
                             "near",
                             "far",
                             &ISensorController::focusNear,
                             &ISensorController::focusFar,
                             &ISensorController::setFocusValue,
                             true};
const ControlVerbs kIris = {"iris",
                            "up",
                            "down",
                            &ISensorController::irisUp,
                            &ISensorController::irisDown,
                            &ISensorController::setIrisValue,
                            false};

// Runs the step or position the argument names; a bare control only reads.
int applyControl(Context& ctx, const ControlVerbs& verbs, const Args& args)
{
    ISensorController& controller = ctx.controller();
    if (args.empty()) {
        return kStatusOk;
    }
    bool done = false;
    const std::string& word = args[0];
    if (word == verbs.stepA) {
        done = (controller.*verbs.doStepA)();
    } else if (word == verbs.stepB) {
        done = (controller.*verbs.doStepB)();
    } else {
        int value = 0;
        if (!parseInt(word, 0, kMaxPosition, value)) {
            return ctx.out.fail(kStatusBadInput, "%s %s: use %s, %s or a position from 0", verbs.name,
                                word.c_str(), verbs.stepA, verbs.stepB);
        }
        done = (controller.*verbs.setValue)(value);
    }
    ctx.out.data().set("action", word);
    if (verbs.lensGated && !controller.hasLens()) {
        ctx.out.text("channel %d has no motorised lens: the lens controls send nothing", ctx.channel);
    }
    if (!done) {
        return ctx.out.fail(kStatusFailed, "the ISP refused %s %s", verbs.name, word.c_str());
    }
    return kStatusOk;
}

// The ISP's ladder of maximum shutter values.
std::vector<int> shutterLadder(ISensorController& controller)
{
    int def = 0;
    std::string range;
    std::vector<int> ladder;
    if (!controller.getSensorParamRange(kMaxShutterCmd, def, range)) {
        return ladder;
    }
    std::istringstream words(range);
    int value = 0;
    while (words >> value) {
        ladder.push_back(value);
    }
    return ladder;
}

int setDayNight(Context& ctx, int state)
{
    const int ispChannel = ctx.controller().cameraID() - 1;
    ispsim::setDayNight(ispChannel, state);
    int reported = -1;
    const bool read = ctx.controller().getDNState(reported);
    ctx.out.data().set("ispChannel", ispChannel);
    ctx.out.data().set("state", reported);
    if (!read) {
        return ctx.out.fail(kStatusFailed, "the day/night state could not be read back");
    }
    ctx.out.text(
        "the ISP of channel %d reports %s (state %d); in day/night scheme mode the scheduler follows "
        "in its next cycle",
        ctx.channel, reported == 0 ? "day" : "night", reported);
    return kStatusOk;
}

} // namespace

int cmdZoom(Context& ctx, const Args& args)
{
    const int status = applyControl(ctx, kZoom, args);
    if (status == kStatusBadInput) {
        return status;
    }
    int position = 0;
    int ratio = -1;
    if (!ctx.controller().getZoomValue(position, ratio)) {
        return ctx.out.fail(kStatusFailed, "the zoom position could not be read");
    }
    ctx.out.data().set("position", position);
    ctx.out.data().set("ratio", ratio);
    if (ratio >= 0) {
        ctx.out.text("zoom position %d, ratio %d.%03dx", position, ratio / 1000, ratio % 1000);
    } else {
        ctx.out.text("zoom position %d", position);
    }
    return status;
}

int cmdFocus(Context& ctx, const Args& args)
{
    const int status = applyControl(ctx, kFocus, args);
    if (status == kStatusBadInput) {
        return status;
    }
    int position = 0;
    if (!ctx.controller().getFocusValue(position)) {
        return ctx.out.fail(kStatusFailed, "the focus position could not be read");
    }
    ctx.out.data().set("position", position);
    ctx.out.text("focus position %d", position);
    return status;
}

int cmdIris(Context& ctx, const Args& args)
{
    const int status = applyControl(ctx, kIris, args);
    if (status == kStatusBadInput) {
        return status;
    }
    int value = 0;
    if (!ctx.controller().getIrisValue(value)) {
        return ctx.out.fail(kStatusFailed, "the iris value could not be read");
    }
    ctx.out.data().set("value", value);
    ctx.out.text("iris value %d", value);
    return status;
}

int cmdShutter(Context& ctx, const Args& args)
{
    ISensorController& controller = ctx.controller();
    const std::vector<int> ladder = shutterLadder(controller);
    bool done = true;
    if (!args.empty()) {
        const std::string& word = args[0];
        if (word == "up") {
            done = controller.shutterUp();
        } else if (word == "down") {
            done = controller.shutterDown();
        } else {
            int index = 0;
            if (ladder.empty() || !parseInt(word, 0, static_cast<int>(ladder.size()) - 1, index)) {
                return ctx.out.fail(kStatusBadInput,
                                    "shutter %s: use up, down or a ladder index from 0 to %d", word.c_str(),
                                    static_cast<int>(ladder.size()) - 1);
            }
            done = controller.setShutterValue(index);
        }
        ctx.out.data().set("action", word);
    }
    int index = -1;
    const bool read = controller.getShutterValue(index);
    Json steps = Json::array();
    std::string text;
    for (std::size_t i = 0; i < ladder.size(); ++i) {
        steps.push(ladder[i]);
        const bool here = static_cast<int>(i) == index;
        text += (i == 0 ? "" : " ") + std::string(here ? "[" : "") + std::to_string(ladder[i]) +
                (here ? "]" : "");
    }
    ctx.out.data().set("index", index);
    ctx.out.data().set("ladder", steps);
    ctx.out.text("maximum shutter: ladder index %d of %s", index,
                 ladder.empty() ? "(no ladder)" : text.c_str());
    if (!done) {
        return ctx.out.fail(kStatusFailed, "the shutter did not move (at the end of the ladder, or refused)");
    }
    if (!read) {
        return ctx.out.fail(kStatusFailed, "the shutter position could not be read");
    }
    return kStatusOk;
}

int cmdDay(Context& ctx, const Args&)
{
    return setDayNight(ctx, kDayState);
}

int cmdNight(Context& ctx, const Args&)
{
    return setDayNight(ctx, kNightState);
}

int cmdWait(Context& ctx, const Args& args)
{
    int cycles = 0;
    if (!parseInt(args[0], 1, kMaxWaitCycles, cycles)) {
        return ctx.out.fail(kStatusBadInput, "wait %s: give a number of cycles from 1 to %d", args[0].c_str(),
                            kMaxWaitCycles);
    }
    // Half a cycle more, so the last cycle has ended when we look.
    const double scale = VelmarTime::getTimeScale();
    if (scale > 0) {
        VelmarTime::wait(VelmarTime(cycles, 500000));
    } else {
        std::this_thread::sleep_for(kUnscaledCycle * cycles);
    }
    ctx.out.data().set("cycles", cycles);
    ctx.out.data().set("scheme", activeScheme(ctx));
    ctx.out.text("waited %d scheduler cycle%s; active scheme %d", cycles, cycles == 1 ? "" : "s",
                 activeScheme(ctx));
    return kStatusOk;
}

int cmdClock(Context& ctx, const Args& args)
{
    if (args[0] == "off") {
        QeDeviceTime::clearFixedTime();
        ctx.out.data().set("fixed", false);
        ctx.out.text("the device clock runs with the system clock");
        return kStatusOk;
    }
    int hour = 0;
    int minute = 0;
    if (!parseClock(args[0], hour, minute)) {
        return ctx.out.fail(kStatusBadInput, "clock %s: use HH:MM from 00:00 to 23:59, or off",
                            args[0].c_str());
    }
    QeDeviceTime::setFixedTime(hour, minute);
    ctx.out.data().set("fixed", true);
    ctx.out.data().set("time", args[0]);
    ctx.out.text("the device clock stands at %02d:%02d", hour, minute);
    return kStatusOk;
}

} // namespace ctl
