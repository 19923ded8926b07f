// The one test peer of tests, fuzz targets and benchmarks: reads and sets a controller's private
// fields, and gives a controller scheme records and its key-command map without start-up.
#pragma once

#include "ISensorController.h"
#include "TestDevice.h"

#include <cstring>
#include <string>
#include <vector>

class ISensorControllerTestPeer
{
  public:
    // Records as every test of the engine starts from: nSchemeSum user schemes plus the factory
    // slot, each holding pairs in the given order, laid out as start-up lays them out (one block,
    // one table of array pointers); the map is built and scheme 0 made active.
    ISensorControllerTestPeer(ISensorController& c, u32 nSchemeSum, const std::vector<KeyVal>& pairs) : m_c(c)
    {
        std::vector<std::vector<u32>> values(nSchemeSum + 1);
        std::vector<u32> keys;
        for (const KeyVal& kv : pairs) {
            keys.push_back(kv.key);
            for (std::vector<u32>& row : values) {
                row.push_back(kv.value);
            }
        }
        give(keys, values, 1);
        m_c.m_nCurScheme = 0;
    }

    // Records with values of their own, as the scheme and scheduler tests need them: one row per
    // array, user schemes first and the factory set last, every array holding the same keys; also
    // the two scratch arrays init makes. No scheme is made active.
    ISensorControllerTestPeer(ISensorController& c, const std::vector<u32>& keys,
                              const std::vector<std::vector<u32>>& values)
        : m_c(c)
    {
        if (values.size() < 2) {
            testsupport::fail("at least one user scheme and the factory set");
        }
        for (size_t s = 0; s < values.size(); ++s) {
            if (values[s].size() != keys.size()) {
                testsupport::fail("array " + std::to_string(s) + " holds " +
                                  std::to_string(values[s].size()) + " values for " +
                                  std::to_string(keys.size()) + " keys");
            }
        }
        give(keys, values, 0);
        m_pTmp = new KeyVal[keys.size()]();
        m_pLpr = new KeyVal[kKeyCmdCapacity]();
        m_c.m_pstKeyValTmp = m_pTmp;
        m_c.m_pstKeyValLpr = m_pLpr;
    }

    // Stops the scheduler thread, releases the records and the controller's map and, unless
    // detached, clears the controller's fields again.
    ~ISensorControllerTestPeer()
    {
        if (m_bAttached) {
            stopThread(m_c);
            m_pMap = m_c.m_pKeyCmdMap; // the map may have been rebuilt since
            m_c.m_pKeyCmdMap = nullptr;
            m_c.m_nKeyCmdSum = kKeyCmdCapacity;
            m_c.m_ppUserKeyVal = nullptr;
            m_c.m_pFctKeyVal = nullptr;
            m_c.m_pstKeyValTmp = nullptr;
            m_c.m_pstKeyValLpr = nullptr;
            m_c.m_nKeyValSum = 0;
            m_c.m_nCurScheme = -1;
        }
        delete[] m_pMap; // the map is one new[] block
        delete[] m_pLpr;
        delete[] m_pTmp;
        delete[] m_pTable;
        delete[] m_pBlock;
    }

    // For a controller destroyed before the peer: call before the destruction; the peer then
    // releases its blocks without touching the controller.
    void detach()
    {
        m_pMap = m_c.m_pKeyCmdMap;
        m_bAttached = false;
    }

    ISensorControllerTestPeer(const ISensorControllerTestPeer&) = delete;
    ISensorControllerTestPeer& operator=(const ISensorControllerTestPeer&) = delete;

    // Value of key in scheme's record; a missing key is a failure and reads as 0xDEADBEEF.
    u32 value(u32 scheme, u32 key) const
    {
        const KeyVal* pPair = find(scheme, key);
        return pPair != nullptr ? pPair->value : 0xDEADBEEFu;
    }
    void setValue(u32 scheme, u32 key, u32 v)
    {
        KeyVal* pPair = find(scheme, key);
        if (pPair != nullptr) {
            pPair->value = v;
        }
    }

