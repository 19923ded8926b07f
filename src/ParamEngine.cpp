// The parameter engine: applies pairs through the key-command map, compares, records, reads, saves.
#include "ISensorController.h"

#include "SensorFile.h"

#include "ControllerLock.h"
#include "DayNightSchemes.h"
#include "IspRecords.h"
#include "KeyCodes.h"
#include "SensorReport.h"

#include "VelmarTime.h"
#include "isp.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace
{

constexpr char kReportUnit[] = "ISensorController";

// A record lookup hint beyond every entry: the record is scanned from entry 0.
constexpr u32 kNoHint = UINT32_MAX;

// KEY_SCHEME_MODE's three meanings; any other value means manual.
constexpr u32 kModeManual = 0;
constexpr u32 kModeTime = 1;
constexpr u32 kModeDayNight = 2;
using daynight::kDayScheme;
using daynight::kNightScheme;

// The schemes' time windows and two empty keys: recorded, never sent.
constexpr u32 kRecordedOnlyKeys[] = {KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN, KEY_SCHEME_END_HOUR,
                                     KEY_SCHEME_END_MIN,    KEY_EMPTY1,           KEY_EMPTY2};

// Keys a thermal channel serves itself: through its handler, or the video side alone (no handler).
struct ThermalRoute {
    u32 key;
    KeyCmdFunc handler;
};
const ThermalRoute kThermalRoutes[] = {
    {KEY_MIRROR, &ISensorController::doMirror},
    {KEY_NONE_COLOR_MODE, nullptr},
    {KEY_TEMPERATURE_STRIP_SWITCH, nullptr},
    {KEY_ANTI_SHAKE_SWITCH, &ISensorController::doDIS},
};

// Day/night keys that scheme 0 (day) and scheme 1 (night) share in day/night scheme mode.
constexpr u32 kSharedDayNightKeys[] = {KEY_DN_MODE, KEY_DTN_THR, KEY_NTD_THR, KEY_DTN_H,
                                       KEY_DTN_M,   KEY_NTD_H,   KEY_NTD_M};

// Illumination keys with an _INTELL twin: with light type 2 only the twin is accepted, otherwise
// only the plain key; either way both carry the value and only the plain key reaches the ISP.
constexpr u32 kIntelligentLight = 2;
struct LightTwin {
    u32 plain;
    u32 twin;
};
constexpr LightTwin kLightTwins[] = {
    {KEY_IR_MODE, KEY_IR_MODE_INTELL},
    {KEY_IR_MANUAL_STRG_NEAR, KEY_IR_MANUAL_STRG_NEAR_INTELL},
    {KEY_IR_MANUAL_STRG_MEDIUM, KEY_IR_MANUAL_STRG_MEDIUM_INTELL},
    {KEY_IR_MANUAL_STRG_FAR, KEY_IR_MANUAL_STRG_FAR_INTELL},
    {KEY_WHITE_MODE, KEY_WHITE_MODE_INTELL},
    {KEY_WHITE_MANUAL_STRG, KEY_WHITE_MANUAL_STRG_INTELL},
    {KEY_WHITE_MANUAL_STRG_MEDIUM, KEY_WHITE_MANUAL_STRG_MEDIUM_INTELL},
    {KEY_WHITE_MANUAL_STRG_FAR, KEY_WHITE_MANUAL_STRG_FAR_INTELL},
};

// On limited-IR-power machines near and far manual IR strengths share one budget.
struct IrPowerPair {
    u32 key;
    u32 partner;
    const char* partnerName;
};
constexpr IrPowerPair kIrPowerPairs[] = {
    {KEY_IR_MANUAL_STRG_NEAR, KEY_IR_MANUAL_STRG_FAR, "KEY_IR_MANUAL_STRG_FAR"},
    {KEY_IR_MANUAL_STRG_FAR, KEY_IR_MANUAL_STRG_NEAR, "KEY_IR_MANUAL_STRG_NEAR"},
};
constexpr u32 kIrPowerLimit = 100;
constexpr u32 kNotRead = 0xFFFFFFFFu; // -1

// IR keys that are never read from the ISP: answered -1 when not recorded.
constexpr u32 kIrKeysNotRead[] = {KEY_IR_SWITCH, KEY_IR_MODE, KEY_IR_MANUAL_STRG_NEAR, KEY_IR_MANUAL_STRG_MEDIUM,
                                  KEY_IR_MANUAL_STRG_FAR};

// Handler results that print the failure line; other failures stop the walk silently.
constexpr int kReportedFailures[] = {-1, -4, -5};

// Host calls wait for a running switch in steps of half a second.
constexpr long kBusyWaitMicroseconds = 500000;

// A GET answers one word. The buffer still holds the largest record the ISP interface knows, so
// an ISP that writes more for some command cannot run over the caller's value.
constexpr size_t kGetBufferWords = sizeof(ia_dynamic_params_attr_st) / sizeof(u32);

template <typename T, size_t N> bool contains(const T (&list)[N], T item)
{
    return std::find(std::begin(list), std::end(list), item) != std::end(list);
}

template <typename Row, size_t N>
const Row* findRow(const Row (&rows)[N], bool (*match)(const Row&, u32), u32 key)
{
    for (const Row& row : rows) {
        if (match(row, key)) {
            return &row;
        }
    }
    return nullptr;
}

const LightTwin* findTwin(u32 key)
{
    return findRow(
        kLightTwins, +[](const LightTwin& row, u32 k) { return row.plain == k || row.twin == k; }, key);
}

const ThermalRoute* findThermalRoute(u32 key)
{
    return findRow(
        kThermalRoutes, +[](const ThermalRoute& row, u32 k) { return row.key == k; }, key);
}

const IrPowerPair* findIrPowerPair(u32 key)
{
    return findRow(
        kIrPowerPairs, +[](const IrPowerPair& row, u32 k) { return row.key == k; }, key);
}

// The engine's result for a stop at key: the key negated, computed without signed overflow.
int negatedKey(u32 key)
{
    return static_cast<int>(0u - key);
}

// Handlers that send a record command's whole record, built from the pair and the active record.
bool buildsRecord(KeyCmdFunc func)
{
    return func == &ISensorController::doDNThr || func == &ISensorController::doDNTime;
}

// Row used for a key the map does not know: the key goes to the ISP as a command of its number.
keycmd substituteRow(u32 key)
{
    keycmd row{};
    row.key = key;
    row.ia_cmd = key;
    row.func = &ISensorController::doIaCmd;
    static constexpr char kName[] = "unknow key";
    static constexpr char kFuncName[] = "ISensorController::doIaCmd";
    std::memcpy(row.name, kName, sizeof(kName));
    std::memcpy(row.func_name, kFuncName, sizeof(kFuncName));
    return row;
}

} // namespace

