// Test peer for the engine tests: gives a controller scheme records and its key-command map
// without start-up, and reads or sets the private fields the tests need.
#pragma once

#include "ISensorController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ISensorControllerTestPeer
{
  public:
    // nSchemeSum user schemes plus the factory slot, each holding pairs in the given order, laid out
    // as start-up lays them out (one block, one table of array pointers); the map is built and
    // scheme 0 made active. The destructor releases them again.
    ISensorControllerTestPeer(ISensorController& c, u32 nSchemeSum, const std::vector<KeyVal>& pairs) : m_c(c)
    {
        const u32 nKeyValSum = static_cast<u32>(pairs.size());
        m_c.m_stSysConf.nSchemeSum = nSchemeSum;
        m_pBlock = new KeyVal[(nSchemeSum + 1) * nKeyValSum + 1]();
        m_c.m_ppUserKeyVal = new KeyVal*[nSchemeSum + 2]; // the last names a key index: none here
        m_c.m_ppUserKeyVal[nSchemeSum + 1] = nullptr;
        for (u32 s = 0; s <= nSchemeSum; ++s) {
            m_c.m_ppUserKeyVal[s] = m_pBlock + s * nKeyValSum;
            for (u32 i = 0; i < nKeyValSum; ++i) {
                m_c.m_ppUserKeyVal[s][i] = pairs[i];
            }
        }
        m_c.m_pFctKeyVal = m_c.m_ppUserKeyVal[nSchemeSum];
        m_c.m_nKeyValSum = nKeyValSum;
        m_c.buildKeyCmdMap();
        m_c.m_nCurScheme = 0;
        m_pTable = m_c.m_ppUserKeyVal;
    }

    // Releases the records and the controller's map and, unless detached, clears its fields.
    ~ISensorControllerTestPeer()
    {
        if (m_bAttached) {
            m_pMap = m_c.m_pKeyCmdMap; // the map may have been rebuilt since
            m_c.m_pKeyCmdMap = nullptr;
            m_c.m_nKeyCmdSum = kKeyCmdCapacity;
            m_c.m_ppUserKeyVal = nullptr;
            m_c.m_pFctKeyVal = nullptr;
            m_c.m_nKeyValSum = 0;
            m_c.m_nCurScheme = -1;
        }
        delete[] m_pMap; // the map is one new[] block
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

    KeyVal* record(u32 scheme) { return m_c.m_ppUserKeyVal[scheme]; }

    // Value of key in scheme's record; a missing key fails the test and reads as 0xDEADBEEF.
    u32 value(u32 scheme, u32 key)
    {
        for (u32 i = 0; i < m_c.m_nKeyValSum; ++i) {
            if (m_c.m_ppUserKeyVal[scheme][i].key == key) {
                return m_c.m_ppUserKeyVal[scheme][i].value;
            }
        }
        ADD_FAILURE() << "key " << key << " not in scheme " << scheme;
        return 0xDEADBEEFu;
    }

    void setValue(u32 scheme, u32 key, u32 v)
    {
        for (u32 i = 0; i < m_c.m_nKeyValSum; ++i) {
            if (m_c.m_ppUserKeyVal[scheme][i].key == key) {
                m_c.m_ppUserKeyVal[scheme][i].value = v;
                return;
            }
        }
        ADD_FAILURE() << "key " << key << " not in scheme " << scheme;
    }

    // Field access for every test, with or without records.
    static const keycmd* map(const ISensorController& c) { return c.m_pKeyCmdMap; }
    static int keyCmdSum(const ISensorController& c) { return c.m_nKeyCmdSum; }
    static void releaseMap(ISensorController& c)
    {
        delete[] c.m_pKeyCmdMap;
        c.m_pKeyCmdMap = nullptr;
        c.m_nKeyCmdSum = kKeyCmdCapacity;
    }
    static int cameraId(const ISensorController& c) { return c.m_nCameraID; }
    static bool thermal(const ISensorController& c) { return c.m_bThermal; }
    static void setThermal(ISensorController& c, bool on) { c.m_bThermal = on; }
    static int curScheme(const ISensorController& c) { return c.m_nCurScheme; }
    static void setCurScheme(ISensorController& c, int s) { c.m_nCurScheme = s; }
    static void setLastScheme(ISensorController& c, int s) { c.m_nLastScheme = s; }
    static u8 stateFlags(const ISensorController& c) { return c.m_nStateFlags; }
    static void setStateFlags(ISensorController& c, u8 flags) { c.m_nStateFlags = flags; }
    static void setShowWdr(ISensorController& c, bool on) { c.m_bShowWDRFalg = on; }
    static bool timeScheme(const ISensorController& c) { return c.m_bTimeScheme; }
    static bool dnScheme(const ISensorController& c) { return c.m_bDNScheme; }
    static void setTimeScheme(ISensorController& c, bool on) { c.m_bTimeScheme = on; }
    static void setDNScheme(ISensorController& c, bool on) { c.m_bDNScheme = on; }
    static void setLimitedIrPower(ISensorController& c, bool on) { c.m_bisLimitedIrPower = on; }
    static void setHasLens(ISensorController& c, bool on) { c.m_bHasLens = on; }
    static bool shutterPass(const ISensorController& c) { return c.m_bShutterPass; }
    static void setShutterPass(ISensorController& c, bool on) { c.m_bShutterPass = on; }
    // The lens lock as the accessors of the feature family keep it: the record and its copy.
    static void setLensLocked(ISensorController& c, bool on)
    {
        c.m_objZoomFocusParam.setLockZoomFocusEnable(on);
        c.m_bZoomFocusLocked = on;
    }
    static void setParamMode(ISensorController& c, int mode) { c.m_nParamMode = mode; }
    static void setModuleId(ISensorController& c, u32 id) { c.m_stSysConf.moduleConfig.nModuleId = id; }
    static GThread* thread(const ISensorController& c) { return c.m_pSensorThread; }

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
    ISensorController& m_c;
    bool m_bAttached = true;
    KeyVal* m_pBlock = nullptr;
    KeyVal** m_pTable = nullptr;
    keycmd* m_pMap = nullptr;
};
