// Controller start-up, shut-down and factory reset: configuration, arrays, scheme files, thread.
#include "ISensorController.h"
#include "SensorFile.h"
#include "SensorKeyVal.h"
#include "sensor.h"

#include "ControllerLock.h"
#include "DevicePath.h"
#include "MachineFiles.h"
#include "KeyCodes.h"
#include "ParamFiles.h"
#include "RegularFile.h"
#include "SensorReport.h"
#include "StyleLoad.h"

#include "DeviceType.h"
#include "ModuleConfigure.h"
#include "VideoParams.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr char kReportUnit[] = "ISensorController";


// Tokens of the module detail text.
constexpr char kTokenLimitedIrPower[] = "(isInfrared=17)";
constexpr char kTokenNoInfrared[] = "(isInfrared=0)";
constexpr char kTokenInfrared[] = "(isInfrared=1)";
constexpr char kTokenLensId[] = "lensId";

constexpr int kDeviceTypeLpr = 8;        // licence-plate cameras
constexpr int kDebugLevelModuleList = 5; // above it a factory reset re-reads the module list

// Scheme 1 of a licence-plate camera starts as the factory set with these values (first entry of
// each key).
constexpr int kLprScheme = 1;
struct KeyDefault {
    u32 key;
    u32 value;
};
constexpr KeyDefault kLprSchemeValues[] = {
    {KEY_DN_MODE, 0}, {KEY_MAX_SHUTTER, 18}, {KEY_METER_AREA, 1}, {KEY_IR_MODE, 2}, {KEY_IR_MANUAL_STRG_NEAR, 40},
};

// Low-resolution streams on these chips cannot carry the Beaway overlay.
const char* const kBeawayLimitedModels[] = {"Hi3516AV200", "Hi3516AV200Thermal"};
constexpr int kBeawayLimitedEncoder = 1;
constexpr int kBeawayLimitedMaxHeight = 255;

// True when no key appears twice among the p_nSum pairs of p_pArray.
bool keysUnique(const KeyVal* p_pArray, u32 p_nSum)
{
    std::vector<u32> keys(p_nSum);
    std::transform(p_pArray, p_pArray + p_nSum, keys.begin(), [](const KeyVal& kv) { return kv.key; });
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

void setFirstOfKey(KeyVal* p_pArray, u32 p_nSum, u32 p_nKey, u32 p_nValue)
{
    for (u32 i = 0; i < p_nSum; ++i) {
        if (p_pArray[i].key == p_nKey) {
            p_pArray[i].value = p_nValue;
            return;
        }
    }
}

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

std::string boundedText(const char* p_szText, size_t p_nSize)
{
    return std::string(p_szText, strnlen(p_szText, p_nSize));
}

// The parts of init and uinit report as init and uinit themselves, whoever calls them.
constexpr report::Origin kInitOrigin{"init", "bool ISensorController::init(const ModuleConfigure&)"};
constexpr report::Origin kUinitOrigin{"uinit", "void ISensorController::uinit()"};

} // namespace

// Starts the controller for its channel: configuration and merged style, factory set, scheme
// arrays and files, key-command map, first scheme, one scheduler cycle, the thread, and the offer
// flags from the video side. Failed steps are reported and passed over; returns true. Host calls
// that overlap the start wait for its locked part; a second init without uinit first releases what
// the first one built; an init while another thread's init is still finishing is refused.
bool ISensorController::init(const ModuleConfigure& p_objModuleConfigure)
{
    MachineInfo objMachineInfo;
    {
        ControllerLock objLock(m_objMutex, m_nLockState, kReportUnit, __LINE__);
        if (!startLocked(p_objModuleConfigure, objMachineInfo)) {
            return true;
        }
    }
    finishStart(objMachineInfo);
    return true;
}

namespace
{
// Records in each existing scheme file, for the report of what a rebuild replaced.
std::vector<INT64> storedRecords(const ISensorController& p_objController, u32 p_nSchemeSum)
{
    std::vector<INT64> records(p_nSchemeSum, -1);
    for (u32 k = 0; k < p_nSchemeSum; ++k) {
        const std::string strPath = devpath::map(p_objController.schemeFileName(static_cast<int>(k)));
        regularfile::File file;
        if (access(strPath.c_str(), F_OK) == 0) {
            records[k] = file.openRead(strPath) ? file.length() / static_cast<INT64>(sizeof(KeyVal)) : 0;
        }
    }
    return records;
}
} // namespace

