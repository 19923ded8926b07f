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

// The two source units of this file: the members report as the controller, the free functions as
// the file unit they are exported with.
namespace controller_unit
{
constexpr char kReportUnit[] = "ISensorController";
}
namespace file_unit
{
constexpr char kReportUnit[] = "SensorFile";
}

namespace
{

using schemefiles::kVersionFile;

constexpr char kThermalSchemeFormat[] = "/mnt/mtd/code/config_file/sensor-thermal%d.cfg";
constexpr char kSchemeFormat[] = "/mnt/mtd/code/config_file/sensor%d_%d.cfg";
constexpr char kThermalRemoval[] = "/mnt/mtd/code/config*/sensor-thermal*.cfg";
constexpr char kSchemeRemovalFormat[] = "/mnt/mtd/code/config*/sensor%d_[0-3].cfg";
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

// A scheme file of another layout is read whole; no layout comes near this many records.
constexpr INT64 kMaxSchemeFileRecords = 4096;

// The whole file as records, at most kMaxSchemeFileRecords; empty when it cannot be read.
std::vector<KeyVal> readWholeSchemeFile(const std::string& p_strName)
{
    const INT64 nRecords = std::min<INT64>(getFileLen(p_strName.c_str()) / static_cast<INT64>(sizeof(KeyVal)),
                                           kMaxSchemeFileRecords);
    if (nRecords <= 0) {
        return {};
    }
    std::vector<KeyVal> records(static_cast<size_t>(nRecords));
    const INT64 nBytes = nRecords * static_cast<INT64>(sizeof(KeyVal));
    if (loadFromFile(p_strName.c_str(), reinterpret_cast<char*>(records.data()), nBytes) != nBytes) {
        return {};
    }
    return records;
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
    using controller_unit::kReportUnit;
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

// Stored parameter-file layout version: 0 when four bytes were read, else -1.
int getVersion(u32* p_nVersion)
{
    if (p_nVersion == nullptr) {
        return -1;
    }
    return loadFromFile(kVersionFile, reinterpret_cast<char*>(p_nVersion), sizeof(u32)) > 0 ? 0 : -1;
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
    using file_unit::kReportUnit;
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
        SNS_WARN("scheme file %s gave %u of %u records, the other %u are factory values\n", p_strName.c_str(),
                 fit.nRead, p_nSum, fit.nFromFactory);
    } else if (fit.fit == SchemeFit::kByKey) {
        SNS_WARN("scheme file %s has another layout (record %u holds key %u, expected %u): its %u records "
                 "taken by "
                 "key, %u of %u keys from the factory set\n",
                 p_strName.c_str(), fit.nFirstOther, records[fit.nFirstOther].key,
                 p_pFactory[fit.nFirstOther].key, static_cast<u32>(records.size()), fit.nFromFactory, p_nSum);
    }
    if (bStored && fit.fit == SchemeFit::kCompleted) {
        SNS_LOG_ENTRY("scheme file %s completed from the factory set: %u of %u values replaced\n",
                      p_strName.c_str(), fit.nFromFactory, p_nSum);
    } else if (bStored && fit.fit == SchemeFit::kByKey) {
        SNS_LOG_ENTRY(
            "scheme file %s taken by key: %u of %u values replaced from the factory set, %u records in "
            "the file\n",
            p_strName.c_str(), fit.nFromFactory, p_nSum, static_cast<u32>(records.size()));
    }
    return fit.fit == SchemeFit::kAsStored;
}

void removeSaveLeftover(const std::string& p_strName)
{
    using file_unit::kReportUnit;
    if (regularfile::removeLeftover(devpath::map(p_strName))) {
        SNS_WARN("removed %s%s, left by an interrupted save\n", p_strName.c_str(), regularfile::kTempSuffix);
    }
}

void removeVersionSaveLeftover()
{
    removeSaveLeftover(kVersionFile);
}

// Files of another layout version are removed, to be created again from the factory set; not while
// the style is damaged, whose layout would be the one they are created in. A save killed before its
// rename left its temporary file: gone before anything is read.
void ISensorController::removeStaleSchemeFiles()
{
    using controller_unit::kReportUnit;
    const report::Origin& reportOrigin = lifecycle::kInitOrigin;
    const u32 nSchemeSum = m_stSysConf.nSchemeSum;
    removeVersionSaveLeftover();
    u32 nStoredVersion = 0;
    const bool bVersionOk = SNS_SUCCESS == getVersion(&nStoredVersion) && nStoredVersion == m_nVersion;
    if (bVersionOk || m_bStyleDamaged) {
        return;
    }
    SNS_WARN("check the sensor version,   local(%u) --> libvesper.so(%u), source the cmd: rm -rf "
             "/mnt/mtd/code/config*/sensor*\n",
             nStoredVersion, m_nVersion);
    const std::vector<INT64> before = storedRecords(*this, nSchemeSum);
    removeSchemeFiles();
    const std::vector<INT64> after = storedRecords(*this, nSchemeSum);
    for (u32 k = 0; k < nSchemeSum; ++k) {
        if (before[k] >= 0 && after[k] < 0) {
            SNS_LOG_ENTRY("scheme file %s rebuilt from the factory set (stored layout version %u, expected "
                          "%u): %lld stored values replaced\n",
                          schemeFileName(static_cast<int>(k)).c_str(), nStoredVersion, m_nVersion,
                          static_cast<long long>(before[k]));
        }
    }
}

// A missing scheme file is written from the factory set: scheme 1 of a licence-plate camera with
// its own values, scheme 0 otherwise with the fixed scheme mode, which the factory set in memory
// then holds too, so that a reset to it keeps that mode.
void ISensorController::createSchemeFile(u32 p_nScheme, const std::string& p_strName)
{
    const KeyVal* pSource = m_pFctKeyVal;
    if (m_bLPRMode) {
        if (p_nScheme == kLprScheme) {
            std::copy(m_pFctKeyVal, m_pFctKeyVal + m_nKeyValSum, m_pstKeyValLpr);
            for (const KeyDefault& stValue : kLprSchemeValues) {
                setFirstOfKey(m_pstKeyValLpr, m_nKeyValSum, stValue.key, stValue.value);
            }
            pSource = m_pstKeyValLpr;
        }
    } else if (p_nScheme == 0) {
        setKeyValToCache(m_stSysConf.nSchemeSum, KEY_SCHEME_MODE, 0, true);
    }
    keyValToFile(p_strName.c_str(), pSource, m_nKeyValSum);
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
        loadSchemeArray(strName, m_ppUserKeyVal[k], m_pFctKeyVal, m_nKeyValSum, SNS_ORIGIN);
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
// start still sees a stale one.
void ISensorController::storeSchemeVersion()
{
    using controller_unit::kReportUnit;
    const report::Origin& reportOrigin = lifecycle::kInitOrigin;
    if (!m_bStyleDamaged) {
        SNS_ASSERT(SNS_SUCCESS == setVersion(m_nVersion), "SNS_SUCCESS == setVersion(m_nVersion)",
                   "m_nVersion(%d)\n", m_nVersion);
    }
}

// Saves the active user scheme to its file. 0 without writing when no user scheme is active
// (factory slot, none yet); paramCheck's code for an invalid time window; -1 without writing while
// the style of this start is damaged (its layout may lack stored keys); else keyValToFile's result.
int ISensorController::flush()
{
    using controller_unit::kReportUnit;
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

// Discards unsaved changes of the active user scheme: the values of its file that differ from the
// array are sent and recorded again. True when nothing is to be done (factory set or no scheme
// active) or everything was reapplied; false when the file did not hold the layout whole (it is then
// read as init reads it: completed from the factory set, or taken by key) or the engine stopped.
bool ISensorController::resetToLastParameters()
{
    using controller_unit::kReportUnit;
    // The scheme count is read under the lock too: a factory reset on another host thread rebuilds
    // the configuration that holds it.
    ControllerLock guard(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    if ((u32)m_nCurScheme.load() >= m_stSysConf.nSchemeSum) {
        return true;
    }
    if (m_ppUserKeyVal == nullptr || m_pstKeyValTmp == nullptr) {
        return false;
    }
    waitAndClaim(STATE_RELOADING);
    // The scheduler may have switched while this call waited: reload the scheme active now.
    const int nCur = m_nCurScheme;
    if ((u32)nCur >= m_stSysConf.nSchemeSum) {
        clearState(STATE_RELOADING);
        return true;
    }
    const std::string strFile = schemeFileName(nCur);

    // Read through the repair that init read the file through, so that the array again holds what a
    // restart would load and no key outside the layout is sent.
    const bool bLoaded =
        SNS_ASSERT(loadSchemeArray(strFile, m_pstKeyValTmp, m_pFctKeyVal, m_nKeyValSum, SNS_ORIGIN),
                   "SNS_SUCCESS == keyValFromFile(szTmp, m_pstKeyValTmp, m_nKeyValSum)",
                   "szTmp(%s), m_nKeyValSum(%d)\n", strFile.c_str(), m_nKeyValSum);

    const int nRet = setParameters(m_pstKeyValTmp, m_nKeyValSum, true);
    clearState(STATE_RELOADING);
    return bLoaded && nRet == 0;
}
