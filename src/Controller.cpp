// The controller object: construction, channel identity, state bits and the per-scheme records.
#include "ISensorController.h"

#include "ControllerLock.h"
#include "DeviceFamily.h"
#include "KeyIndex.h"
#include "MachineFiles.h"
#include "SensorReport.h"
#include "TimeWindow.h"

#include "DeviceType.h"
#include "SafePointer.h"

#include <cstdint>

namespace
{

constexpr char kReportUnit[] = "ISensorController";

constexpr char kThreadName[] = "SensorThread";
constexpr int kInitialKeyCmdSum = kKeyCmdCapacity; // until the map is built
constexpr int kNoSchedule = 255;
constexpr u32 kLayoutVersion = 8;

constexpr uint64_t kLatestTime = 2400; // 24:00
constexpr int kStartInvalid = 505;
constexpr int kEndInvalid = 506;
constexpr int kWindowEmpty = 507;

// No entry index is this large, so a lookup with it finds the first entry without a hint.
constexpr u32 kNoHint = UINT32_MAX;

} // namespace

std::atomic<int> ISensorController::m_nPassKeycmd{-1};
std::atomic<int> ISensorController::m_nChanneldDosomething{-1};

// Builds the object with its initial values, creates the scheduler thread (not started) and reads
// the machine information; a missing machine file leaves device type 0.
ISensorController::ISensorController()
    : m_stSysConf{}, m_nCameraID(1), m_objMutex(), m_pSensorThread(nullptr), m_nLastScheme(-1),
      m_nCurScheme(-1), m_nParamMode(1), m_ppUserKeyVal(nullptr), m_pstKeyValTmp(nullptr),
      m_pFctKeyVal(nullptr), m_nKeyValSum(0), m_pstKeyValLpr(nullptr), m_pKeyCmdMap(nullptr),
      m_nVersion(kLayoutVersion), m_pVideoStreamModule(nullptr), m_objMachineInfo(), m_nStateFlags(0),
      m_nKeyCmdSum(kInitialKeyCmdSum), m_nLastSchedule(kNoSchedule), m_bLPRMode(false), m_bShowWDRFalg(true),
      m_bTimeScheme(false), m_bDNScheme(false), m_bisLimitedIrPower(false), m_bHasLens(true),
      m_bShutterPass(false), m_bThermal(false), m_objZoomFocusParam(),
      m_bZoomFocusLocked(m_objZoomFocusParam.getLockZoomFocusEnable())
{
    m_pSensorThread =
        new GThread(SafePointer<GThread::Body>(new GThread::Body([this] { return sensorThread(); })),
                    kThreadName, GThread::emptyFun, GThread::emptyFun);
    m_nStateFlags = 0;
    machinefiles::readMachineInfo(m_objMachineInfo);
}

// Stops the scheduler thread and deletes it. A host that did not call uinit first still gets what
// init built released (nothing is released on a stopped controller). An object destroyed during
// its own init is the host's fault beyond repair: it is not waited for.
ISensorController::~ISensorController()
{
    {
        ControllerLock objLock(m_objMutex, m_nLockState, kReportUnit, __LINE__);
        if (!hasState(STATE_INITING)) {
            releaseLocked();
        }
    }
    if (m_pSensorThread != nullptr) {
        m_pSensorThread->stop();
        delete m_pSensorThread;
        m_pSensorThread = nullptr;
    }
}

// Sets the 1-based channel; a single-thermal machine always serves channel 2, whatever the id, and
// channel 2 of a thermal machine is the thermal sensor (the flag is never cleared). A channel
// outside 1 to kMaxChannelID is refused with a report and the channel stays as it was: file names,
// the ISP channel and the dynamic style all compute with it. So is any id while the controller is
// started or starting: its next flush would write another channel's file.
void ISensorController::setChannelID(int p_nChannelID)
{
    if (hasState(STATE_READY | STATE_INITING)) {
        SNS_WARN("setChannelID(%d) refused: channel %d is started, uinit first\n", p_nChannelID, m_nCameraID);
        return;
    }
    const int nDeviceType = m_objMachineInfo.getDeviceType();
    if (nDeviceType != DeviceType::THERMAL_DEVICE &&
        !SNS_ASSERT(p_nChannelID >= 1 && p_nChannelID <= kMaxChannelID,
                    "p_nChannelID >= 1 && p_nChannelID <= kMaxChannelID",
                    "p_nChannelID(%d) refused, channel %d kept\n", p_nChannelID, m_nCameraID)) {
        return;
    }
    m_nCameraID = nDeviceType == DeviceType::THERMAL_DEVICE ? devicefamily::kThermalChannel : p_nChannelID;
    if (devicefamily::isThermalChannel(m_nCameraID, nDeviceType)) {
        m_bThermal = true;
    }
}