// Steps 1 to 13 of init, with m_objMutex held; p_objMachineInfo gets step 7's machine information.
// false when the start is refused.
bool ISensorController::startLocked(const ModuleConfigure& p_objModuleConfigure,
                                    MachineInfo& p_objMachineInfo)
{
    const report::Origin& reportOrigin = kInitOrigin;
    if (hasState(STATE_INITING)) {
        SNS_WARN("init refused: another start of channel %d is still running\n", m_nCameraID);
        return false;
    }
    if (hasState(STATE_READY)) {
        SNS_WARN("init without uinit: the running start of channel %d is released first\n", m_nCameraID);
        releaseLocked();
    }

    // 1
    clearState(STATE_READY);
    setState(STATE_INITING);

    // 2
    bool bStyleWhole = false;
    SNS_ASSERT(SNS_SUCCESS == initSysConf(m_nCameraID, p_objModuleConfigure, &m_stSysConf, bStyleWhole),
               "SNS_SUCCESS == initSysConf(m_nCameraID,p_objModuleConfigure, &m_stSysConf)");
    const u32 nSchemeSum = m_stSysConf.nSchemeSum;

    // 3: both hold the most parameters a style may carry, the size of the key-command array. The
    // same at every start (m_nKeyCmdSum shrinks to the table's rows once the map is built), so the
    // files a first start writes keep their layout at every later one.
    const u32 nCapacity = kKeyValSumMax;
    std::unique_ptr<KeyVal[]> pFirstFactory(new KeyVal[nCapacity]());
    m_pFctKeyVal = pFirstFactory.get();
    m_pstKeyValLpr = new KeyVal[nCapacity]();

    // 4
    m_nKeyValSum = 0;
    SNS_ASSERT(SNS_SUCCESS == getFctData(m_nCameraID, m_stSysConf.szUIStyle, m_pFctKeyVal, &m_nKeyValSum,
                                         m_bShowWDRFalg, nCapacity),
               "SNS_SUCCESS == getFctData(m_nCameraID,m_stSysConf.szUIStyle, m_pFctKeyVal, "
               "&m_nKeyValSum,m_bShowWDRFalg)",
               "m_nKeyValSum(%d)\n", m_nKeyValSum);
    m_nKeyValSum = std::min(m_nKeyValSum, nCapacity);
    // A style that broke off gives a shorter layout; saving it would drop the values of the keys it
    // lost, so nothing stored is rewritten until a start with a whole style.
    m_bStyleDamaged = !bStyleWhole || m_nKeyValSum == 0;
    if (m_bStyleDamaged) {
        SNS_LOG_ENTRY("style of channel %d damaged (%u parameters): stored values are kept, flush refused\n",
                      m_nCameraID, m_nKeyValSum);
    }

    // 5: array i of the table begins at entry i * m_nKeyValSum of one block; the table's first
    // pointer owns the block.
    KeyVal* pBlock = new KeyVal[static_cast<size_t>(nSchemeSum + 1) * m_nKeyValSum]();
    m_ppUserKeyVal = new KeyVal*[nSchemeSum + 1];
    for (u32 i = 0; i <= nSchemeSum; ++i) {
        m_ppUserKeyVal[i] = pBlock + static_cast<size_t>(i) * m_nKeyValSum;
    }
    std::copy(m_pFctKeyVal, m_pFctKeyVal + m_nKeyValSum, m_ppUserKeyVal[nSchemeSum]);
    m_pFctKeyVal = m_ppUserKeyVal[nSchemeSum];
    pFirstFactory.reset();

    // 6: files of another layout version are rebuilt from the factory set in step 9; not while the
    // style is damaged, whose layout would be the one they are rebuilt in. A save killed before its
    // rename left its temporary file: gone before anything is read.
    removeVersionSaveLeftover();
    u32 nStoredVersion = 0;
    const bool bVersionOk = SNS_SUCCESS == getVersion(&nStoredVersion) && nStoredVersion == m_nVersion;
    if (!bVersionOk && !m_bStyleDamaged) {
        SNS_WARN("check the sensor version,   local(%u) --> libvesper.so(%u), source the cmd: rm -rf "
                 "/mnt/mtd/code/config*/sensor*\n",
                 nStoredVersion, m_nVersion);
        const std::vector<INT64> before = storedRecords(*this, nSchemeSum);
        removeSchemeFiles();
        const std::vector<INT64> after = storedRecords(*this, nSchemeSum);
        for (u32 k = 0; k < nSchemeSum; ++k) {
            if (before[k] >= 0 && after[k] < 0) {
                SNS_LOG_ENTRY(
                    "scheme file %s rebuilt from the factory set (stored layout version %u, expected "
                    "%u): %lld stored values replaced\n",
                    schemeFileName(static_cast<int>(k)).c_str(), nStoredVersion, m_nVersion,
                    static_cast<long long>(before[k]));
            }
        }
    }

    // 7
    machinefiles::readMachineInfo(p_objMachineInfo);
    DeviceType objDeviceType;
    objDeviceType.setDeviceTypeId(p_objMachineInfo.getDeviceType());

    // 8: these flags are only ever set (lens only ever cleared) for the object's life.
    const std::string strDetail =
        boundedText(m_stSysConf.moduleConfig.szDetail, sizeof(m_stSysConf.moduleConfig.szDetail));
    if (strDetail.find(kTokenLimitedIrPower) != std::string::npos) {
        std::printf("#### m_bisLimitedIrPower is true!\n");
        m_bisLimitedIrPower = true;
    }
    if (!detailHasLens(strDetail)) {
        m_bHasLens = false;
    }
    if (objDeviceType.getDeviceTypeId() == kDeviceTypeLpr &&
        strDetail.find(kTokenNoInfrared) == std::string::npos &&
        strDetail.find(kTokenInfrared) == std::string::npos) {
        m_bLPRMode = true;
    }

    // 9
    for (u32 k = 0; k < nSchemeSum; ++k) {
        const std::string strName = schemeFileName(static_cast<int>(k));
        removeSaveLeftover(strName);
        if (access(devpath::map(strName).c_str(), F_OK) != 0) {
            const KeyVal* pSource = m_pFctKeyVal;
            if (m_bLPRMode) {
                if (k == kLprScheme) {
                    std::copy(m_pFctKeyVal, m_pFctKeyVal + m_nKeyValSum, m_pstKeyValLpr);
                    for (const KeyDefault& stValue : kLprSchemeValues) {
                        setFirstOfKey(m_pstKeyValLpr, m_nKeyValSum, stValue.key, stValue.value);
                    }
                    pSource = m_pstKeyValLpr;
                }
            } else if (k == 0) {
                // In the factory set in memory as well: a reset to it keeps the fixed scheme mode.
                setKeyValToCache(nSchemeSum, KEY_SCHEME_MODE, 0, true);
            }
            keyValToFile(strName.c_str(), pSource, m_nKeyValSum);
        }
        loadSchemeArray(strName, m_ppUserKeyVal[k], m_pFctKeyVal, m_nKeyValSum, SNS_ORIGIN);
        if (k == 0) {
            u32 nMode = 0;
            if (getKeyValFromCache(0, KEY_SCHEME_MODE, nMode) >= 0) {
                m_bTimeScheme = nMode == 1;
                m_bDNScheme = nMode == 2;
            }
        }
    }

    // The arrays' keys are fixed from here on. When none holds a key twice, an entry holding the
    // key a lookup wants is its first, so the record lookups may try the expected entry first.
    bool bUnique = true;
    for (u32 k = 0; k <= nSchemeSum; ++k) {
        bUnique = bUnique && keysUnique(m_ppUserKeyVal[k], m_nKeyValSum);
    }
    m_bLayoutKeysUnique = bUnique;

    // 10: a damaged start stores no version, so the next whole start still sees a stale one.
    if (!m_bStyleDamaged) {
        SNS_ASSERT(SNS_SUCCESS == setVersion(m_nVersion), "SNS_SUCCESS == setVersion(m_nVersion)",
                   "m_nVersion(%d)\n", m_nVersion);
    }

    // 11, 12
    buildKeyCmdMap();
    m_pstKeyValTmp = new KeyVal[m_nKeyValSum]();

    // 13: no scheme was active, so every entry is applied.
    if (!m_bDNScheme && !m_bTimeScheme) {
        switch_to(0, false);
    }
    return true;
}

