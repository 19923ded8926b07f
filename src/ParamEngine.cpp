// The parameter engine: applies pairs through the key-command map, compares, records and reads them.
#include "ISensorController.h"

#include "ControllerLock.h"
#include "DayNightSchemes.h"
#include "IspRecords.h"
#include "KeyCmdTable.h"
#include "KeyCodes.h"
#include "KeyIndex.h"
#include "SensorReport.h"

#include "isp.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace
{

constexpr char kReportUnit[] = "ISensorController";

// A record lookup hint beyond every entry: the record is scanned from entry 0.
constexpr u32 kNoHint = UINT32_MAX;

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
constexpr u32 kIrKeysNotRead[] = {KEY_IR_SWITCH, KEY_IR_MODE, KEY_IR_MANUAL_STRG_NEAR,
                                  KEY_IR_MANUAL_STRG_MEDIUM, KEY_IR_MANUAL_STRG_FAR};

// Handler results that print the failure line; other failures stop the walk silently.
constexpr int kReportedFailures[] = {-1, -4, -5};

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

// The keys of the twin table span a small range; most keys lie outside it.
constexpr u32 kTwinKeyLow =
    std::min({KEY_IR_MODE, KEY_IR_MANUAL_STRG_NEAR, KEY_WHITE_MODE, KEY_IR_MODE_INTELL,
              KEY_IR_MANUAL_STRG_NEAR_INTELL, KEY_WHITE_MANUAL_STRG_INTELL});
constexpr u32 kTwinKeyHigh =
    std::max({KEY_IR_MANUAL_STRG_FAR, KEY_WHITE_MANUAL_STRG_FAR, KEY_IR_MODE_INTELL,
              KEY_IR_MANUAL_STRG_FAR_INTELL, KEY_WHITE_MODE_INTELL, KEY_WHITE_MANUAL_STRG_FAR_INTELL});

const LightTwin* findTwin(u32 key)
{
    if (key < kTwinKeyLow || key > kTwinKeyHigh) {
        return nullptr;
    }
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

using keycmdtable::buildsRecord;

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

// What one walk over an array of pairs reads and writes of its controller. The fields are the
// controller's own, by reference, so a pair that changes the scheme mode acts on the pairs after it.
// The active scheme, the channel kind and the IR budget are read once per walk: no pair changes
// them. The scheme-mode flags are the controller's own, since a scheme-mode pair changes them for
// the pairs after it.
struct PairWalk {
    ISensorController& ctl;
    int curScheme;
    std::atomic<bool>& timeScheme;
    std::atomic<bool>& dnScheme;
    bool limitedIrPower;
    bool thermal;
    u32 firstKey; // an exceeded IR budget stops the walk with this key

    u32 scheme() const { return static_cast<u32>(curScheme); }
};

// What happens to a pair after its route: recorded (when recording), dropped unrecorded, or the
// walk stops with code.
struct Outcome {
    enum Next { Record, Drop, Stop } next;
    int code;
};
constexpr Outcome kRecordPair{Outcome::Record, 0};
constexpr Outcome kDropPair{Outcome::Drop, 0};

// KEY_SCHEME_MODE set in scheme 0 picks the mode and spreads it to the other user schemes.
void applySchemeMode(PairWalk& walk, u32 value)
{
    if (walk.curScheme != static_cast<int>(kDayScheme)) {
        return;
    }
    const u32 nMode =
        (value == SCHEME_MODE_TIME || value == SCHEME_MODE_DAY_NIGHT) ? value : SCHEME_MODE_MANUAL;
    walk.timeScheme = nMode == SCHEME_MODE_TIME;
    walk.dnScheme = nMode == SCHEME_MODE_DAY_NIGHT;
    for (u32 s = 1; s < walk.ctl.schemeSum(); ++s) {
        walk.ctl.setKeyValToCache(s, KEY_SCHEME_MODE, nMode, true);
    }
}

// A thermal channel serves these keys itself and records the value whatever the path answers.
void applyThermalRoute(PairWalk& walk, const ThermalRoute& route, KeyVal& kv)
{
    if (route.handler != nullptr) {
        (walk.ctl.*route.handler)(kv.key, IA_CMD_OPT_SET, &kv.value);
    } else {
        walk.ctl.notifyToVideo(static_cast<int>(kv.key), static_cast<int>(kv.value));
    }
}

// In day/night mode the night scheme follows the day scheme's day/night settings: set in the day
// scheme they are copied to the night scheme, set in another they are recorded but not sent.
// Returns whether the pair is sent.
bool shareDayNightKey(PairWalk& walk, u32 nScheme, const KeyVal& kv)
{
    if (!walk.dnScheme || !daynight::hasNightScheme(walk.ctl.schemeSum()) ||
        !contains(kSharedDayNightKeys, kv.key)) {
        return true;
    }
    if (nScheme != kDayScheme) {
        return false;
    }
    walk.ctl.setKeyValToCache(kNightScheme, kv.key, kv.value, true);
    return true;
}

// True when a manual IR strength would take near plus far over the budget. The partner comes from
// the active record, else from the ISP; unknown (-1) passes. Compared as unsigned.
bool irPowerExceeded(PairWalk& walk, const KeyVal& kv, const report::Origin& reportOrigin)
{
    const IrPowerPair* pPair = findIrPowerPair(kv.key);
    if (pPair == nullptr) {
        return false;
    }
    u32 nPartnerVal = kNotRead;
    if (walk.ctl.getKeyValFromCache(walk.scheme(), pPair->partner, nPartnerVal) < 0) {
        const int nRet = walk.ctl.doIaCmd(pPair->partner, IA_CMD_OPT_GET, &nPartnerVal);
        if (SNS_ASSERT_AT(kReportUnit, reportOrigin, SNS_SUCCESS == nRet,
                          "SNS_SUCCESS == doIaCmd(nPartnerKey, IA_CMD_OPT_GET, &nPartnerVal)",
                          "get key(%d) val from 2a err", static_cast<int>(pPair->partner))) {
            std::printf("### %s doIaCmd sucess", pPair->partnerName);
        } else {
            std::printf("### %s doIaCmd error", pPair->partnerName);
        }
        std::fflush(stdout);
    }
    return nPartnerVal != kNotRead && nPartnerVal + kv.value > kIrPowerLimit;
}

// Light-type twins: a plain key is taken only while the light type of the active record (0 when
// absent) is not 2, a twin only while it is; the value is written under the other key too and
// nTarget becomes the plain key, the one the ISP knows.
Outcome resolveLightTwin(PairWalk& walk, u32 nScheme, const KeyVal& kv, u32& nTarget,
                         const report::Origin& reportOrigin)
{
    const LightTwin* pTwin = findTwin(kv.key);
    if (pTwin == nullptr) {
        return kRecordPair;
    }
    u32 nLightType = 0;
    walk.ctl.getKeyValFromCache(nScheme, KEY_LIGHT_TYPE, nLightType);
    const bool bIntelligent = nLightType == kIntelligentLight;
    if (pTwin->plain == kv.key) {
        if (walk.limitedIrPower && irPowerExceeded(walk, kv, reportOrigin)) {
            return {Outcome::Stop, negatedKey(walk.firstKey)};
        }
        if (bIntelligent) {
            return kDropPair;
        }
        walk.ctl.setKeyValToCache(nScheme, pTwin->twin, kv.value, true);
        return kRecordPair;
    }
    if (!bIntelligent) {
        return kDropPair;
    }
    walk.ctl.setKeyValToCache(nScheme, pTwin->plain, kv.value, true);
    nTarget = pTwin->plain;
    return kRecordPair;
}

// Looks the target key up (a substitute row when missing), calls the row's handler on the pair's
// value and returns 0 or the negated row key.
int dispatchPair(PairWalk& walk, u32 i, u32 nKey, KeyVal& kv, const report::Origin& reportOrigin)
{
    keycmd stKeyCmdTmp{};
    if (!SNS_ASSERT_AT(kReportUnit, reportOrigin,
                       -1 != walk.ctl.findFromKeyCmdMap(walk.ctl.keyCmdMap(), nKey, stKeyCmdTmp),
                       "-1 != findFromKeyCmdMap(m_pKeyCmdMap, nKey, stKeyCmdTmp)", "p_pKeyval[%u].key(%u)", i,
                       nKey)) {
        SNS_TRACE_C_AT(kReportUnit, reportOrigin, report::kColourGreen, "not find (%d) \n",
                       static_cast<int>(nKey));
        stKeyCmdTmp = substituteRow(nKey);
    }
    // The pair holds one word; a command whose data is a record reaches the ISP only through a
    // handler that builds the whole record.
    const size_t nRecordBytes = ispdata::recordBytes(stKeyCmdTmp.ia_cmd);
    if (nRecordBytes > 0 && !buildsRecord(stKeyCmdTmp.func)) {
        SNS_WARN_AT(kReportUnit, reportOrigin,
                    "pair (%u,%d) refused: ISP command %u takes a record of %zu bytes, not one value\n",
                    kv.key, static_cast<int>(kv.value), stKeyCmdTmp.ia_cmd, nRecordBytes);
        return negatedKey(stKeyCmdTmp.key);
    }
    SNS_TRACE_C_AT(kReportUnit, reportOrigin, report::kColourRed,
                   "====================== set %.32s (%d,%d) func:%s ia_cmd:%d =====================\n",
                   stKeyCmdTmp.name, static_cast<int>(stKeyCmdTmp.key), static_cast<int>(kv.value),
                   stKeyCmdTmp.func_name, static_cast<int>(stKeyCmdTmp.ia_cmd));
    const int nRet = (walk.ctl.*stKeyCmdTmp.func)(stKeyCmdTmp.ia_cmd, IA_CMD_OPT_SET, &kv.value);
    if (nRet == SNS_SUCCESS) {
        return 0;
    }
    if (contains(kReportedFailures, nRet)) {
        SNS_ERR_AT(kReportUnit, reportOrigin, "set %.32s (%d,%d) func:%s ia_cmd:%d ~~~failed ia_ret=%d\n",
                   stKeyCmdTmp.name, static_cast<int>(stKeyCmdTmp.key), static_cast<int>(kv.value),
                   stKeyCmdTmp.func_name, static_cast<int>(stKeyCmdTmp.ia_cmd), nRet);
    }
    return negatedKey(stKeyCmdTmp.key);
}

// An ordinary key: shared with the night scheme, resolved through its light-type twin, then sent
// through the map; a failing handler stops the walk unrecorded.
Outcome applyOrdinaryKey(PairWalk& walk, u32 i, KeyVal& kv, const report::Origin& reportOrigin)
{
    const u32 nScheme = walk.scheme();
    const bool bSend = shareDayNightKey(walk, nScheme, kv);
    u32 nTarget = kv.key;
    const Outcome twin = resolveLightTwin(walk, nScheme, kv, nTarget, reportOrigin);
    if (twin.next != Outcome::Record || !bSend) {
        return twin;
    }
    const int nRet = dispatchPair(walk, i, nTarget, kv, reportOrigin);
    return nRet != 0 ? Outcome{Outcome::Stop, nRet} : kRecordPair;
}

// Keys the engine serves itself come first: the scheme mode, the keys that are only recorded, and
// on a thermal channel the keys it serves alone; every other key is ordinary.
Outcome routePair(PairWalk& walk, u32 i, KeyVal& kv, const report::Origin& reportOrigin)
{
    if (kv.key == KEY_SCHEME_MODE) {
        applySchemeMode(walk, kv.value);
        return kRecordPair;
    }
    if (contains(kRecordedOnlyKeys, kv.key)) {
        return kRecordPair;
    }
    if (const ThermalRoute* pThermal = walk.thermal ? findThermalRoute(kv.key) : nullptr) {
        applyThermalRoute(walk, *pThermal, kv);
        return kRecordPair;
    }
    return applyOrdinaryKey(walk, i, kv, reportOrigin);
}

// The pair under its own key in the active scheme, at its own index when the layout has it there.
void recordPair(PairWalk& walk, u32 i, const KeyVal& kv, const report::Origin& reportOrigin)
{
    if (walk.ctl.setKeyValToCache(walk.scheme(), kv.key, kv.value, false, i) == -1) {
        SNS_DBG_AT(kReportUnit, reportOrigin,
                   "SET_KEY_VAL FAILED, m_nCurScheme(%d), p_pKeyval[%d].key(%d), "
                   "p_pKeyval[%d].value(%d),  maybe jixin\n",
                   walk.curScheme, static_cast<int>(i), static_cast<int>(kv.key), static_cast<int>(i),
                   static_cast<int>(kv.value));
    }
}

// The record of scheme nScheme (the factory slot included), null when there is none.
const KeyVal* comparedRecord(int nScheme, KeyVal* const* ppTable, u32 nSchemeSum)
{
    if (nScheme < 0 || static_cast<u32>(nScheme) > nSchemeSum || ppTable == nullptr) {
        return nullptr;
    }
    return ppTable[nScheme];
}

// A record as a comparison reads it, held in locals for a whole walk: the pair's own position is
// tried first (when no array holds a key twice, an entry holding the key is its first), the
// layout's index second, a scan last. No record compares every pair as different.
struct RecordView {
    const KeyVal* record;
    u32 n;
    keyindex::Table index;
    bool unique;

    // Whether the pair's value equals the one the record holds for its key; a key the record
    // lacks compares as different.
    bool same(const KeyVal& kv, u32 hint) const
    {
        if (unique && hint < n && record[hint].key == kv.key) {
            return record[hint].value == kv.value;
        }
        return sameElsewhere(kv);
    }

    bool sameElsewhere(const KeyVal& kv) const
    {
        if (record == nullptr) {
            return false;
        }
        int nAt = -1;
        if (index.slots != nullptr) {
            nAt = keyindex::find(index, kv.key);
        } else {
            nAt = keyindex::position(record, n, kv.key, n, false, nullptr);
        }
        return nAt >= 0 && record[nAt].value == kv.value;
    }
};

// The view of scheme nScheme's record (the factory slot included); none beyond it.
RecordView viewOf(int nScheme, KeyVal* const* ppTable, u32 nSchemeSum, u32 nSum, bool bUnique)
{
    const KeyVal* pRecord = comparedRecord(nScheme, ppTable, nSchemeSum);
    return RecordView{pRecord, pRecord != nullptr ? nSum : 0,
                      keyindex::tableOf(keyindex::ofTable(ppTable, nSchemeSum)), bUnique};
}

} // namespace

// Applies count pairs in order. With p_bRecord, pairs equal to the recorded value are skipped and
// applied pairs are recorded in the active scheme. Returns 0 when every pair was processed, or the
// negated key where it stopped: a failing handler (its row's key) or an exceeded IR power budget
// (the first pair's key). Takes no lock.
int ISensorController::setParameters(KeyVal* p_pKeyval, u32 count, bool p_bRecord)
{
    static constexpr report::Origin reportOrigin = SNS_HERE;
    if (!SNS_ASSERT_AT(kReportUnit, reportOrigin, p_pKeyval != nullptr || count == 0, "NULL != p_pKeyval",
                       "count(%u)\n", count)) {
        return -1;
    }
    PairWalk walk{*this,
                  m_nCurScheme.load(),
                  m_bTimeScheme,
                  m_bDNScheme,
                  m_bisLimitedIrPower.load(),
                  m_bThermal.load(),
                  count > 0 ? p_pKeyval[0].key : 0};
    // The record the comparison reads, found once: the walk changes neither the scheme nor the
    // switching state. A scheme beyond the factory slot is left to isKeyValSame, which reports it.
    const int nCompared = hasState(STATE_SWITCHING) ? m_nLastScheme.load() : walk.curScheme;
    const bool bCompareHere = nCompared < 0 || static_cast<u32>(nCompared) <= m_stSysConf.nSchemeSum;
    // Held in locals, so a pair that changes nothing costs its compare and no reloads.
    const RecordView compared =
        viewOf(nCompared, m_ppUserKeyVal, m_stSysConf.nSchemeSum, m_nKeyValSum, m_bLayoutKeysUnique);
    for (u32 i = 0; i < count; ++i) {
        KeyVal& kv = p_pKeyval[i];
        // Unchanged values are neither sent nor recorded again.
        if (p_bRecord && (bCompareHere ? compared.same(kv, i) : isKeyValSame(kv, i))) {
            continue;
        }
        const Outcome outcome = routePair(walk, i, kv, SNS_ON_BEHALF(reportOrigin));
        if (outcome.next == Outcome::Stop) {
            return outcome.code;
        }
        if (outcome.next == Outcome::Record && p_bRecord) {
            recordPair(walk, i, kv, SNS_ON_BEHALF(reportOrigin));
        }
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return 0;
}

// A scheduler switch does not take the lock; while one runs the engine compares with the scheme being
// left, which would drop a host value equal to that scheme's and report success. So the pair waits,
// holding the lock as scheme changes do, and is then applied against the scheme active then.
int ISensorController::setParameter(int key, int value, bool p_bRecord)
{
    ControllerLock guard(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    if (guard.refusedWhenNested(__func__)) {
        return -1;
    }
    SNS_DBG("p_Parameters22222222222(%d, %d)\n", key, value);
    BusyClaim::wait(*this, 0);
    KeyVal stKeyVal{static_cast<u32>(key), static_cast<u32>(value)};
    return setParameters(&stKeyVal, 1, p_bRecord);
}

// The ISP may answer with a whole record (day/night keys, texts, lists), so it writes into a buffer
// large enough for any of them and the key's own word is handed back.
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

bool ISensorController::isKeyValSame(const KeyVal& kv)
{
    return isKeyValSame(kv, kNoHint);
}

bool ISensorController::isKeyValSame(const KeyVal& kv, u32 hint)
{
    const int nScheme = hasState(STATE_SWITCHING) ? m_nLastScheme.load() : m_nCurScheme.load();
    if (nScheme >= 0 && static_cast<u32>(nScheme) > m_stSysConf.nSchemeSum) {
        u32 nNone = 0;
        getKeyValFromCache(static_cast<u32>(nScheme), kv.key, nNone, hint); // reports the scheme
        return false;
    }
    return viewOf(nScheme, m_ppUserKeyVal, m_stSysConf.nSchemeSum, m_nKeyValSum, m_bLayoutKeysUnique)
        .same(kv, hint);
}
