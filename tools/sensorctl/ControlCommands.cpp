// Commands over the camera controls and the simulated world: lens, iris, shutter, day/night, time.
#include "CommandHandlers.h"

#include "CommandSupport.h"
#include "Parse.h"
#include "Signals.h"

#include "QeDeviceTime.h"
#include "ToolInternals.h"
#include "VelmarTime.h"
#include "ispsim.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace ctl
{

namespace
{

// The two states are handed to the simulated ISP as they stand, and setDayNight words the value
// read back by the same numbering: 0 is day, anything else night.
constexpr int kDayState = 0;
constexpr int kNightState = 1;
// At one cycle a second this is an hour. It also keeps the count of tenths in cmdWait small: 3600
// * 10 + 5 = 36005.
constexpr int kMaxWaitCycles = 3600;
// The largest 32-bit signed number, not a limit of any lens. A position beyond the real range
// passes the argument check, and applyControl then reports what the library sent in its place.
constexpr int kMaxPosition = 0x7fffffff;
// With a time scale of 0 the scheduler's pause is skipped; give each cycle this much real time.
constexpr auto kUnscaledCycle = std::chrono::milliseconds(10);

// One step or position command of a control: the word, the step, and the setter for a number.
struct ControlVerbs {
    const char* name;
    const char* stepA;
    const char* stepB;
    // Member pointers let applyControl serve all three controls; stepA's word must belong to
    // doStepA's method, and stepB's to doStepB's.
    bool (ISensorController::*doStepA)();
    bool (ISensorController::*doStepB)();
    bool (ISensorController::*setValue)(int);
    // Only adds an explanation when the channel has no lens; it does not keep the call from being
    // made.
    bool lensGated;
    // The words for a value the library sent that is a code, not a position; null when none is.
    const char* (*codeName)(int sent);
};

// The iris's one code among its positions.
const char* irisCodeName(int sent)
{
    // Null means a plain position, which reportSent then prints as a number.
    return sent == kIrisFullyOpen ? "fully open" : nullptr;
}

// The values are matched to ControlVerbs by position. The three step and setter slots include two
// of the same type, so swapping zoomIn and zoomOut would compile and silently reverse the words.
const ControlVerbs kZoom = {"zoom",
                            "in",
                            "out",
                            &ISensorController::zoomIn,
                            &ISensorController::zoomOut,
                            &ISensorController::setZoomValue,
                            true,
                            nullptr};
const ControlVerbs kFocus = {"focus",
                             "near",
                             "far",
                             &ISensorController::focusNear,
                             &ISensorController::focusFar,
                             &ISensorController::setFocusValue,
                             true,
                             nullptr};
// Unlike zoom and focus, the iris is not tied to a motorised lens, and it is the one control with
// a code among its values.
const ControlVerbs kIris = {"iris",
                            "up",
                            "down",
                            &ISensorController::irisUp,
                            &ISensorController::irisDown,
                            &ISensorController::setIrisValue,
                            false,
                            &irisCodeName};

// What a control's argument asks: a step either way, or a position.
struct ControlAction {
    // kRead is the default, so an empty argument list needs no assignment in readControl and means
    // "show only".
    enum Kind { kRead, kStepA, kStepB, kPosition } kind = kRead;
    int position = 0;
};

// Used by both the check and the command, so the two cannot disagree on what is accepted. It looks
// at args[0] alone; the command table allows these controls one argument at most.
int readControl(Context& ctx, const ControlVerbs& verbs, const Args& args, ControlAction& action)
{
    if (args.empty()) {
        return kStatusOk;
    }
    const std::string& word = args[0];
    if (word == verbs.stepA) {
        action.kind = ControlAction::kStepA;
    } else if (word == verbs.stepB) {
        action.kind = ControlAction::kStepB;
    } else if (parseInt(word, 0, kMaxPosition, action.position)) {
        action.kind = ControlAction::kPosition;
    } else {
        return ctx.out.fail(kStatusBadInput, "%s %s: use %s, %s or a position from 0", verbs.name,
                            word.c_str(), verbs.stepA, verbs.stepB);
    }
    return kStatusOk;
}

// Reads the argument and drops the result. No controller is touched, so this also works before the
// controllers run. checkByReading does not fit here because readControl needs the verbs as well.
int checkControl(Context& ctx, const ControlVerbs& verbs, const Args& args)
{
    ControlAction action;
    return readControl(ctx, verbs, args, action);
}

// A position the library sent otherwise than asked: a clamped position as the number sent, a code
// by its name (the iris's "fully open" is no position, so its number would read as a larger one).
void reportSent(Context& ctx, const ControlVerbs& verbs, int asked, const Pair& sent)
{
    // The number is recorded even when it is a code, so a JSON reader finds "sent" in both cases
    // and "sentCode" beside it only for a code.
    ctx.out.data()["sent"] = sent.value;
    const std::string command = ispCommandName(ctx.host, static_cast<int>(sent.key));
    // Zoom and focus have no codeName, so the pointer must be tested before the call.
    const char* code = verbs.codeName != nullptr ? verbs.codeName(sent.value) : nullptr;
    if (code != nullptr) {
        ctx.out.data()["sentCode"] = code;
        ctx.out.text("asked %d, beyond the largest position the library sent %s to the ISP (code %d, %s)",
                     asked, code, sent.value, command.c_str());
        return;
    }
    ctx.out.text("asked %d, the library sent %d to the ISP (%s)", asked, sent.value, command.c_str());
}

// Runs the step or position the argument names; a bare control only reads. A position the library
// sent otherwise than asked (a clamp) is said, as the ISP trace shows it.
int applyControl(Context& ctx, const ControlVerbs& verbs, const Args& args)
{
    ISensorController& controller = ctx.controller();
    ControlAction action;
    const int status = readControl(ctx, verbs, args, action);
    // Returns before the mark is taken or the controller is called, so a bare control sends no
    // step or position.
    if (status != kStatusOk || action.kind == ControlAction::kRead) {
        return status;
    }
    // Marks the traffic right before the call, so setsSince finds the SET calls from this action
    // on and not those of earlier commands.
    const TrafficMark mark = markTraffic(ctx.host);
    bool done = false;
    switch (action.kind) {
    case ControlAction::kStepA:
        done = (controller.*verbs.doStepA)();
        break;
    case ControlAction::kStepB:
        done = (controller.*verbs.doStepB)();
        break;
    // Only kPosition arrives here, since kRead has already returned.
    default:
        done = (controller.*verbs.setValue)(action.position);
        break;
    }
    ctx.out.data()["action"] = args[0];
    // A step names no number, so there is nothing to compare the sent value with.
    if (action.kind == ControlAction::kPosition) {
        const std::vector<Pair> sets = setsSince(ctx, mark);
        // Compares the last SET since the mark with the request. When 30000 is asked and the last
        // SET carries 24000, the user reads "asked 30000, the library sent 24000". No SET at all,
        // as without a lens, skips the report.
        if (!sets.empty() && sets.back().value != action.position) {
            reportSent(ctx, verbs, action.position, sets.back());
        }
    }
    // Said before done is looked at, so the reason appears whether the call returned true or
    // false.
    if (verbs.lensGated && !controller.hasLens()) {
        ctx.out.text("channel %d has no motorised lens: the lens controls send nothing", ctx.channel);
    }
    if (!done) {
        return ctx.out.fail(kStatusFailed, "the ISP refused %s %s", verbs.name, args[0].c_str());
    }
    return kStatusOk;
}

// Runs the control's argument, then reads back what it holds ("focus position 120").
int applyAndShow(Context& ctx, const ControlVerbs& verbs, const Args& args,
                 bool (ISensorController::*read)(int&), const char* what)
{
    // Only bad input ends the command here. After a refused step the value is still read and
    // shown, and the failure is returned at the end, so the user sees where the control stands.
    const int status = applyControl(ctx, verbs, args);
    if (status == kStatusBadInput) {
        return status;
    }
    int value = 0;
    if (!(ctx.controller().*read)(value)) {
        return ctx.out.fail(kStatusFailed, "the %s %s could not be read", verbs.name, what);
    }
    ctx.out.data()[what] = value;
    ctx.out.text("%s %s %d", verbs.name, what, value);
    return status;
}

// The ISP's ladder of maximum shutter values.
std::vector<int> shutterLadder(Context& ctx)
{
    ISensorController& controller = ctx.controller();
    // The range is asked by ISP command and not by key, so the key is translated first.
    const int ladderCmd = static_cast<int>(ispCommandOf(ctx.host, KEY_MAX_SHUTTER));
    int def = 0;
    std::string range;
    std::vector<int> ladder;
    // A range that cannot be read gives an empty ladder, which callers have to expect.
    if (!controller.getSensorParamRange(ladderCmd, def, range)) {
        return ladder;
    }
    std::istringstream words(range);
    int value = 0;
    // The ladder arrives as text with blanks between the numbers: "25 50 100" becomes 25, 50, 100,
    // and a number's place is its ladder index. Reading stops at the first word that is not a
    // number.
    while (words >> value) {
        ladder.push_back(value);
    }
    return ladder;
}

int setDayNight(Context& ctx, int state)
{
    // The camera ID counts from 1 and the simulator's channels from 0, so camera 1 is ISP channel
    // 0.
    const int ispChannel = ctx.controller().cameraID() - 1;
    // Changes only what the simulated ISP reports. No scheme is switched here; that is left to the
    // scheduler, as the message below says.
    ispsim::setDayNight(ispChannel, state);
    int reported = -1;
    const bool read = ctx.controller().getDNState(reported);
    // Recorded before the read is judged, so a failed command's record still names the channel;
    // its state is then -1 unless the call wrote another value.
    ctx.out.data()["ispChannel"] = ispChannel;
    ctx.out.data()["state"] = reported;
    if (!read) {
        return ctx.out.fail(kStatusFailed, "the day/night state could not be read back");
    }
    ctx.out.text(
        "the ISP of channel %d reports %s (state %d); in day/night scheme mode the scheduler follows "
        "in its next cycle",
        ctx.channel, reported == 0 ? "day" : "night", reported);
    return kStatusOk;
}

// Reads args[0] untested, relying on the table's minimum of one argument. The signature is the one
// checkByReading expects, with the number of cycles as the reading.
int readWait(Context& ctx, const Args& args, int& cycles)
{
    if (!parseInt(args[0], 1, kMaxWaitCycles, cycles)) {
        return ctx.out.fail(kStatusBadInput, "wait %s: give a number of cycles from 1 to %d", args[0].c_str(),
                            kMaxWaitCycles);
    }
    return kStatusOk;
}

// "off" is accepted without filling hour and minute, so a caller that goes on to use them must
// deal with "off" first, as cmdClock does.
int readClock(Context& ctx, const Args& args, int& hour, int& minute)
{
    if (args[0] != "off" && !parseClock(args[0], hour, minute)) {
        return ctx.out.fail(kStatusBadInput, "clock %s: use HH:MM from 00:00 to 23:59, or off",
                            args[0].c_str());
    }
    return kStatusOk;
}

// The words up and down pass without a look at the ladder, so callers may hand over an empty one
// for them. An index is checked only as a number until the controllers run, and against the ladder
// afterwards.
int readShutter(Context& ctx, const Args& args, const std::vector<int>& ladder, int& index)
{
    if (args.empty() || args[0] == "up" || args[0] == "down") {
        return kStatusOk;
    }
    if (!ctx.host.started()) {
        return parseInt(args[0], 0, kMaxPosition, index)
                   ? kStatusOk
                   : ctx.out.fail(kStatusBadInput, "shutter %s: use up, down or a ladder index",
                                  args[0].c_str());
    }
    // The empty ladder is tested first because its last index would be -1. A ladder of 8 values
    // accepts 0 to 7.
    if (ladder.empty() || !parseInt(args[0], 0, static_cast<int>(ladder.size()) - 1, index)) {
        return ctx.out.fail(kStatusBadInput, "shutter %s: use up, down or a ladder index from 0 to %d",
                            args[0].c_str(), static_cast<int>(ladder.size()) - 1);
    }
    return kStatusOk;
}

} // namespace

// Does not use applyAndShow because the zoom is read back as two values, position and ratio. As
// there, a refused step still shows the position and the failure is returned at the end.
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
    ctx.out.data()["position"] = position;
    ctx.out.data()["ratio"] = ratio;
    // The ratio is in thousandths, and a negative one means there is none to show. 1050 prints as
    // "1.050x": 1050 / 1000 is 1, and the remainder 50 is padded to three digits.
    if (ratio >= 0) {
        ctx.out.text("zoom position %d, ratio %d.%03dx", position, ratio / 1000, ratio % 1000);
    } else {
        ctx.out.text("zoom position %d", position);
    }
    return status;
}