// Applies count pairs in order. With p_bRecord, pairs equal to the recorded value are skipped and
// applied pairs are recorded in the active scheme. Returns 0 when every pair was processed, or the
// negated key where it stopped: a failing handler (its row's key) or an exceeded IR power budget
// (the first pair's key). Takes no lock.
int ISensorController::setParameters(KeyVal* p_pKeyval, u32 count, bool p_bRecord)
{
    SNS_REPORT_AS_THIS_FUNCTION;
    if (!SNS_ASSERT(p_pKeyval != nullptr || count == 0, "NULL != p_pKeyval", "count(%u)\n", count)) {
        return -1;
    }

    // KEY_SCHEME_MODE set in scheme 0 picks the mode and spreads it to the other user schemes.
    auto applySchemeMode = [this](u32 value) {
        if (m_nCurScheme != static_cast<int>(kDayScheme)) {
            return;
        }
        const u32 nMode = (value == kModeTime || value == kModeDayNight) ? value : kModeManual;
        m_bTimeScheme = nMode == kModeTime;
        m_bDNScheme = nMode == kModeDayNight;
        for (u32 s = 1; s < m_stSysConf.nSchemeSum; ++s) {
            setKeyValToCache(s, KEY_SCHEME_MODE, nMode, true);
        }
    };

    // True when a manual IR strength would take near plus far over the budget. The partner comes
    // from the active record, else from the ISP; unknown (-1) passes. Compared as unsigned.
    auto irPowerExceeded = [this](const KeyVal& kv) {
        const IrPowerPair* pPair = findIrPowerPair(kv.key);
        if (pPair == nullptr) {
            return false;
        }
        u32 nPartnerVal = kNotRead;
        if (getKeyValFromCache(static_cast<u32>(m_nCurScheme.load()), pPair->partner, nPartnerVal) < 0) {
            const int nRet = doIaCmd(pPair->partner, IA_CMD_OPT_GET, &nPartnerVal);
            if (SNS_ASSERT(SNS_SUCCESS == nRet,
                           "SNS_SUCCESS == doIaCmd(nPartnerKey, IA_CMD_OPT_GET, &nPartnerVal)",
                           "get key(%d) val from 2a err", static_cast<int>(pPair->partner))) {
                std::printf("### %s doIaCmd sucess", pPair->partnerName);
            } else {
                std::printf("### %s doIaCmd error", pPair->partnerName);
            }
            std::fflush(stdout);
        }
        return nPartnerVal != kNotRead && nPartnerVal + kv.value > kIrPowerLimit;
    };

    // Looks the target key up (a substitute row when missing), calls the row's handler on the
    // pair's value and returns 0 or the negated row key.
    auto dispatch = [this](u32 i, u32 nKey, KeyVal& kv) {
        keycmd stKeyCmdTmp{};
        if (!SNS_ASSERT(-1 != findFromKeyCmdMap(m_pKeyCmdMap, nKey, stKeyCmdTmp),
                        "-1 != findFromKeyCmdMap(m_pKeyCmdMap, nKey, stKeyCmdTmp)", "p_pKeyval[%u].key(%u)",
                        i, nKey)) {
            SNS_TRACE_C(report::kColourGreen, "not find (%d) \n", static_cast<int>(nKey));
            stKeyCmdTmp = substituteRow(nKey);
        }
        // The pair holds one word; a command whose data is a record reaches the ISP only through a
        // handler that builds the whole record.
        const size_t nRecordBytes = ispdata::recordBytes(stKeyCmdTmp.ia_cmd);
        if (nRecordBytes > 0 && !buildsRecord(stKeyCmdTmp.func)) {
            SNS_WARN("pair (%u,%d) refused: ISP command %u takes a record of %zu bytes, not one value\n",
                     kv.key, static_cast<int>(kv.value), stKeyCmdTmp.ia_cmd, nRecordBytes);
            return negatedKey(stKeyCmdTmp.key);
        }
        SNS_TRACE_C(report::kColourRed,
                    "====================== set %.32s (%d,%d) func:%s ia_cmd:%d =====================\n",
                    stKeyCmdTmp.name, static_cast<int>(stKeyCmdTmp.key), static_cast<int>(kv.value),
                    stKeyCmdTmp.func_name, static_cast<int>(stKeyCmdTmp.ia_cmd));
        const int nRet = (this->*stKeyCmdTmp.func)(stKeyCmdTmp.ia_cmd, IA_CMD_OPT_SET, &kv.value);
        if (nRet == SNS_SUCCESS) {
            return 0;
        }
        if (contains(kReportedFailures, nRet)) {
            SNS_ERR("set %.32s (%d,%d) func:%s ia_cmd:%d ~~~failed ia_ret=%d\n", stKeyCmdTmp.name,
                    static_cast<int>(stKeyCmdTmp.key), static_cast<int>(kv.value), stKeyCmdTmp.func_name,
                    static_cast<int>(stKeyCmdTmp.ia_cmd), nRet);
        }
        return negatedKey(stKeyCmdTmp.key);
    };

    for (u32 i = 0; i < count; ++i) {
        KeyVal& kv = p_pKeyval[i];
        // 1. Unchanged values are neither sent nor recorded again.
        if (p_bRecord && isKeyValSame(kv, i)) {
            continue;
        }
        // 2. Keys the engine serves itself.
        const ThermalRoute* pThermal = m_bThermal ? findThermalRoute(kv.key) : nullptr;
        if (kv.key == KEY_SCHEME_MODE) {
            applySchemeMode(kv.value);
        } else if (contains(kRecordedOnlyKeys, kv.key)) {
            // recorded only
        } else if (pThermal != nullptr) {
            // The thermal paths record the value whatever they answer.
            if (pThermal->handler != nullptr) {
                (this->*pThermal->handler)(kv.key, IA_CMD_OPT_SET, &kv.value);
            } else {
                notifyToVideo(static_cast<int>(kv.key), static_cast<int>(kv.value));
            }
        } else {
            // 3. Ordinary key.
            const u32 nScheme = static_cast<u32>(m_nCurScheme.load());
            u32 nTarget = kv.key;
            bool bApply = true;
            // a. In day/night mode the night scheme follows the day scheme's day/night settings.
            if (m_bDNScheme && daynight::hasNightScheme(m_stSysConf.nSchemeSum) &&
                contains(kSharedDayNightKeys, kv.key)) {
                if (nScheme != kDayScheme) {
                    bApply = false;
                } else {
                    setKeyValToCache(kNightScheme, kv.key, kv.value, true);
                }
            }
            // b. Light type of the active record, 0 when absent.
            u32 nLightType = 0;
            getKeyValFromCache(nScheme, KEY_LIGHT_TYPE, nLightType);
            // c. Light-type twins.
            if (const LightTwin* pTwin = findTwin(kv.key)) {
                if (pTwin->plain == kv.key) {
                    if (m_bisLimitedIrPower && irPowerExceeded(kv)) {
                        return negatedKey(p_pKeyval[0].key);
                    }
                    if (nLightType == kIntelligentLight) {
                        continue; // dropped: neither applied nor recorded
                    }
                    setKeyValToCache(nScheme, pTwin->twin, kv.value, true);
                } else {
                    if (nLightType != kIntelligentLight) {
                        continue; // dropped
                    }
                    setKeyValToCache(nScheme, pTwin->plain, kv.value, true);
                    nTarget = pTwin->plain;
                }
            }
            // d-h. Dispatch through the map; a failure stops the walk unrecorded.
            if (bApply) {
                const int nRet = dispatch(i, nTarget, kv);
                if (nRet != 0) {
                    return nRet;
                }
            }
        }
        // 4. Record the pair under its own key.
        if (p_bRecord &&
            setKeyValToCache(static_cast<u32>(m_nCurScheme.load()), kv.key, kv.value, false, i) == -1) {
            SNS_DBG("SET_KEY_VAL FAILED, m_nCurScheme(%d), p_pKeyval[%d].key(%d), "
                    "p_pKeyval[%d].value(%d),  maybe jixin\n",
                    m_nCurScheme.load(), static_cast<int>(i), static_cast<int>(kv.key), static_cast<int>(i),
                    static_cast<int>(kv.value));
        }
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return 0;
}

// One pair through the engine, under the controller's lock. A scheduler switch does not take the
// lock; while one runs the engine compares with the scheme being left, which would drop a host value
// equal to that scheme's and report success. So the pair waits, holding the lock as scheme changes
// do, until no switch, reset or reload runs, and is then applied against the scheme active then.
int ISensorController::setParameter(int key, int value, bool p_bRecord)
{
    ControllerLock guard(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    SNS_DBG("p_Parameters22222222222(%d, %d)\n", key, value);
    while (hasState(STATE_BUSY)) {
        VelmarTime::wait(VelmarTime(0, kBusyWaitMicroseconds));
    }
    KeyVal stKeyVal{static_cast<u32>(key), static_cast<u32>(value)};
    return setParameters(&stKeyVal, 1, p_bRecord);
}

// Current value of one key: the active record's, -1 for the IR keys that are never read, else the
// ISP's. A key the map translates is read with its row's ISP command. The ISP may answer with a
// whole record (day/night keys, texts, lists), so it writes into a buffer large enough for any of
// them and the key's own word is handed back. False (p_nVal untouched) when the ISP fails.
bool ISensorController::getParameter(int p_nKey, int& p_nVal)
{
    ControllerLock guard(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    SNS_DBG("p_nKey(%d)\n", p_nKey);
    const u32 nKey = static_cast<u32>(p_nKey);
    u32 nRecorded = kNotRead;
    if (getKeyValFromCache(static_cast<u32>(m_nCurScheme.load()), nKey, nRecorded) >= 0) {
        p_nVal = static_cast<int>(nRecorded);
        return true;
    }
    if (contains(kIrKeysNotRead, nKey)) {
        p_nVal = -1;
        return true;
    }
    u32 nCmd = nKey;
    keycmd stRow{};
    if (findFromKeyCmdMap(m_pKeyCmdMap, nKey, stRow) >= 0 && stRow.func != nullptr) {
        nCmd = stRow.ia_cmd;
    }
    u32 anWords[kGetBufferWords] = {};
    anWords[0] = static_cast<u32>(p_nVal); // a GET that writes nothing (lens locked) keeps the value
    if (!SNS_ASSERT(SNS_SUCCESS == doIaCmd(nCmd, IA_CMD_OPT_GET, anWords),
                    "SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal)", "get key(%d) val from 2a err",
                    p_nKey)) {
        return false;
    }
    p_nVal = static_cast<int>(anWords[0]);
    return true;
}

// Whether the pair's value equals the recorded one: the previous scheme's record during a switch,
// else the active one. No such scheme, or a key it does not hold, compares as different.
bool ISensorController::isKeyValSame(const KeyVal& kv)
{
    return isKeyValSame(kv, kNoHint);
}

bool ISensorController::isKeyValSame(const KeyVal& kv, u32 hint)
{
    const int nScheme = hasState(STATE_SWITCHING) ? m_nLastScheme.load() : m_nCurScheme.load();
    if (nScheme < 0) {
        return false;
    }
    u32 nRecorded = 0;
    if (getKeyValFromCache(static_cast<u32>(nScheme), kv.key, nRecorded, hint) < 0) {
        return false;
    }
    return nRecorded == kv.value;
}

// Saves the active user scheme to its file. 0 without writing when no user scheme is active
// (factory slot, none yet); paramCheck's code for an invalid time window; -1 without writing while
// the style of this start is damaged (its layout may lack stored keys); else keyValToFile's result.
int ISensorController::flush()
{
    ControllerLock guard(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    const int nScheme = m_nCurScheme;
    if (static_cast<u32>(nScheme) >= m_stSysConf.nSchemeSum) {
        return 0;
    }
    const int nCheck = paramCheck();
    if (nCheck != 0) {
        return nCheck;
    }
    const std::string strName = schemeFileName(nScheme);
    if (m_bStyleDamaged) {
        SNS_WARN("style damaged at start: %s not saved, the stored values stay\n", strName.c_str());
        return -1;
    }
    return keyValToFile(strName.c_str(), m_ppUserKeyVal[nScheme], m_nKeyValSum);
}
