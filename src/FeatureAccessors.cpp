// Typed feature accessors: one key each through the parameter engine, a few direct ISP calls,
// the feature-offer flags and the lens lock record.
#include "ISensorController.h"

#include "KeyCodes.h"

#include "isp.h"

// One macro per direction, so that every key's pair of accessors is one line of the table below.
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

bool ISensorController::getDNMode(int& value)
{
    getParameter(KEY_DN_MODE, value);
    return true;
}

bool ISensorController::setDNMode(int value)
{
    return SNS_SUCCESS == setParameter(KEY_DN_MODE, value, true);
}

// Mirror is saved at once, not left for the next flush.
bool ISensorController::setMirrorMode(int value)
{
    if (SNS_SUCCESS != setParameter(KEY_MIRROR, value, true)) {
        return false;
    }
    flush();
    return true;
}

// Hosts read no result from it, so none is given.
bool ISensorController::setBeaway(int& value)
{
    setParameter(KEY_BEAWAY, value, true);
    return false;
}

bool ISensorController::getWDR(int& value)
{
    return SNS_SUCCESS == doIaCmd(KEY_WDR_MODE, IA_CMD_OPT_GET, &value);
}

bool ISensorController::setExposureStrategy(int& strategy)
{
    return SNS_SUCCESS == doIaCmd(IA_CMD_EXPOSURE_STRATEGY, IA_CMD_OPT_SET, &strategy);
}

bool ISensorController::getCmdExecStatus(int cmd, int& status)
{
    return SNS_SUCCESS == doIaCmd(static_cast<u32>(cmd), IA_CMD_OPT_EXEC_STATUS, &status);
}

void ISensorController::setShowWDRFalg(bool flag)
{
    m_bShowWDRFalg = flag;
}

bool ISensorController::getShowWDRFalg(bool& flag)
{
    flag = m_bShowWDRFalg;
    return true;
}

void ISensorController::setShowBeawayFalg(bool flag)
{
    setshowBeawayFalg(flag);
}

bool ISensorController::getShowBeawayFalg(bool& flag)
{
    flag = getshowBeawayFalg();
    return true;
}

int ISensorController::getSensorZoomFocusParam(SensorZoomFocusParam& out)
{
    out = m_objZoomFocusParam;
    return 0;
}

// The atomic copy of the lock is what doIaCmd reads before each lens command, also on the
// scheduler thread, so it changes together with the record.
int ISensorController::setSensorZoomFocusParam(SensorZoomFocusParam& in)
{
    m_objZoomFocusParam = in;
    m_bZoomFocusLocked = in.getLockZoomFocusEnable();
    return 0;
}
