// UI resource accessors: the channel's dynamic style as text (built by DynamicStyle.cpp) and the
// resource file names.
#include "ISensorController.h"
#include "SensorFile.h"

#include "ControllerLock.h"
#include "DynamicStyleDoc.h"
#include "SensorReport.h"

#include "VelmarTime.h"

#include <string>

namespace
{
constexpr char kReportUnit[] = "ISensorController";

// The video side may be reconfiguring its streams; give it up to 30 x 50 ms before the style,
// whose ISP range reads would otherwise compete with it.
constexpr int kBusyPolls = 30;
constexpr long kBusyWaitMicroseconds = 50000;

// The entry with this id, else the first one; null for an empty table.
const UIResourceEntry* findUIResource(const SysConfig& p_stSysConf, int p_nId)
{
    if (p_stSysConf.pstUIResource == nullptr || p_stSysConf.nUIResourceSum == 0) {
        return nullptr;
    }
    for (u32 i = 0; i < p_stSysConf.nUIResourceSum; ++i) {
        if (p_stSysConf.pstUIResource[i].nId == p_nId) {
            return &p_stSysConf.pstUIResource[i];
        }
    }
    return &p_stSysConf.pstUIResource[0];
}

std::string textOrEmpty(const char* p_szText)
{
    return p_szText == nullptr ? std::string() : std::string(p_szText);
}
} // namespace

std::string ISensorController::getUIStyleFile()
{
    // Waiting happens before the lock so a busy video side does not hold up other callers. The
    // pointer is read once: the host may swap the video side meanwhile.
    if (const VideoStreamModule* pVideo = m_pVideoStreamModule.load()) {
        for (int i = 0; i < kBusyPolls && pVideo->isStreamBusy(); ++i) {
            VelmarTime::wait(VelmarTime(0, kBusyWaitMicroseconds));
        }
    }
    ControllerLock objLock(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    std::string strTmp;
    if (!hasState(STATE_READY)) {
        SNS_ERR("no style before init\n");
        return strTmp;
    }
    // The merged style is this start's own print, found within the bound when the start read its
    // factory set from it (a start that could not is marked damaged).
    const stylexml::Source eSource = m_bStyleDamaged ? stylexml::Source::Foreign : stylexml::Source::Own;
    SNS_ASSERT(SNS_SUCCESS ==
                   getDnaStyle(m_nCameraID, m_stSysConf.szUIStyle, strTmp, m_bShowWDRFalg, eSource),
               "SNS_SUCCESS == getDnaStyle(m_nCameraID,m_stSysConf.szUIStyle, strTmp,m_bShowWDRFalg)");
    return strTmp;
}

// Common resource file name of the entry with this id (else of the first entry). The library never
// fills the resource table, so this is usually empty: an empty table, a null name or a stopped
// controller give the empty text.
std::string ISensorController::getUICommonFile(int p_nId)
{
    ControllerLock objLock(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    if (!hasState(STATE_READY)) {
        return std::string();
    }
    const UIResourceEntry* pEntry = findUIResource(m_stSysConf, p_nId);
    return pEntry == nullptr ? std::string() : textOrEmpty(pEntry->szCommonFile);
}

// Language file name, with the same lookup and empty answers as getUICommonFile.
std::string ISensorController::getUILanguageFile(int p_nId)
{
    ControllerLock objLock(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    if (!hasState(STATE_READY)) {
        return std::string();
    }
    const UIResourceEntry* pEntry = findUIResource(m_stSysConf, p_nId);
    return pEntry == nullptr ? std::string() : textOrEmpty(pEntry->szLanguageFile);
}
