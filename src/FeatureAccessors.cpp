// Typed feature accessors: one key each through the parameter engine, a few direct ISP calls,
// the feature-offer flags and the lens lock record.
#include "ISensorController.h"

#include "KeyCodes.h"

#include "isp.h"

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

SNS_KEY_ACCESSORS(getWDRSwitch, setWDRSwitch, KEY_WDR_MODE)
SNS_KEY_ACCESSORS(getWDRStrength, setWDRStrength, KEY_WDR_STRG)
SNS_KEY_ACCESSORS(getHLCSwitch, setHLCSwitch, KEY_HLC_SWITCH)
SNS_KEY_ACCESSORS(getHLCStrength, setHLCStrength, KEY_HLC_STRG)
SNS_KEY_ACCESSORS(getBLCSwitch, setBLCSwitch, KEY_BLC_SWITCH)
SNS_KEY_ACCESSORS(getBLCStrength, setBLCStrength, KEY_BLC_STRG)
SNS_KEY_ACCESSORS(getDefogSwitch, setDefogSwitch, KEY_DEFLG_SWITCH)
SNS_KEY_ACCESSORS(getDefogStrength, setDefogStrength, KEY_DEFLG_STRG)
SNS_KEY_ACCESSORS(get2DSwitch, set2DSwitch, KEY_2D_NR_SWITCH)
SNS_KEY_ACCESSORS(get2DMode, set2DMode, KEY_2D_NR_MODE)
SNS_KEY_ACCESSORS(get2DAutoMaxStrength, set2DAutoMaxStrength, KEY_2D_NR_STRG_A)
SNS_KEY_ACCESSORS(get2DManualMaxStrength, set2DManualMaxStrength, KEY_2D_NR_STRG_M)
SNS_KEY_ACCESSORS(get3DSwitch, set3DSwitch, KEY_3D_NR_SWITCH)
SNS_KEY_ACCESSORS(get3DMode, set3DMode, KEY_3D_NR_MODE)
SNS_KEY_ACCESSORS(get3DAutoMaxStrength, set3DAutoMaxStrength, KEY_3D_NR_STRG_A)
SNS_KEY_ACCESSORS(get3DManualMaxStrength, set3DManualMaxStrength, KEY_3D_NR_STRG_M)
SNS_KEY_GETTER(getMirrorValue, KEY_MIRROR)
SNS_KEY_GETTER(getBeaway, KEY_BEAWAY)

#undef SNS_KEY_ACCESSORS
#undef SNS_KEY_SETTER
#undef SNS_KEY_GETTER

// The day/night mode; true whatever the read gave (value untouched when it failed).
bool ISensorController::getDNMode(int& value)
{
    getParameter(KEY_DN_MODE, value);
    return true;
}

bool ISensorController::setDNMode(int value)
{
    return SNS_SUCCESS == setParameter(KEY_DN_MODE, value, true);
}

// Mirror is saved at once: a successful set flushes the active scheme (the flush result is not
// part of the answer). false, with nothing written, when the set failed.
bool ISensorController::setMirrorMode(int value)
{
    if (SNS_SUCCESS != setParameter(KEY_MIRROR, value, true)) {
        return false;
    }
    flush();
    return true;
}

// Answers 0 (false) in every case, whatever the engine did: hosts read no result from it.
bool ISensorController::setBeaway(int& value)
{
    setParameter(KEY_BEAWAY, value, true);
    return false;
}

// The ISP's current WDR mode, not the recorded one.
bool ISensorController::getWDR(int& value)
{
    return SNS_SUCCESS == doIaCmd(KEY_WDR_MODE, IA_CMD_OPT_GET, &value);
}

bool ISensorController::setExposureStrategy(int& strategy)
{
    return SNS_SUCCESS == doIaCmd(IA_CMD_EXPOSURE_STRATEGY, IA_CMD_OPT_SET, &strategy);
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