int cmdFocus(Context& ctx, const Args& args)
{
    return applyAndShow(ctx, kFocus, args, &ISensorController::getFocusValue, "position");
}

int cmdIris(Context& ctx, const Args& args)
{
    return applyAndShow(ctx, kIris, args, &ISensorController::getIrisValue, "value");
}

int checkZoom(Context& ctx, const Args& args)
{
    return checkControl(ctx, kZoom, args);
}

int checkFocus(Context& ctx, const Args& args)
{
    return checkControl(ctx, kFocus, args);
}

int checkIris(Context& ctx, const Args& args)
{
    return checkControl(ctx, kIris, args);
}

int checkShutter(Context& ctx, const Args& args)
{
    int index = 0;
    // Only an index needs the ladder; the check asks the ISP for nothing else.
    const bool needsLadder = ctx.host.started() && !args.empty() && args[0] != "up" && args[0] != "down";
    // For a bare shutter, up or down the empty ladder does no harm, because readShutter returns
    // before it looks at it.
    return readShutter(ctx, args, needsLadder ? shutterLadder(ctx) : std::vector<int>(), index);
}

int checkWait(Context& ctx, const Args& args)
{
    return checkByReading(ctx, args, readWait);
}

int checkClock(Context& ctx, const Args& args)
{
    int hour = 0;
    int minute = 0;
    return readClock(ctx, args, hour, minute);
}

