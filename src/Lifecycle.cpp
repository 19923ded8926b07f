// Controller start-up and shut-down: configuration, factory set and arrays, scheme files, map,
// first scheme, scheduler thread and offer flags; and their release.
#include "ISensorController.h"
#include "SensorFile.h"
#include "sensor.h"

#include "ControllerLock.h"
#include "KeyCmdTable.h"
#include "KeyIndex.h"
#include "Lifecycle.h"
#include "SchemeFiles.h"
#include "SensorReport.h"
#include "StyleLoad.h"

#include "DeviceType.h"
#include "VelmarTime.h"
#include "VideoParams.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr char kReportUnit[] = "ISensorController";

// How often an uinit looks whether another thread's init has finished.
constexpr long kInitTailPollMicroseconds = 1000;

// Tokens of the module detail text.
constexpr char kTokenLimitedIrPower[] = "(isInfrared=17)";
constexpr char kTokenNoInfrared[] = "(isInfrared=0)";
constexpr char kTokenInfrared[] = "(isInfrared=1)";
constexpr char kTokenLensId[] = "lensId";

// Low-resolution streams on these chips cannot carry the Beaway overlay.
const char* const kBeawayLimitedModels[] = {"Hi3516AV200", "Hi3516AV200Thermal"};
constexpr int kBeawayLimitedEncoder = 1;
constexpr int kBeawayLimitedMaxHeight = 255;

// A lens is fitted unless the detail text has no "lensId", no "=" and ")" after it, or a 0 right
// after that "=".
bool detailHasLens(const std::string& p_strDetail)
{
    const size_t nField = p_strDetail.find(kTokenLensId);
    if (nField == std::string::npos) {
        return false;
    }
    const size_t nEquals = p_strDetail.find('=', nField);
    if (nEquals == std::string::npos || p_strDetail.find(')', nEquals) == std::string::npos) {
        return false;
    }
    return std::atoi(p_strDetail.c_str() + nEquals + 1) != 0;
}

// A style element naming a key whose pair the engine refuses (its command carries a record) would
// stop every switch at that pair: such keys stay out of the factory set, and so of the layout.
// Returns the count kept, in order.
u32 dropRecordKeys(KeyVal* p_pPairs, u32 p_nSum, const report::Origin& reportOrigin)
{
    u32 nKept = 0;
    for (u32 i = 0; i < p_nSum; ++i) {
        if (keycmdtable::refusesOneValue(p_pPairs[i].key)) {
            SNS_WARN_AT(kReportUnit, reportOrigin,
                        "style parameter %u left out of the layout: its ISP command takes a record, not one "
                        "value\n",
                        p_pPairs[i].key);
            continue;
        }
        p_pPairs[nKept++] = p_pPairs[i];
    }
    return nKept;
}

} // namespace

bool ISensorController::init(const ModuleConfigure& p_objModuleConfigure)
{
    MachineInfo objMachineInfo;
    {
        ControllerLock objLock(m_objMutex, m_nLockState, kReportUnit, __LINE__);
        if (objLock.refusedWhenNested(__func__) || !startLocked(p_objModuleConfigure, objMachineInfo)) {
            return true;
        }
    }
    finishStart(objMachineInfo);
    return true;
}

// The part of init that must not overlap a host call, with m_objMutex held; p_objMachineInfo gets
// the machine information read on the way. false when the start is refused.
bool ISensorController::startLocked(const ModuleConfigure& p_objModuleConfigure,
                                    MachineInfo& p_objMachineInfo)
{
    const report::Origin& reportOrigin = lifecycle::kInitOrigin;
    if (hasState(STATE_INITING)) {
        SNS_WARN_AT(kReportUnit, reportOrigin, "init refused: another start of channel %d is still running\n",
                    m_nCameraID);
        return false;
    }
    if (hasState(STATE_READY)) {
        SNS_WARN_AT(kReportUnit, reportOrigin,
                    "init without uinit: the running start of channel %d is released first\n", m_nCameraID);
        releaseLocked();
    }
    clearState(STATE_READY);
    setState(STATE_INITING);

    bool bStyleWhole = false;
    SNS_ASSERT_AT(kReportUnit, reportOrigin,
                  SNS_SUCCESS == initSysConf(m_nCameraID, p_objModuleConfigure, &m_stSysConf, bStyleWhole,
                                             p_objMachineInfo),
                  "SNS_SUCCESS == initSysConf(m_nCameraID,p_objModuleConfigure, &m_stSysConf)");
    deriveFactorySet(bStyleWhole);
    // The licence-plate mode decides what a new scheme file holds, which the version check compares
    // the stored files with.
    readMachineTraits(p_objMachineInfo);
    const bool bVersionStored = removeStaleSchemeFiles();
    loadSchemeFiles();
    storeSchemeVersion(bVersionStored);
    // Every scheme file exists again: a factory reset before this start is complete.
    schemefiles::clearResetPending(*this);
    useSharedKeyCmdMap();
    m_pstKeyValTmp = new KeyVal[m_nKeyValSum]();

    // No scheme was active, so every entry is applied.
    if (!m_bDNScheme && !m_bTimeScheme) {
        switch_to(0, false);
    }
    return true;
}