// Steps 14 to 18 of init: the scheduler cycle takes m_objMutex itself when it is free, and its
// pause must not hold host calls back.
void ISensorController::finishStart(const MachineInfo& p_objMachineInfo)
{
    const report::Origin& reportOrigin = kInitOrigin;
    // 14, 15
    sensorThread();
    SNS_ASSERT(m_pSensorThread != nullptr && m_pSensorThread->start(), "m_pSensorThread->start()");

    // 16, 17: without a video side both flags stay offered.
    m_bShowWDRFalg = true;
    setshowBeawayFalg(true);
    if (m_pVideoStreamModule != nullptr) {
        std::vector<AVStreamParam> streams;
        m_pVideoStreamModule->getAVStreamParams(streams);
        const std::string& strModel = p_objMachineInfo.getHardwareModel();
        const bool bLimitedModel =
            std::any_of(std::begin(kBeawayLimitedModels), std::end(kBeawayLimitedModels),
                        [&strModel](const char* szModel) { return strModel == szModel; });
        for (const AVStreamParam& objStream : streams) {
            if (bLimitedModel && objStream.getVideoEncoderType() == kBeawayLimitedEncoder &&
                objStream.getVideoHeight() <= kBeawayLimitedMaxHeight) {
                setshowBeawayFalg(false);
            }
        }

        LimitedFramesWDRModeParam objWdrLimit;
        m_pVideoStreamModule->getLimitedFramesWDRModeParam(m_nCameraID, objWdrLimit);
        if (objWdrLimit.getLimitFramesModeId() == 0 && objWdrLimit.getLimitWdr() == 1) {
            m_bShowWDRFalg = false;
        }
    }

    // 18
    clearState(STATE_INITING);
    setState(STATE_READY);
    SNS_DBG("ISensorController::initSensor  success\n");
}