    // Records of a controller, given by the peer or by init.
    static KeyVal* record(ISensorController& c, int scheme) { return c.m_ppUserKeyVal[scheme]; }
    // A copy of the record of a scheme; empty while the controller holds none.
    static std::vector<KeyVal> array(const ISensorController& c, u32 scheme)
    {
        if (c.m_ppUserKeyVal == nullptr) {
            return {};
        }
        return std::vector<KeyVal>(c.m_ppUserKeyVal[scheme], c.m_ppUserKeyVal[scheme] + c.m_nKeyValSum);
    }
    static std::vector<KeyVal> factory(const ISensorController& c)
    {
        return {c.m_pFctKeyVal, c.m_pFctKeyVal + c.m_nKeyValSum};
    }
    static bool factoryIsLastArray(const ISensorController& c)
    {
        return c.m_pFctKeyVal == c.m_ppUserKeyVal[c.m_stSysConf.nSchemeSum];
    }
    // Whether everything start-up allocates has been released.
    static bool released(const ISensorController& c)
    {
        return c.m_ppUserKeyVal == nullptr && c.m_pFctKeyVal == nullptr && c.m_pstKeyValTmp == nullptr &&
               c.m_pstKeyValLpr == nullptr && c.m_pKeyCmdMap == nullptr && c.m_nKeyValSum == 0;
    }
    static u32 keyValSum(const ISensorController& c) { return c.m_nKeyValSum; }

    static const keycmd* map(const ISensorController& c) { return c.m_pKeyCmdMap; }
    static int keyCmdSum(const ISensorController& c) { return c.m_nKeyCmdSum; }
    static void releaseMap(ISensorController& c)
    {
        delete[] c.m_pKeyCmdMap;
        c.m_pKeyCmdMap = nullptr;
        c.m_nKeyCmdSum = kKeyCmdCapacity;
    }

    static SysConfig& sysConf(ISensorController& c) { return c.m_stSysConf; }
    static std::string detail(const ISensorController& c)
    {
        const char* szDetail = c.m_stSysConf.moduleConfig.szDetail;
        return std::string(szDetail, strnlen(szDetail, sizeof(c.m_stSysConf.moduleConfig.szDetail)));
    }
    static void setModuleId(ISensorController& c, u32 id) { c.m_stSysConf.moduleConfig.nModuleId = id; }
    static const char* mergedStyle(const ISensorController& c) { return c.m_stSysConf.szUIStyle; }

    static int cameraId(const ISensorController& c) { return c.m_nCameraID; }
    static bool thermal(const ISensorController& c) { return c.m_bThermal; }
    static void setThermal(ISensorController& c, bool on) { c.m_bThermal = on; }
    static int curScheme(const ISensorController& c) { return c.m_nCurScheme; }
    static void setCurScheme(ISensorController& c, int s) { c.m_nCurScheme = s; }
    static int lastScheme(const ISensorController& c) { return c.m_nLastScheme; }
    static void setLastScheme(ISensorController& c, int s) { c.m_nLastScheme = s; }
    // Forgets the active scheme, as after uinit, so the next switch is a first switch.
    static void forgetScheme(ISensorController& c)
    {
        c.m_nCurScheme = -1;
        c.m_nLastScheme = -1;
    }
    static int lastSchedule(const ISensorController& c) { return c.m_nLastSchedule; }
    static void setLastSchedule(ISensorController& c, int v) { c.m_nLastSchedule = v; }
    static int paramMode(const ISensorController& c) { return c.m_nParamMode; }
    static void setParamMode(ISensorController& c, int mode) { c.m_nParamMode = mode; }
    static u8 stateFlags(const ISensorController& c) { return c.m_nStateFlags; }
    static void setStateFlags(ISensorController& c, u8 flags) { c.m_nStateFlags = flags; }
    static void setShowWdr(ISensorController& c, bool on) { c.m_bShowWDRFalg = on; }
    static bool timeScheme(const ISensorController& c) { return c.m_bTimeScheme; }
    static void setTimeScheme(ISensorController& c, bool on) { c.m_bTimeScheme = on; }
    static bool dnScheme(const ISensorController& c) { return c.m_bDNScheme; }
    static void setDNScheme(ISensorController& c, bool on) { c.m_bDNScheme = on; }
    static void setLPRMode(ISensorController& c, bool on) { c.m_bLPRMode = on; }
    static bool limitedIrPower(const ISensorController& c) { return c.m_bisLimitedIrPower; }
    static void setLimitedIrPower(ISensorController& c, bool on) { c.m_bisLimitedIrPower = on; }
    static void setHasLens(ISensorController& c, bool on) { c.m_bHasLens = on; }
    static bool shutterPass(const ISensorController& c) { return c.m_bShutterPass; }
    static void setShutterPass(ISensorController& c, bool on) { c.m_bShutterPass = on; }
    // The lens lock as the host would set it: the record and the copy the handlers read.
    static void setLensLocked(ISensorController& c, bool on)
    {
        c.m_objZoomFocusParam.setLockZoomFocusEnable(on);
        c.m_bZoomFocusLocked = on;
    }