// The factory set read from the dynamic style, and the parameter arrays: one per user scheme and
// the factory set as the last. A style that did not parse whole marks the start damaged.
void ISensorController::deriveFactorySet(bool p_bStyleWhole)
{
    const report::Origin& reportOrigin = lifecycle::kInitOrigin;
    const u32 nSchemeSum = m_stSysConf.nSchemeSum;
    // Both hold the most parameters a style may carry, the size of the key-command array. The
    // same at every start (m_nKeyCmdSum shrinks to the table's rows once the map is built), so the
    // files a first start writes keep their layout at every later one.
    const u32 nCapacity = kKeyValSumMax;
    std::unique_ptr<KeyVal[]> pFirstFactory(new KeyVal[nCapacity]());
    m_pFctKeyVal = pFirstFactory.get();
    m_pstKeyValLpr = new KeyVal[nCapacity]();

    m_nKeyValSum = 0;
    SNS_ASSERT_AT(kReportUnit, reportOrigin,
                  SNS_SUCCESS == getFctData(m_nCameraID, m_stSysConf.szUIStyle, m_pFctKeyVal, &m_nKeyValSum,
                                            m_bShowWDRFalg, nCapacity),
                  "SNS_SUCCESS == getFctData(m_nCameraID,m_stSysConf.szUIStyle, m_pFctKeyVal, "
                  "&m_nKeyValSum,m_bShowWDRFalg)",
                  "m_nKeyValSum(%d)\n", m_nKeyValSum);
    m_nKeyValSum = std::min(m_nKeyValSum, nCapacity);
    m_nKeyValSum = dropRecordKeys(m_pFctKeyVal, m_nKeyValSum, reportOrigin);
    // A style that broke off gives a shorter layout; saving it would drop the values of the keys it
    // lost, so nothing stored is rewritten until a start with a whole style.
    m_bStyleDamaged = !p_bStyleWhole || m_nKeyValSum == 0;
    if (m_bStyleDamaged) {
        SNS_LOG_ENTRY_AT(
            kReportUnit, reportOrigin,
            "style of channel %d damaged (%u parameters): stored values are kept, flush refused\n",
            m_nCameraID, m_nKeyValSum);
    }

    // Array i of the table begins at entry i * m_nKeyValSum of one block; the table's first
    // pointer owns the block. The block ends with room for the layout's key index, which the
    // table's extra last pointer names once the scheme files are loaded (null until then).
    KeyVal* pBlock =
        new KeyVal[static_cast<size_t>(nSchemeSum + 1) * m_nKeyValSum + keyindex::entries(m_nKeyValSum)]();
    m_ppUserKeyVal = new KeyVal*[nSchemeSum + 2];
    for (u32 i = 0; i <= nSchemeSum; ++i) {
        m_ppUserKeyVal[i] = pBlock + static_cast<size_t>(i) * m_nKeyValSum;
    }
    m_ppUserKeyVal[nSchemeSum + 1] = nullptr;
    std::copy(m_pFctKeyVal, m_pFctKeyVal + m_nKeyValSum, m_ppUserKeyVal[nSchemeSum]);
    m_pFctKeyVal = m_ppUserKeyVal[nSchemeSum];
}

// What the machine information (read by the configuration step) and the module detail text say of
// the camera: limited IR power, a lens, the licence-plate mode. These flags are only ever set (lens
// only ever cleared) for the object's life.
void ISensorController::readMachineTraits(const MachineInfo& p_objMachineInfo)
{
    DeviceType objDeviceType;
    objDeviceType.setDeviceTypeId(p_objMachineInfo.getDeviceType());

    const std::string strDetail =
        lifecycle::fieldText(m_stSysConf.moduleConfig.szDetail, sizeof(m_stSysConf.moduleConfig.szDetail));
    if (strDetail.find(kTokenLimitedIrPower) != std::string::npos) {
        std::printf("#### m_bisLimitedIrPower is true!\n");
        m_bisLimitedIrPower = true;
    }
    if (!detailHasLens(strDetail)) {
        m_bHasLens = false;
    }
    if (objDeviceType.getDeviceTypeId() == DeviceType::LPR &&
        strDetail.find(kTokenNoInfrared) == std::string::npos &&
        strDetail.find(kTokenInfrared) == std::string::npos) {
        m_bLPRMode = true;
    }
}

