// Parameter schemes: switching the active scheme, host selection of scheme and mode, and restores.
#include "ISensorController.h"

#include "ControllerLock.h"
#include "KeyCodes.h"
#include "SensorReport.h"

#include <cstring>

namespace
{

constexpr char kReportUnit[] = "ISensorController";

} // namespace

int ISensorController::switch_to(int p_nScheme, bool p_bAll)
{
    // Sets the bit for a direct caller; the caller's own claim when it has claimed it.
    const BusyClaim objSwitching = BusyClaim::take(*this, STATE_SWITCHING);

    // An index beyond the factory slot would address memory behind the table.
    if (!SNS_ASSERT(m_ppUserKeyVal != nullptr && p_nScheme >= 0 && (u32)p_nScheme <= m_stSysConf.nSchemeSum,
                    "NULL != m_ppUserKeyVal && p_nScheme >= 0 && (u32)p_nScheme <= m_stSysConf.nSchemeSum",
                    "p_nScheme(%d)\n", p_nScheme)) {
        return -1;
    }

    m_nLastScheme = m_nCurScheme.load();
    m_nCurScheme = p_nScheme;

    KeyVal* pScheme = m_ppUserKeyVal[p_nScheme];
    if (p_bAll) {
        setParameters(pScheme, m_nKeyValSum, false);
    } else {
        // While STATE_SWITCHING is set the engine compares with m_nLastScheme's record.
        SNS_ASSERT(SNS_SUCCESS == setParameters(pScheme, m_nKeyValSum, true),
                   "SNS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, true)",
                   "m_nCurScheme(%d) m_nKeyValSum(%d)\n", m_nCurScheme.load(), m_nKeyValSum);
    }

    return SNS_SUCCESS;
}

// Licence-plate switch: makes p_nScheme active and sends all of a copy of it in which KEY_DN_MODE is
// 0, so the scheme keeps its stored day/night mode. STATE_SWITCHING is claimed or taken over as in
// switch_to. Returns 0, or -1 without change when the index or the arrays are not usable.
int ISensorController::LPR_switch_to(int p_nScheme)
{
    const BusyClaim objSwitching = BusyClaim::take(*this, STATE_SWITCHING);

    if (!SNS_ASSERT(m_ppUserKeyVal != nullptr && m_pstKeyValLpr != nullptr && p_nScheme >= 0 &&
                        (u32)p_nScheme <= m_stSysConf.nSchemeSum,
                    "NULL != m_ppUserKeyVal && NULL != m_pstKeyValLpr && p_nScheme >= 0 && "
                    "(u32)p_nScheme <= m_stSysConf.nSchemeSum",
                    "p_nScheme(%d)\n", p_nScheme)) {
        return -1;
    }

    m_nLastScheme = m_nCurScheme.load();
    m_nCurScheme = p_nScheme;

    std::memcpy(m_pstKeyValLpr, m_ppUserKeyVal[p_nScheme], sizeof(KeyVal) * m_nKeyValSum);
    for (u32 i = 0; i < m_nKeyValSum; ++i) {
        if (m_pstKeyValLpr[i].key == KEY_DN_MODE) {
            m_pstKeyValLpr[i].value = 0;
            break;
        }
    }
    setParameters(m_pstKeyValLpr, m_nKeyValSum, false);

    return SNS_SUCCESS;
}

bool ISensorController::setParamScheme(int p_nScheme)
{
    ControllerLock guard(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    if (guard.refusedWhenNested(__func__)) {
        return false;
    }
    if (!SNS_ASSERT(p_nScheme >= 0 && (u32)p_nScheme <= m_stSysConf.nSchemeSum,
                    "p_nScheme >= 0 && (u32)p_nScheme <= m_stSysConf.nSchemeSum", "p_nScheme(%d)\n",
                    p_nScheme)) {
        return false;
    }
    const BusyClaim objSwitching = BusyClaim::wait(*this, STATE_SWITCHING);
    return SNS_SUCCESS == switch_to(p_nScheme, false);
}

bool ISensorController::getParamScheme(int& p_nScheme)
{
    ControllerLock guard(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    p_nScheme = m_nCurScheme;
    return true;
}

// The mode is stored while STATE_SWITCHING is claimed, so a scheduler switch either ends before it or
// sees the new mode when it claims the bit.
bool ISensorController::setParamMode(int p_nMode)
{
    ControllerLock guard(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    if (guard.refusedWhenNested(__func__)) {
        return false;
    }
    SNS_ASSERT((u32)p_nMode <= 1, "0 == p_nMode || 1 == p_nMode", "p_nMode(%d)\n", p_nMode);
    const BusyClaim objSwitching = BusyClaim::wait(*this, STATE_SWITCHING);
    m_nParamMode = p_nMode;
    return true;
}

bool ISensorController::getParamMode(int& p_nMode)
{
    ControllerLock guard(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    p_nMode = m_nParamMode;
    return true;
}

int ISensorController::restore(int p_nKey)
{
    ControllerLock guard(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    if (guard.refusedWhenNested(__func__)) {
        return -1;
    }
    const int nCur = m_nCurScheme;
    int nPos = -1;
    if (m_ppUserKeyVal != nullptr && nCur >= 0 && (u32)nCur <= m_stSysConf.nSchemeSum) {
        KeyVal* pScheme = m_ppUserKeyVal[nCur];
        for (u32 i = 0; i < m_nKeyValSum; ++i) {
            if (pScheme[i].key == (u32)p_nKey) {
                nPos = (int)i;
                break;
            }
        }
    }
    if (!SNS_ASSERT(-1 != nPos, "-1 != nPos", "restore key(%d) failed! make sure it is sensor ui key \n",
                    p_nKey)) {
        return -1;
    }
    return setParameters(&m_ppUserKeyVal[nCur][nPos], 1, false);
}

bool ISensorController::restoreAeMode()
{
    if (m_bHasLens && restore(KEY_AUTO_FOCUS_MODE) != 0) {
        return false;
    }
    if (m_bThermal) {
        return true;
    }
    return restore(KEY_EXPOSE_MODE) == 0;
}