    static GThread* thread(const ISensorController& c) { return c.m_pSensorThread; }
    static void stopThread(ISensorController& c)
    {
        if (c.m_pSensorThread != nullptr && c.m_pSensorThread->isRunning()) {
            c.m_pSensorThread->stop();
        }
    }

    // Every initial value the constructor sets, as "name=value" lines in field order.
    static std::string initialState(const ISensorController& c)
    {
        std::string s;
        auto add = [&s](const char* name, long long v) {
            s += std::string(name) + "=" + std::to_string(v) + "\n";
        };
        add("m_nCameraID", c.m_nCameraID);
        add("m_pSensorThread", c.m_pSensorThread != nullptr);
        add("m_nLastScheme", c.m_nLastScheme);
        add("m_nCurScheme", c.m_nCurScheme);
        add("m_nParamMode", c.m_nParamMode);
        add("m_ppUserKeyVal", c.m_ppUserKeyVal != nullptr);
        add("m_pstKeyValTmp", c.m_pstKeyValTmp != nullptr);
        add("m_pFctKeyVal", c.m_pFctKeyVal != nullptr);
        add("m_nKeyValSum", c.m_nKeyValSum);
        add("m_pstKeyValLpr", c.m_pstKeyValLpr != nullptr);
        add("m_pKeyCmdMap", c.m_pKeyCmdMap != nullptr);
        add("m_nVersion", c.m_nVersion);
        add("m_pVideoStreamModule", c.m_pVideoStreamModule != nullptr);
        add("m_nStateFlags", c.m_nStateFlags);
        add("m_nKeyCmdSum", c.m_nKeyCmdSum);
        add("m_nLastSchedule", c.m_nLastSchedule);
        add("m_bLPRMode", c.m_bLPRMode);
        add("m_bShowWDRFalg", c.m_bShowWDRFalg);
        add("m_bTimeScheme", c.m_bTimeScheme);
        add("m_bDNScheme", c.m_bDNScheme);
        add("m_bisLimitedIrPower", c.m_bisLimitedIrPower);
        add("m_bHasLens", c.m_bHasLens);
        add("m_bShutterPass", c.m_bShutterPass);
        add("m_bThermal", c.m_bThermal);
        add("lens locked", c.m_objZoomFocusParam.getLockZoomFocusEnable());
        add("m_bZoomFocusLocked", c.m_bZoomFocusLocked);
        add("nSchemeSum", c.m_stSysConf.nSchemeSum);
        return s;
    }

  private:
    // values[s] for array s; the last array is the factory set. padding: spare pairs after the
    // block, as the engine tests have always had them.
    void give(const std::vector<u32>& keys, const std::vector<std::vector<u32>>& values, u32 padding)
    {
        const u32 nArrays = static_cast<u32>(values.size());
        const u32 nKeys = static_cast<u32>(keys.size());
        m_c.m_stSysConf.nSchemeSum = nArrays - 1;
        m_c.m_nKeyValSum = nKeys;
        m_pBlock = new KeyVal[nArrays * nKeys + padding]();
        m_pTable = new KeyVal*[nArrays + 1]; // the last names a key index: none here
        m_pTable[nArrays] = nullptr;
        for (u32 s = 0; s < nArrays; ++s) {
            m_pTable[s] = m_pBlock + s * nKeys;
            for (u32 i = 0; i < nKeys; ++i) {
                m_pTable[s][i].key = keys[i];
                m_pTable[s][i].value = i < values[s].size() ? values[s][i] : 0;
            }
        }
        m_c.m_ppUserKeyVal = m_pTable;
        m_c.m_pFctKeyVal = m_pTable[nArrays - 1];
        m_c.buildKeyCmdMap();
    }

    KeyVal* find(u32 scheme, u32 key) const
    {
        for (u32 i = 0; i < m_c.m_nKeyValSum; ++i) {
            if (m_c.m_ppUserKeyVal[scheme][i].key == key) {
                return &m_c.m_ppUserKeyVal[scheme][i];
            }
        }
        testsupport::fail("key " + std::to_string(key) + " not in scheme " + std::to_string(scheme));
        return nullptr;
    }

    ISensorController& m_c;
    bool m_bAttached = true;
    KeyVal* m_pBlock = nullptr;
    KeyVal** m_pTable = nullptr;
    KeyVal* m_pTmp = nullptr;
    KeyVal* m_pLpr = nullptr;
    keycmd* m_pMap = nullptr;
};

using Peer = ISensorControllerTestPeer;