// The rest of init: the scheduler cycle takes m_objMutex itself when it is free, and its pause must
// not hold host calls back.
void ISensorController::finishStart(const MachineInfo& p_objMachineInfo)
{
    const report::Origin& reportOrigin = lifecycle::kInitOrigin;
    // One cycle on the calling thread decides the scheme of an automatic mode at once.
    sensorThread();
    SNS_ASSERT_AT(kReportUnit, reportOrigin, m_pSensorThread != nullptr && m_pSensorThread->start(),
                  "m_pSensorThread->start()");
    deriveOfferFlags(p_objMachineInfo);
    // Ready before no longer starting: an uinit waiting for this start must find it ready.
    setState(STATE_READY);
    clearState(STATE_INITING);
    SNS_DBG_AT(kReportUnit, reportOrigin, "ISensorController::initSensor  success\n");
}

// The WDR and Beaway offers, from what the video side streams; without a video side both stay
// offered.
void ISensorController::deriveOfferFlags(const MachineInfo& p_objMachineInfo)
{
    m_bShowWDRFalg = true;
    setshowBeawayFalg(true);
    const VideoStreamModule* pVideo = m_pVideoStreamModule.load(); // once: the host may swap it
    if (pVideo == nullptr) {
        return;
    }
    std::vector<AVStreamParam> streams;
    pVideo->getAVStreamParams(streams);
    const std::string& strModel = p_objMachineInfo.getHardwareModel();
    const bool bLimitedModel = std::any_of(std::begin(kBeawayLimitedModels), std::end(kBeawayLimitedModels),
                                           [&strModel](const char* szModel) { return strModel == szModel; });
    for (const AVStreamParam& objStream : streams) {
        if (bLimitedModel && objStream.getVideoEncoderType() == kBeawayLimitedEncoder &&
            objStream.getVideoHeight() <= kBeawayLimitedMaxHeight) {
            setshowBeawayFalg(false);
        }
    }

    LimitedFramesWDRModeParam objWdrLimit;
    pVideo->getLimitedFramesWDRModeParam(m_nCameraID, objWdrLimit);
    if (objWdrLimit.getLimitFramesModeId() == 0 && objWdrLimit.getLimitWdr() == 1) {
        m_bShowWDRFalg = false;
    }
}

// The flags init derives once, the WDR offer flag and the last schedule keep their values. An init
// still finishing runs its scheduler cycle and thread start without the lock, hence the wait.
void ISensorController::uinit()
{
    for (;;) {
        {
            ControllerLock objLock(m_objMutex, m_nLockState, kReportUnit, __LINE__);
            if (objLock.refusedWhenNested(__func__)) {
                return;
            }
            if (!hasState(STATE_INITING)) {
                releaseLocked();
                return;
            }
        }
        std::this_thread::yield();
        VelmarTime::wait(VelmarTime(0, kInitTailPollMicroseconds));
    }
}

// uinit's steps, with m_objMutex held.
void ISensorController::releaseLocked()
{
    const report::Origin& reportOrigin = lifecycle::kUinitOrigin;
    if (!hasState(STATE_READY)) {
        return;
    }
    m_bShutterPass = true;
    setState(STATE_UNINITING);

    SNS_ASSERT_AT(kReportUnit, reportOrigin, m_pSensorThread != nullptr && m_pSensorThread->stop(),
                  "m_pSensorThread->stop()");

    m_bLayoutKeysUnique = false;
    delete[] m_pstKeyValTmp;
    m_pstKeyValTmp = nullptr;
    releaseKeyCmdMap();
    if (m_ppUserKeyVal != nullptr) {
        delete[] m_ppUserKeyVal[0]; // the block of all arrays
        delete[] m_ppUserKeyVal;
    }
    delete[] m_pstKeyValLpr;
    m_pstKeyValLpr = nullptr;

    uinitSysConf(&m_stSysConf);
    // Released above; the module fields stay for a factory reset's restart.
    m_stSysConf.szUIStyle = nullptr;

    m_nParamMode = 1;
    m_nLastScheme = -1;
    m_nCurScheme = -1;
    m_nKeyValSum = 0;
    m_ppUserKeyVal = nullptr;
    m_pFctKeyVal = nullptr;

    clearState(STATE_UNINITING | STATE_READY);
}