int cmdShutter(Context& ctx, const Args& args)
{
    ISensorController& controller = ctx.controller();
    const std::vector<int> ladder = shutterLadder(ctx);
    // Starts as true so that a bare shutter, which moves nothing, is not reported as a failed
    // move.
    bool done = true;
    if (!args.empty()) {
        const std::string& word = args[0];
        int index = 0;
        const int status = readShutter(ctx, args, ladder, index);
        if (status != kStatusOk) {
            return status;
        }
        if (word == "up") {
            done = controller.shutterUp();
        } else if (word == "down") {
            done = controller.shutterDown();
        } else {
            done = controller.setShutterValue(index);
        }
        ctx.out.data()["action"] = word;
    }
    // Begins at -1, which matches no ladder entry, so no value is bracketed unless an index was
    // read.
    int index = -1;
    const bool read = controller.getShutterValue(index);
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    std::string text;
    for (std::size_t i = 0; i < ladder.size(); ++i) {
        steps.push_back(ladder[i]);
        const bool here = static_cast<int>(i) == index;
        // Brackets the current value: the ladder 25, 50, 100 at index 1 reads "25 [50] 100".
        text += (i == 0 ? "" : " ") + std::string(here ? "[" : "") + std::to_string(ladder[i]) +
                (here ? "]" : "");
    }
    ctx.out.data()["index"] = index;
    ctx.out.data()["ladder"] = steps;
    ctx.out.text("maximum shutter: ladder index %d of %s", index,
                 ladder.empty() ? "(no ladder)" : text.c_str());
    // Judged only after the ladder is printed, so the user sees the position that explains a
    // refused move. If the move and the read both failed, the move is the one reported.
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
    const int status = readWait(ctx, args, cycles);
    if (status != kStatusOk) {
        return status;
    }
    // Half a cycle more, so the last cycle has ended when we look; in tenths, so that Ctrl-C in the
    // shell ends the wait soon.
    const double scale = VelmarTime::getTimeScale();
    // Two cycles make 2 * 10 + 5 = 25 tenths, which is two and a half cycles.
    const int tenths = cycles * 10 + 5;
    for (int i = 0; i < tenths && !interrupted(); ++i) {
        // With a positive scale the library's own wait is used, so the pause follows the same time
        // scale as the scheduler. At scale 0 each tenth is 10 ms / 10 = 1 ms of real time, so two
        // cycles take about 25 ms. The division is in whole milliseconds, so a cycle below 10 ms
        // would give no pause.
        if (scale > 0) {
            VelmarTime::wait(VelmarTime(0, 100000));
        } else {
            std::this_thread::sleep_for(kUnscaledCycle / 10);
        }
    }
    // The loop ends in the same way when the time is up and when it is interrupted, so the cause
    // has to be asked again.
    if (interrupted()) {
        return ctx.out.fail(kStatusFailed, "wait interrupted");
    }
    ctx.out.data()["cycles"] = cycles;
    ctx.out.data()["scheme"] = activeScheme(ctx);
    ctx.out.text("waited %d scheduler cycle%s; active scheme %d", cycles, cycles == 1 ? "" : "s",
                 activeScheme(ctx));
    return kStatusOk;
}

int cmdClock(Context& ctx, const Args& args)
{
    // Must come before readClock, which accepts "off" but leaves hour and minute at 0; going on
    // would fix the clock at 00:00.
    if (args[0] == "off") {
        QeDeviceTime::clearFixedTime();
        ctx.out.data()["fixed"] = false;
        ctx.out.text("the device clock runs with the system clock");
        return kStatusOk;
    }
    int hour = 0;
    int minute = 0;
    const int status = readClock(ctx, args, hour, minute);
    if (status != kStatusOk) {
        return status;
    }
    QeDeviceTime::setFixedTime(hour, minute);
    ctx.out.data()["fixed"] = true;
    ctx.out.data()["time"] = args[0];
    ctx.out.text("the device clock stands at %02d:%02d", hour, minute);
    return kStatusOk;
}

} // namespace ctl
