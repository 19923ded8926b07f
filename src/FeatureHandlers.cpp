// Handlers of the features that need the video side or a whole ISP record, and the Beaway flag.
#include "ISensorController.h"

#include "DayNightRecords.h"
#include "KeyCodes.h"
#include "SensorReport.h"

#include "DeviceType.h"
#include "isp.h"

#include <iterator>

namespace
{

constexpr char kReportUnit[] = "ISensorController";

// NOTIFY_WDR_CHANGE tells the video side that a WDR mode change starts (0) and ends (1).
constexpr int kWdrChangeStarts = 0;
constexpr int kWdrChangeEnds = 1;
// A single-thermal machine serves its sensor as channel 2, but its video side knows it as 1.
constexpr int kSingleThermalVideoChannel = 1;

u32 valueAt(const void* p_pVal)
{
    return *static_cast<const u32*>(p_pVal);
}

void storeValue(void* p_pVal, u32 value)
{
    *static_cast<u32*>(p_pVal) = value;
}

} // namespace

std::atomic<bool> g_bShoWBeawayFalg{true};

// Stores the process-wide Beaway offer flag.
void setshowBeawayFalg(bool p_bShow)
{
    g_bShoWBeawayFalg = p_bShow;
}

// The process-wide Beaway offer flag.
bool getshowBeawayFalg()
{
    return g_bShoWBeawayFalg;
}

int ISensorController::notifyToVideo(int key, int value)
{
    const VideoStreamModule* pVideo = m_pVideoStreamModule.load();
    if (pVideo == nullptr) {
        return 0;
    }
    const int nChannel = m_objMachineInfo.getDeviceType() == DeviceType::THERMAL_DEVICE
                             ? kSingleThermalVideoChannel
                             : m_nCameraID;
    return pVideo->notifySensorParam(nChannel, key, value);
}

// WDR mode. Not offered on this channel: the value becomes 0, nothing is sent, 0. Otherwise the
// video side hears of the change before and after the ISP call, and its answer is the result.
int ISensorController::doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    if (!SNS_ASSERT(p_pVal != nullptr, "NULL != p_pVal")) {
        return -1;
    }
    if (!m_bShowWDRFalg) {
        storeValue(p_pVal, 0);
        return 0;
    }
    notifyToVideo(NOTIFY_WDR_CHANGE, kWdrChangeStarts);
    const int nRet = notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(valueAt(p_pVal)));
    SNS_ASSERT(SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal),
               "SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)");
    notifyToVideo(NOTIFY_WDR_CHANGE, kWdrChangeEnds);
    return nRet;
}

int ISensorController::doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    if (!SNS_ASSERT(p_pVal != nullptr, "NULL != p_pVal")) {
        return -1;
    }
    SNS_ASSERT(SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal),
               "SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)");
    return notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(valueAt(p_pVal)));
}

// Image stabilisation switch: the video side first, then the ISP, whose answer is the result.
int ISensorController::doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    if (!SNS_ASSERT(p_pVal != nullptr, "NULL != p_pVal")) {
        return -1;
    }
    SNS_ASSERT(SNS_SUCCESS == notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(valueAt(p_pVal))),
               "SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)");
    return doIaCmd(p_nKey, p_nDir, p_pVal);
}

int ISensorController::doIaCmd_PanoTuning(u32 p_nKey, u32, void* p_pVal)
{
    if (!SNS_ASSERT(p_pVal != nullptr, "NULL != p_pVal")) {
        return -1;
    }
    const int nKey = static_cast<int>(p_nKey);
    const int nVal = static_cast<int>(valueAt(p_pVal));
    SNS_ASSERT(SNS_SUCCESS == notifyToVideo(nKey, nVal), "SNS_SUCCESS == notifyToVideo(nKey, nVal)");
    return 0;
}

// Mirror: the video side first, then the ISP with a copy, so the ISP never writes into the
// caller's array.
int ISensorController::doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    if (!SNS_ASSERT(p_pVal != nullptr, "NULL != p_pVal")) {
        return -1;
    }
    u32 nMirror = valueAt(p_pVal);
    SNS_ASSERT(SNS_SUCCESS == notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(nMirror)),
               "SNS_SUCCESS == notifyToVideo(p_nKey, nMirror)");
    return doIaCmd(p_nKey, p_nDir, &nMirror);
}

int ISensorController::doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    if (!SNS_ASSERT(p_pVal != nullptr, "NULL != p_pVal")) {
        return -1;
    }
    if (!getshowBeawayFalg()) {
        storeValue(p_pVal, 0);
        return 0;
    }
    u32 nBeaway = valueAt(p_pVal);
    SNS_ASSERT(SNS_SUCCESS == notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(nBeaway)),
               "SNS_SUCCESS == notifyToVideo(p_nKey, nBeaway)");
    return doIaCmd(p_nKey, p_nDir, &nBeaway);
}

// Day/night thresholds: the ISP takes the whole record, so the key's field gets the new value and
// the others come from the active record (0 when absent). During a reload of the active scheme
// the ISP's answer is ignored.
int ISensorController::doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    if (!SNS_ASSERT(p_pVal != nullptr, "NULL != p_pVal")) {
        return -1;
    }
    const u32 nScheme = static_cast<u32>(m_nCurScheme.load());
    ia_dn_thr_st stRecord{};
    for (const daynight::ThrField& row : daynight::kThrFields) {
        u32 nField = 0;
        if (row.key == p_nKey) {
            nField = valueAt(p_pVal);
        } else {
            getKeyValFromCache(nScheme, row.key, nField);
        }
        stRecord.*(row.field) = nField;
    }
    SNS_TRACE("m_nCurScheme(%u) dn_thr_st.d2n_thr(%u) dn_thr_st.n2d_thr(%u)  dn_thr_st.dn_sensitivity(%u)\n",
              nScheme, stRecord.d2n_thr, stRecord.n2d_thr, stRecord.dn_sensitivity);
    const int nRet = doIaCmd(p_nKey, p_nDir, &stRecord);
    return hasState(STATE_RELOADING) ? 0 : nRet;
}

int ISensorController::doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    if (!SNS_ASSERT(p_pVal != nullptr, "NULL != p_pVal")) {
        return -1;
    }
    const daynight::TimeField* pOwn = daynight::findField(daynight::kTimeFields, p_nKey);
    if (pOwn == nullptr) {
        pOwn = &daynight::kTimeFields[std::size(daynight::kTimeFields) - 1];
    }
    const u32 nScheme = static_cast<u32>(m_nCurScheme.load());
    ia_dn_time_st stRecord{};
    for (const daynight::TimeField& row : daynight::kTimeFields) {
        u32 nField = 0;
        if (&row == pOwn) {
            nField = valueAt(p_pVal);
        } else {
            getKeyValFromCache(nScheme, row.key, nField);
        }
        stRecord.*(row.field) = nField;
    }
    SNS_TRACE("m_nCurScheme(%u) dn_time_st.d2n_hour(%u) dn_time_st.d2n_min(%u) dn_time_st.n2d_hour(%u) "
              "dn_time_st.n2d_min(%u) \n",
              nScheme, stRecord.d2n_hour, stRecord.d2n_min, stRecord.n2d_hour, stRecord.n2d_min);
    return doIaCmd(p_nKey, p_nDir, &stRecord);
}

// The test keys go to the video side alone; its answer does not matter.
int ISensorController::test_debugParam(u32 p_nKey, u32, void* p_pVal)
{
    if (!SNS_ASSERT(p_pVal != nullptr, "NULL != p_pVal")) {
        return -1;
    }
    notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(valueAt(p_pVal)));
    return 0;
}
