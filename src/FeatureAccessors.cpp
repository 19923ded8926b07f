// Typed feature accessors: one key each through the parameter engine, a few direct ISP calls,
// the feature-offer flags and the lens lock record.
#include "ISensorController.h"

#include "isp.h"

namespace
{
constexpr int kKeyDnMode = 144;
constexpr int kKeyWdrMode = 2368;
constexpr int kKeyMirror = 2384;
constexpr int kKeyBeaway = 2385;
constexpr u32 kCmdExposureStrategy = 225; // an ISP command, not a key of the map: nothing is recorded
} // namespace

// Each getter reads its key through getParameter (the active record, else the ISP) and returns its
// result; each setter applies and records through setParameter (not flushed) and returns whether
// it returned 0. The value of a setter is only read.
#define SNS_KEY_GETTER(name, key)                                                                            \
    bool ISensorController::name(int& value)                                                                 \
    {                                                                                                        \
        return getParameter(key, value);                                                                     \
    }
#define SNS_KEY_SETTER(name, key)                                                                            \
    bool ISensorController::name(int& value)                                                                 \
    {                                                                                                        \
        return SNS_SUCCESS == setParameter(key, value, true);                                                \
    }
#define SNS_KEY_ACCESSORS(getter, setter, key) SNS_KEY_GETTER(getter, key) SNS_KEY_SETTER(setter, key)

SNS_KEY_ACCESSORS(getWDRSwitch, setWDRSwitch, kKeyWdrMode)
SNS_KEY_ACCESSORS(getWDRStrength, setWDRStrength, 2369)
SNS_KEY_ACCESSORS(getHLCSwitch, setHLCSwitch, 112)
SNS_KEY_ACCESSORS(getHLCStrength, setHLCStrength, 113)
SNS_KEY_ACCESSORS(getBLCSwitch, setBLCSwitch, 128)
SNS_KEY_ACCESSORS(getBLCStrength, setBLCStrength, 130)
SNS_KEY_ACCESSORS(getDefogSwitch, setDefogSwitch, 2400)
SNS_KEY_ACCESSORS(getDefogStrength, setDefogStrength, 2401)
SNS_KEY_ACCESSORS(get2DSwitch, set2DSwitch, 2304)
SNS_KEY_ACCESSORS(get2DMode, set2DMode, 2305)
SNS_KEY_ACCESSORS(get2DAutoMaxStrength, set2DAutoMaxStrength, 2306)
SNS_KEY_ACCESSORS(get2DManualMaxStrength, set2DManualMaxStrength, 2307)
SNS_KEY_ACCESSORS(get3DSwitch, set3DSwitch, 2308)
SNS_KEY_ACCESSORS(get3DMode, set3DMode, 2309)
SNS_KEY_ACCESSORS(get3DAutoMaxStrength, set3DAutoMaxStrength, 2312)
SNS_KEY_ACCESSORS(get3DManualMaxStrength, set3DManualMaxStrength, 2313)
SNS_KEY_GETTER(getMirrorValue, kKeyMirror)
SNS_KEY_GETTER(getBeaway, kKeyBeaway)

#undef SNS_KEY_ACCESSORS
#undef SNS_KEY_SETTER
#undef SNS_KEY_GETTER

// The day/night mode; true whatever the read gave (value untouched when it failed).
bool ISensorController::getDNMode(int& value)
{
    getParameter(kKeyDnMode, value);
    return true;
}

bool ISensorController::setDNMode(int value)
{
    return SNS_SUCCESS == setParameter(kKeyDnMode, value, true);
}

// Mirror is saved at once: a successful set flushes the active scheme (the flush result is not
// part of the answer). false, with nothing written, when the set failed.
bool ISensorController::setMirrorMode(int value)
{
    if (SNS_SUCCESS != setParameter(kKeyMirror, value, true)) {
        return false;
    }
    flush();
    return true;
}

// Answers 0 (false) in every case, whatever the engine did: hosts read no result from it.
bool ISensorController::setBeaway(int& value)
{
    setParameter(kKeyBeaway, value, true);
    return false;
}

// The ISP's current WDR mode, not the recorded one.
bool ISensorController::getWDR(int& value)
{
    return SNS_SUCCESS == doIaCmd(kKeyWdrMode, IA_CMD_OPT_GET, &value);
}

bool ISensorController::setExposureStrategy(int& strategy)
{
    return SNS_SUCCESS == doIaCmd(kCmdExposureStrategy, IA_CMD_OPT_SET, &strategy);
}

// Execution status of any ISP command.
bool ISensorController::getCmdExecStatus(int cmd, int& status)
{
    return SNS_SUCCESS == doIaCmd(static_cast<u32>(cmd), IA_CMD_OPT_EXEC_STATUS, &status);
}

// Whether WDR items are offered; the next init builds the style and factory set from it first.
void ISensorController::setShowWDRFalg(bool flag)
{
    m_bShowWDRFalg = flag;
}

bool ISensorController::getShowWDRFalg(bool& flag)
{
    flag = m_bShowWDRFalg;
    return true;
}

// The Beaway offer flag is one for the whole process: this sets it for every channel.
void ISensorController::setShowBeawayFalg(bool flag)
{
    setshowBeawayFalg(flag);
}

bool ISensorController::getShowBeawayFalg(bool& flag)
{
    flag = getshowBeawayFalg();
    return true;
}

// Lens lock record; always 0.
int ISensorController::getSensorZoomFocusParam(SensorZoomFocusParam& out)
{
    out = m_objZoomFocusParam;
    return 0;
}

// Always 0. The atomic copy of the lock is what doIaCmd reads before each lens command, also on
// the scheduler thread, so it changes together with the record.
int ISensorController::setSensorZoomFocusParam(SensorZoomFocusParam& in)
{
    m_objZoomFocusParam = in;
    m_bZoomFocusLocked = in.getLockZoomFocusEnable();
    return 0;
}