// Stops the thread and releases what init allocated; nothing unless the controller is ready.
// The flags init derives once, the WDR offer flag and the last schedule keep their values. Waits
// for a host call that holds m_objMutex; an uinit while an init is finishing is refused.
void ISensorController::uinit()
{
    ControllerLock objLock(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    if (hasState(STATE_INITING)) {
        SNS_WARN("uinit refused: the start of channel %d is still running\n", m_nCameraID);
        return;
    }
    releaseLocked();
}

// uinit's steps, with m_objMutex held.
void ISensorController::releaseLocked()
{
    const report::Origin& reportOrigin = kUinitOrigin;
    if (!hasState(STATE_READY)) {
        return;
    }
    m_bShutterPass = true;
    setState(STATE_UNINITING);

    SNS_ASSERT(m_pSensorThread != nullptr && m_pSensorThread->stop(), "m_pSensorThread->stop()");

    m_bLayoutKeysUnique = false;
    delete[] m_pstKeyValTmp;
    m_pstKeyValTmp = nullptr;
    delete[] m_pKeyCmdMap;
    m_pKeyCmdMap = nullptr;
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

namespace
{
void copyModule(const ModuleConfigure& p_objFrom, ModuleConfigure& p_objTo)
{
    p_objTo.setModuleId(p_objFrom.getModuleId());
    p_objTo.setParameters(p_objFrom.getParameters());
    p_objTo.setDetail(p_objFrom.getDetail());
}
} // namespace

// Factory reset under the controller's lock: the factory values are applied, the channel's scheme
// files removed and the controller restarted with scheme 0 recorded as active. Returns true; false,
// with a report and nothing done, when the controller is not started (a reset must not start it).
bool ISensorController::resetParameters()
{
    ControllerLock objLock(m_objMutex, m_nLockState, "ISensorController", __LINE__);
    if (!SNS_ASSERT(hasState(STATE_READY), "m_nStateFlags & STATE_READY",
                    "factory reset of channel %d refused: the controller is not started\n", m_nCameraID)) {
        return false;
    }
    // 1, 2: a scheduler switch already running must end first, or two switches would run at once.
    waitAndClaim(STATE_RESETTING);
    const u32 nSchemeSum = m_stSysConf.nSchemeSum;
    if (m_ppUserKeyVal != nullptr) {
        SNS_ASSERT(SNS_SUCCESS == switch_to(static_cast<int>(nSchemeSum), false),
                   "SNS_SUCCESS == switch_to(m_stSysConf.nSchemeSum)", "m_stSysConf.nSchemeSum(%d)\n",
                   nSchemeSum);
    }

    // 3, 4
    removeSchemeFiles();
    releaseLocked();

    // 5
    ModuleConfigure objModuleConfigure;
    objModuleConfigure.setModuleId(static_cast<int>(m_stSysConf.moduleConfig.nModuleId));
    objModuleConfigure.setParameters(
        boundedText(m_stSysConf.moduleConfig.szParameters, sizeof(m_stSysConf.moduleConfig.szParameters)));
    objModuleConfigure.setDetail(
        boundedText(m_stSysConf.moduleConfig.szDetail, sizeof(m_stSysConf.moduleConfig.szDetail)));
    updateDebugLevel();
    if (g_nDebugLevel > kDebugLevelModuleList) {
        MachineInfo objMachineInfo;
        machinefiles::readMachineInfo(objMachineInfo);
        std::list<ModuleConfigure> modules;
        machinefiles::readModules(objMachineInfo, modules);
        if (modules.empty()) {
            SNS_WARN("no module for hardware model(%s) code(%s) in %s, restarting with the channel's own "
                     "configuration\n",
                     objMachineInfo.getHardwareModel().c_str(), objMachineInfo.getHardwareCode().c_str(),
                     machinefiles::kModuleListFile);
        } else {
            copyModule(modules.front(), objModuleConfigure);
        }
    }

    // 6, 7: the restart is this reset's own, under the lock it holds.
    MachineInfo objStartInfo;
    const bool bStarted = startLocked(objModuleConfigure, objStartInfo);
    if (bStarted) {
        finishStart(objStartInfo);
    }
    SNS_ASSERT(bStarted, "init(objModuleConfigure)");
    m_nCurScheme = 0;
    clearState(STATE_RESETTING);
    return true;
}
