// Scheme files: every user scheme's parameter file and the layout version file, with their names,
// removal, version check, creation, load with repair, save and reload.
#include "ISensorController.h"
#include "SensorFile.h"

#include "ControllerLock.h"
#include "DevicePath.h"
#include "KeyCodes.h"
#include "KeyIndex.h"
#include "Lifecycle.h"
#include "RegularFile.h"
#include "SchemeFiles.h"
#include "SensorReport.h"

#include "SysCommand.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

// The units this file reports as: the members as the controller, the free functions as the file
// unit they are exported with.
namespace
{
constexpr char kReportUnit[] = "ISensorController";
constexpr char kFileUnit[] = "SensorFile";
} // namespace

namespace
{

using schemefiles::kVersionFile;

constexpr char kThermalSchemeFormat[] = "/mnt/mtd/code/config_file/sensor-thermal%d.cfg";
constexpr char kSchemeFormat[] = "/mnt/mtd/code/config_file/sensor%d_%d.cfg";
constexpr char kThermalRemoval[] = "/mnt/mtd/code/config*/sensor-thermal*.cfg";
// Every scheme of the channel: a module may have up to kMaxSchemeSum, and files of schemes beyond
// the present count (an earlier module) hold another layout's values too.
constexpr char kSchemeRemovalFormat[] = "/mnt/mtd/code/config*/sensor%d_*.cfg";
// Saved before a factory reset removes anything and removed once the start after it has created
// every file again: a start that finds it completes the reset (a power cut came between). The names
// lie outside the removal patterns.
constexpr char kThermalResetMark[] = "/mnt/mtd/code/config_file/sensor-thermal.reset";
constexpr char kResetMarkFormat[] = "/mnt/mtd/code/config_file/sensor%d.reset";
constexpr char kResetMarkText[] = "factory reset pending\n";
constexpr int kShellSeconds = 30;

// Scheme 1 of a licence-plate camera starts as the factory set with these values (first entry of
// each key).
constexpr int kLprScheme = 1;
struct KeyDefault {
    u32 key;
    u32 value;
};
constexpr KeyDefault kLprSchemeValues[] = {
    {KEY_DN_MODE, 0}, {KEY_MAX_SHUTTER, 18},         {KEY_METER_AREA, 1},
    {KEY_IR_MODE, 2}, {KEY_IR_MANUAL_STRG_NEAR, 40},
};

// printf into a std::string; the formats here are short, fixed ones with int arguments.
template <typename... Args> std::string format(const char* p_szFormat, Args... args)
{
    char szText[128];
    int n = std::snprintf(szText, sizeof(szText), p_szFormat, args...);
    return n < 0 ? std::string()
                 : std::string(szText, std::min<size_t>(static_cast<size_t>(n), sizeof(szText) - 1));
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

// True when no key appears twice among the p_nSum pairs of p_pArray.
bool keysUnique(const KeyVal* p_pArray, u32 p_nSum)
{
    std::vector<u32> keys(p_nSum);
    std::transform(p_pArray, p_pArray + p_nSum, keys.begin(), [](const KeyVal& kv) { return kv.key; });
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

// True when both arrays hold the same keys in the same order.
bool sameKeys(const KeyVal* p_pA, const KeyVal* p_pB, u32 p_nSum)
{
    return std::equal(p_pA, p_pA + p_nSum, p_pB,
                      [](const KeyVal& a, const KeyVal& b) { return a.key == b.key; });
}

// A scheme file of another layout is read whole; no layout comes near this many records.
constexpr INT64 kMaxSchemeFileRecords = 4096;

// The whole file as records, at most kMaxSchemeFileRecords; empty when it cannot be read (callers
// report what that means for them).
std::vector<KeyVal> readWholeSchemeFile(const std::string& p_strName)
{
    regularfile::File file;
    if (!file.openRead(devpath::map(p_strName))) {
        return {};
    }
    const INT64 nRecords =
        std::min<INT64>(file.length() / static_cast<INT64>(sizeof(KeyVal)), kMaxSchemeFileRecords);
    if (nRecords <= 0) {
        return {};
    }
    std::vector<KeyVal> records(static_cast<size_t>(nRecords));
    const u32 nBytes = static_cast<u32>(nRecords) * static_cast<u32>(sizeof(KeyVal));
    if (file.read(records.data(), nBytes) != static_cast<int>(nBytes)) {
        return {};
    }
    return records;
}

// What a newly created file of scheme k holds: the factory set, with the licence-plate values in
// scheme 1 of a licence-plate camera, else with the fixed scheme mode.
std::vector<KeyVal> freshRecords(const KeyVal* p_pFactory, u32 p_nSum, u32 p_nScheme, bool p_bLpr)
{
    std::vector<KeyVal> records(p_pFactory, p_pFactory + p_nSum);
    if (!p_bLpr) {
        setFirstOfKey(records.data(), p_nSum, KEY_SCHEME_MODE, 0);
    } else if (p_nScheme == kLprScheme) {
        for (const KeyDefault& stValue : kLprSchemeValues) {
            setFirstOfKey(records.data(), p_nSum, stValue.key, stValue.value);
        }
    }
    return records;
}

// Records of each existing scheme file that a rebuild would replace: -1 for a missing file, and
// also for one that holds just what a new file of its scheme would hold (a start that was cut off
// before it stored the version left it, and no value of the user's is in it).
std::vector<INT64> replacedRecords(const ISensorController& p_objController, u32 p_nSchemeSum,
                                   const KeyVal* p_pFactory, u32 p_nSum)
{
    std::vector<INT64> records(p_nSchemeSum, -1);
    for (u32 k = 0; k < p_nSchemeSum; ++k) {
        const std::string strName = p_objController.schemeFileName(static_cast<int>(k));
        if (access(devpath::map(strName).c_str(), F_OK) != 0) {
            continue;
        }
        const std::vector<KeyVal> held = readWholeSchemeFile(strName);
        const std::vector<KeyVal> fresh = freshRecords(p_pFactory, p_nSum, k, p_objController.isLPRMode());
        const bool bFresh =
            held.size() == fresh.size() &&
            std::equal(held.begin(), held.end(), fresh.begin(),
                       [](const KeyVal& a, const KeyVal& b) { return a.key == b.key && a.value == b.value; });
        records[k] = bFresh ? -1 : static_cast<INT64>(held.size());
    }
    return records;
}

std::string resetMarkName(const ISensorController& p_objController)
{
    return p_objController.isThermal() ? std::string(kThermalResetMark)
                                       : format(kResetMarkFormat, p_objController.cameraID());
}

// The stored layout version as getVersion reads it (its first four bytes), in one open; p_bExact
// tells whether the file holds those four bytes and nothing else. false when they cannot be read.
bool readStoredVersion(u32& p_nVersion, bool& p_bExact)
{
    regularfile::File file;
    p_bExact = false;
    if (!file.openRead(devpath::map(kVersionFile)) ||
        file.read(&p_nVersion, sizeof(p_nVersion)) != sizeof(u32)) {
        return false;
    }
    p_bExact = file.length() == static_cast<INT64>(sizeof(u32));
    return true;
}

} // namespace

// Device path of user scheme k's parameter file (the file functions map it).
std::string ISensorController::schemeFileName(int p_nScheme) const
{
    return m_bThermal ? format(kThermalSchemeFormat, p_nScheme)
                      : format(kSchemeFormat, m_nCameraID, p_nScheme);
}

// Removes this channel's scheme files with the shell (globs), the device root quoted. A root that
// holds a quote could change the command: then nothing is run and the check fails.
void ISensorController::removeSchemeFiles()
{
    const std::string strPattern =
        m_bThermal ? std::string(kThermalRemoval) : format(kSchemeRemovalFormat, m_nCameraID);
    std::string strPath;
    if (!SNS_ASSERT(devpath::mapForShell(strPattern, strPath), "devpath::mapForShell(strPattern, strPath)",
                    "device root holds a quote, scheme files not removed: %s\n", strPattern.c_str())) {
        return;
    }
    const std::string strCommand = "rm -rf " + strPath;
    sy_system(strCommand.c_str(), kShellSeconds);
}

// Stored parameter-file layout version: 0 when four bytes were read, else -1 with *p_nVersion
// untouched (a short file's bytes are no version).
int getVersion(u32* p_nVersion)
{
    u32 nVersion = 0;
    if (p_nVersion == nullptr ||
        loadFromFile(kVersionFile, reinterpret_cast<char*>(&nVersion), sizeof(nVersion)) <= 0) {
        return -1;
    }
    *p_nVersion = nVersion;
    return 0;
}

// Stores the layout version: 0 when the save reported more than 0 bytes, else -1.
int setVersion(u32 version)
{
    u32 nVersion = version;
    return saveToFile(kVersionFile, reinterpret_cast<const char*>(&nVersion), sizeof(nVersion)) > 0 ? 0 : -1;
}

// Never from an earlier run or stale memory: a file written by another layout (e.g. before a
// module change) is taken by key so that every position, the time window's included, holds the
// value of its own key.
SchemeFitResult fitSchemeRecords(const std::vector<KeyVal>& p_rRecords, const KeyVal* p_pFactory, u32 p_nSum,
                                 KeyVal* p_pArray)
{
    SchemeFitResult result;
    result.nRead = static_cast<u32>(std::min<size_t>(p_rRecords.size(), p_nSum));
    while (result.nFirstOther < result.nRead &&
           p_rRecords[result.nFirstOther].key == p_pFactory[result.nFirstOther].key) {
        ++result.nFirstOther;
    }
    if (result.nFirstOther == result.nRead) {
        std::copy(p_rRecords.begin(), p_rRecords.begin() + result.nRead, p_pArray);
        std::copy(p_pFactory + result.nRead, p_pFactory + p_nSum, p_pArray + result.nRead);
        result.fit = result.nRead == p_nSum ? SchemeFit::kAsStored : SchemeFit::kCompleted;
        result.nFromFactory = p_nSum - result.nRead;
        return result;
    }
    result.fit = SchemeFit::kByKey;
    for (u32 i = 0; i < p_nSum; ++i) {
        const u32 nKey = p_pFactory[i].key;
        const auto it = std::find_if(p_rRecords.begin(), p_rRecords.end(),
                                     [nKey](const KeyVal& kv) { return kv.key == nKey; });
        if (it == p_rRecords.end()) {
            ++result.nFromFactory;
        }
        p_pArray[i] = {nKey, it == p_rRecords.end() ? p_pFactory[i].value : it->value};
    }
    return result;
}

// The first read takes the layout's count; the whole file is read only for another layout.
bool loadSchemeArray(const std::string& p_strName, KeyVal* p_pArray, const KeyVal* p_pFactory, u32 p_nSum,
                     const report::Origin& reportOrigin)
{
    // Values of a file that held something are replaced only with an error-log entry, whatever
    // the debug level; a missing file held nothing.
    const bool bStored = ::access(devpath::map(p_strName).c_str(), F_OK) == 0;
    u32 nRead = 0;
    keyValFromFile(p_strName.c_str(), p_pArray, p_nSum, &nRead);
    nRead = std::min(nRead, p_nSum);
    std::vector<KeyVal> records(p_pArray, p_pArray + nRead);
    u32 nPrefix = 0;
    while (nPrefix < nRead && records[nPrefix].key == p_pFactory[nPrefix].key) {
        ++nPrefix;
    }
    if (nPrefix != nRead) {
        std::vector<KeyVal> whole = readWholeSchemeFile(p_strName);
        if (!whole.empty()) {
            records.swap(whole);
        }
    }
    const SchemeFitResult fit = fitSchemeRecords(records, p_pFactory, p_nSum, p_pArray);
    if (fit.fit == SchemeFit::kCompleted) {
        SNS_WARN_AT(kFileUnit, reportOrigin,
                    "scheme file %s gave %u of %u records, the other %u are factory values\n",
                    p_strName.c_str(), fit.nRead, p_nSum, fit.nFromFactory);
    } else if (fit.fit == SchemeFit::kByKey) {
        SNS_WARN_AT(kFileUnit, reportOrigin,
                    "scheme file %s has another layout (record %u holds key %u, expected %u): its %u records "
                    "taken by "
                    "key, %u of %u keys from the factory set\n",
                    p_strName.c_str(), fit.nFirstOther, records[fit.nFirstOther].key,
                    p_pFactory[fit.nFirstOther].key, static_cast<u32>(records.size()), fit.nFromFactory,
                    p_nSum);
    }
    if (bStored && fit.fit == SchemeFit::kCompleted) {
        SNS_LOG_ENTRY_AT(kFileUnit, reportOrigin,
                         "scheme file %s completed from the factory set: %u of %u values replaced\n",
                         p_strName.c_str(), fit.nFromFactory, p_nSum);
    } else if (bStored && fit.fit == SchemeFit::kByKey) {
        SNS_LOG_ENTRY_AT(
            kFileUnit, reportOrigin,
            "scheme file %s taken by key: %u of %u values replaced from the factory set, %u records in "
            "the file\n",
            p_strName.c_str(), fit.nFromFactory, p_nSum, static_cast<u32>(records.size()));
    }
    return fit.fit == SchemeFit::kAsStored;
}

bool schemefiles::markResetPending(const ISensorController& p_objController)
{
    const std::string strMark = resetMarkName(p_objController);
    const INT64 nBytes = static_cast<INT64>(sizeof(kResetMarkText) - 1);
    return SNS_ASSERT(saveToFile(strMark.c_str(), kResetMarkText, nBytes) == nBytes,
                      "saveToFile(reset mark) == sizeof(kResetMarkText) - 1",
                      "%s not saved: a power cut during this reset may leave it half done\n",
                      strMark.c_str());
}

bool schemefiles::resetPending(const ISensorController& p_objController)
{
    return ::access(devpath::map(resetMarkName(p_objController)).c_str(), F_OK) == 0;
}

void schemefiles::clearResetPending(const ISensorController& p_objController)
{
    regularfile::removeDurably(devpath::map(resetMarkName(p_objController)));
}

void removeSaveLeftover(const std::string& p_strName)
{
    if (regularfile::removeLeftover(devpath::map(p_strName))) {
        SNS_WARN_AT(kFileUnit, SNS_HERE, "removed %s%s, left by an interrupted save\n", p_strName.c_str(),
                    regularfile::kTempSuffix);
    }
}

void removeVersionSaveLeftover()
{
    removeSaveLeftover(kVersionFile);
}

// Files of another layout version are removed, to be created again from the factory set; not while
// the style is damaged, whose layout would be the one they are created in. A factory reset that a
// power cut interrupted is completed first. A save killed before its rename left its temporary
// file: gone before anything is read. True when the version file holds exactly this start's
// version, so that it need not be stored again.
bool ISensorController::removeStaleSchemeFiles()
{
    const report::Origin& reportOrigin = lifecycle::kInitOrigin;
    const u32 nSchemeSum = m_stSysConf.nSchemeSum;
    removeVersionSaveLeftover();
    // Inside a reset the mark is the running reset's own.
    if (!hasState(STATE_RESETTING) && schemefiles::resetPending(*this)) {
        SNS_LOG_ENTRY_AT(kReportUnit, reportOrigin,
                         "factory reset of channel %d was interrupted: its scheme files are removed now\n",
                         m_nCameraID);
        removeSchemeFiles();
    }
    u32 nStoredVersion = 0;
    bool bExact = false;
    const bool bVersionRead = readStoredVersion(nStoredVersion, bExact);
    const bool bVersionOk = bVersionRead && nStoredVersion == m_nVersion;
    if (bVersionOk || m_bStyleDamaged) {
        return bVersionOk && bExact;
    }
    SNS_WARN_AT(kReportUnit, reportOrigin,
                "check the sensor version,   local(%u) --> libvesper.so(%u), source the cmd: rm -rf "
                "/mnt/mtd/code/config*/sensor*\n",
                nStoredVersion, m_nVersion);
    const std::string strStored = bVersionRead ? std::to_string(nStoredVersion) : std::string("unreadable");
    const std::vector<INT64> replaced = replacedRecords(*this, nSchemeSum, m_pFctKeyVal, m_nKeyValSum);
    removeSchemeFiles();
    for (u32 k = 0; k < nSchemeSum; ++k) {
        const std::string strName = schemeFileName(static_cast<int>(k));
        if (replaced[k] >= 0 && access(devpath::map(strName).c_str(), F_OK) != 0) {
            SNS_LOG_ENTRY_AT(
                kReportUnit, reportOrigin,
                "scheme file %s rebuilt from the factory set (stored layout version %s, expected "
                "%u): %lld stored values replaced\n",
                strName.c_str(), strStored.c_str(), m_nVersion, static_cast<long long>(replaced[k]));
        }
    }
    return false;
}

// A missing scheme file is written from the factory set (see freshRecords). Outside licence-plate
// mode scheme 0's fixed scheme mode goes into the factory set in memory too, so that a reset to it
// keeps that mode.
void ISensorController::createSchemeFile(u32 p_nScheme, const std::string& p_strName)
{
    if (!m_bLPRMode && p_nScheme == 0) {
        setKeyValToCache(m_stSysConf.nSchemeSum, KEY_SCHEME_MODE, 0, true);
    }
    const std::vector<KeyVal> records = freshRecords(m_pFctKeyVal, m_nKeyValSum, p_nScheme, m_bLPRMode);
    keyValToFile(p_strName.c_str(), records.data(), m_nKeyValSum);
}

// Every user scheme's array from its file, created first where missing and read through the
// repair; scheme 0's file decides the scheme mode.
void ISensorController::loadSchemeFiles()
{
    const report::Origin& reportOrigin = lifecycle::kInitOrigin;
    const u32 nSchemeSum = m_stSysConf.nSchemeSum;
    for (u32 k = 0; k < nSchemeSum; ++k) {
        const std::string strName = schemeFileName(static_cast<int>(k));
        removeSaveLeftover(strName);
        if (access(devpath::map(strName).c_str(), F_OK) != 0) {
            createSchemeFile(k, strName);
        }
        loadSchemeArray(strName, m_ppUserKeyVal[k], m_pFctKeyVal, m_nKeyValSum, SNS_ON_BEHALF(reportOrigin));
        u32 nMode = 0;
        if (k == 0 && getKeyValFromCache(0, KEY_SCHEME_MODE, nMode) >= 0) {
            m_bTimeScheme = nMode == SCHEME_MODE_TIME;
            m_bDNScheme = nMode == SCHEME_MODE_DAY_NIGHT;
        }
    }

    // The arrays' keys are fixed from here on. When none holds a key twice, an entry holding the
    // key a lookup wants is its first, so the record lookups may try the expected entry first.
    bool bUnique = true;
    bool bSameOrder = true;
    for (u32 k = 0; k <= nSchemeSum; ++k) {
        bUnique = bUnique && keysUnique(m_ppUserKeyVal[k], m_nKeyValSum);
        bSameOrder = bSameOrder && sameKeys(m_ppUserKeyVal[k], m_pFctKeyVal, m_nKeyValSum);
    }
    m_bLayoutKeysUnique = bUnique;
    // With every array in the factory set's key order one index of positions serves them all; it
    // lies in the block's room after the arrays.
    m_ppUserKeyVal[nSchemeSum + 1] = nullptr;
    if (bSameOrder) {
        KeyVal* pIndex = m_ppUserKeyVal[0] + static_cast<size_t>(nSchemeSum + 1) * m_nKeyValSum;
        keyindex::build(
            m_nKeyValSum, [this](u32 i) { return m_pFctKeyVal[i].key; }, pIndex);
        m_ppUserKeyVal[nSchemeSum + 1] = pIndex;
    }
}

// The files now have this start's layout. A damaged start stores no version, so the next whole
// start still sees a stale one; a version file that already holds exactly this one is not written
// again (p_bStored), so a start of an unchanged device writes nothing to flash.
void ISensorController::storeSchemeVersion(bool p_bStored)
{
    const report::Origin& reportOrigin = lifecycle::kInitOrigin;
    if (!m_bStyleDamaged && !p_bStored) {
        SNS_ASSERT_AT(kReportUnit, reportOrigin, SNS_SUCCESS == setVersion(m_nVersion),
                      "SNS_SUCCESS == setVersion(m_nVersion)", "m_nVersion(%d)\n", m_nVersion);
    }
}

int ISensorController::flush()
{
    ControllerLock guard(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    if (guard.refusedWhenNested(__func__)) {
        return -1;
    }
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

// A file that does not hold the layout whole is read as init reads it (completed from the factory set,
// or taken by key), and that repair is reported by the load, not failed: the values reapplied are the
// ones a restart loads.
bool ISensorController::resetToLastParameters()
{
    // The scheme count is read under the lock too: a factory reset on another host thread rebuilds
    // the configuration that holds it.
    ControllerLock guard(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    if (guard.refusedWhenNested(__func__)) {
        return false;
    }
    if ((u32)m_nCurScheme.load() >= m_stSysConf.nSchemeSum) {
        return true;
    }
    if (m_ppUserKeyVal == nullptr || m_pstKeyValTmp == nullptr) {
        return false;
    }
    const BusyClaim objReloading = BusyClaim::wait(*this, STATE_RELOADING);
    // The scheduler may have switched while this call waited: reload the scheme active now.
    const int nCur = m_nCurScheme;
    if ((u32)nCur >= m_stSysConf.nSchemeSum) {
        return true;
    }
    const std::string strFile = schemeFileName(nCur);

    // Read through the repair that init read the file through, so that the array again holds what a
    // restart would load and no key outside the layout is sent.
    loadSchemeArray(strFile, m_pstKeyValTmp, m_pFctKeyVal, m_nKeyValSum, SNS_HERE);

    const int nRet = setParameters(m_pstKeyValTmp, m_nKeyValSum, true);
    return nRet == 0;
}