// Stores the host's video-stream object; it stays the host's (borrowed).
void ISensorController::setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule)
{
    m_pVideoStreamModule = p_pVideoStreamModule;
}

int ISensorController::getSensorType()
{
    return static_cast<int>(m_stSysConf.moduleConfig.nModuleId);
}

// True while the controller is started (between init and uinit).
bool ISensorController::getSensorStatus()
{
    return hasState(STATE_READY);
}

void ISensorController::printDebugMsg() {}

int ISensorController::paramCheck()
{
    const int nScheme = m_nCurScheme;
    if (m_ppUserKeyVal == nullptr || nScheme < 0 || static_cast<u32>(nScheme) > m_stSysConf.nSchemeSum ||
        m_nKeyValSum < timewindow::kEntries) {
        SNS_WARN("no time window: m_nCurScheme(%d) m_nKeyValSum(%u)\n", nScheme, m_nKeyValSum);
        return kWindowEmpty;
    }
    const timewindow::Window window = timewindow::of(m_ppUserKeyVal[nScheme]);
    if (window.start > kLatestTime) {
        return kStartInvalid;
    }
    if (window.end > kLatestTime) {
        return kEndInvalid;
    }
    return window.start < window.end ? 0 : kWindowEmpty;
}

// Writes value for key into scheme's record. Returns the pair's index; -1 when the key is not in
// the record (or there are no records); -2 when bAnyScheme is false and scheme is not a user
// scheme, and also for a scheme beyond the factory slot, whose record does not exist.
int ISensorController::setKeyValToCache(u32 scheme, u32 key, u32 value, bool bAnyScheme)
{
    return setKeyValToCache(scheme, key, value, bAnyScheme, kNoHint);
}

int ISensorController::setKeyValToCache(u32 scheme, u32 key, u32 value, bool bAnyScheme, u32 hint)
{
    const u32 nSchemeSum = m_stSysConf.nSchemeSum;
    if (!bAnyScheme && scheme >= nSchemeSum) {
        return -2;
    }
    if (scheme > nSchemeSum) {
        SNS_ERR("no record for scheme(%u), nSchemeSum(%u)\n", scheme, nSchemeSum);
        return -2;
    }
    if (m_ppUserKeyVal == nullptr) {
        return -1;
    }
    KeyVal* pRecord = m_ppUserKeyVal[scheme];
    const int nIndex = keyindex::position(pRecord, m_nKeyValSum, key, hint, m_bLayoutKeysUnique,
                                          keyindex::ofTable(m_ppUserKeyVal, nSchemeSum));
    // A switch applies a record in place and then records each value onto itself; leaving
    // unchanged values unwritten keeps the record still while the scheduler reads it.
    if (nIndex >= 0 && pRecord[nIndex].value != value) {
        pRecord[nIndex].value = value;
    }
    return nIndex;
}

// Reads key from scheme's record (the factory slot included). Returns the pair's index with value
// set; -1 with value untouched when the key is absent, there are no records, or the scheme is
// beyond the factory slot (with a trace line).
int ISensorController::getKeyValFromCache(u32 scheme, u32 key, u32& value)
{
    return getKeyValFromCache(scheme, key, value, kNoHint);
}

int ISensorController::getKeyValFromCache(u32 scheme, u32 key, u32& value, u32 hint)
{
    if (scheme > m_stSysConf.nSchemeSum) {
        SNS_TRACE("can not find val, invalid sheme(%d) \n", static_cast<int>(scheme));
        return -1;
    }
    if (m_ppUserKeyVal == nullptr) {
        return -1;
    }
    const KeyVal* pRecord = m_ppUserKeyVal[scheme];
    const int nIndex = keyindex::position(pRecord, m_nKeyValSum, key, hint, m_bLayoutKeysUnique,
                                          keyindex::ofTable(m_ppUserKeyVal, m_stSysConf.nSchemeSum));
    if (nIndex >= 0) {
        value = pRecord[nIndex].value;
    }
    return nIndex;
}

void ISensorController::setState(u8 bits)
{
    m_nStateFlags.fetch_or(bits);
}

void ISensorController::clearState(u8 bits)
{
    m_nStateFlags.fetch_and(static_cast<u8>(~bits));
}

// True when any of the bits is set.
bool ISensorController::hasState(u8 bits) const
{
    return (m_nStateFlags.load() & bits) != 0;
}

// Sets bits in one atomic step unless a STATE_BUSY bit is set; false (nothing set) when busy.
bool ISensorController::setStateIfIdle(u8 bits)
{
    u8 nOld = m_nStateFlags.load();
    while ((nOld & STATE_BUSY) == 0) {
        if (m_nStateFlags.compare_exchange_weak(nOld, static_cast<u8>(nOld | bits))) {
            return true;
        }
    }
    return false;
}
