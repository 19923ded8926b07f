// Test access to a controller's scheme arrays, scratch arrays, map and flags without running init.
#pragma once

#include "ISensorController.h"
#include "ispsim.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// The SETs that reached the simulated ISP on a channel, as (command, value) in order.
using Sent = std::vector<std::pair<int, int>>;
inline Sent sentTo(int channel)
{
    Sent out;
    for (const ispsim::Call& call : ispsim::sets(channel)) {
        out.emplace_back(call.cmd, call.value);
    }
    return out;
}

// Gives a controller what init would: nSchemeSum user schemes plus the factory slot in one block, the
// key-command map and the two scratch arrays. Every array holds the same keys; entries 1 to 4 are
// the time window 8001..8004. Releases all of it when destroyed (before the controller).
class ISensorControllerTestPeer
{
  public:
    // values: one row per array, user schemes first and the factory set last.
    ISensorControllerTestPeer(ISensorController& c, const std::vector<u32>& keys,
                              const std::vector<std::vector<u32>>& values)
        : m_c(c)
    {
        const u32 nArrays = static_cast<u32>(values.size());
        const u32 nKeys = static_cast<u32>(keys.size());
        EXPECT_GE(nArrays, 2u) << "at least one user scheme and the factory set";
        m_c.m_stSysConf.nSchemeSum = nArrays - 1;
        m_c.m_nKeyValSum = nKeys;
        m_pBlock = new KeyVal[nArrays * nKeys]();
        m_c.m_ppUserKeyVal = new KeyVal*[nArrays + 1]; // the last names a key index: none here
        m_c.m_ppUserKeyVal[nArrays] = nullptr;
        for (u32 s = 0; s < nArrays; ++s) {
            KeyVal* pArray = m_pBlock + s * nKeys;
            m_c.m_ppUserKeyVal[s] = pArray;
            EXPECT_EQ(values[s].size(), keys.size()) << "array " << s;
            for (u32 i = 0; i < nKeys; ++i) {
                pArray[i].key = keys[i];
                pArray[i].value = i < values[s].size() ? values[s][i] : 0;
            }
        }
        m_c.m_pFctKeyVal = m_c.m_ppUserKeyVal[nArrays - 1];
        m_c.buildKeyCmdMap();
        m_c.m_pstKeyValTmp = new KeyVal[nKeys]();
        m_c.m_pstKeyValLpr = new KeyVal[kKeyCmdCapacity]();
    }

    ~ISensorControllerTestPeer()
    {
        stopThread();
        delete[] m_c.m_pstKeyValLpr;
        delete[] m_c.m_pstKeyValTmp;
        delete[] m_c.m_pKeyCmdMap;
        delete[] m_c.m_ppUserKeyVal;
        delete[] m_pBlock;
        m_c.m_pstKeyValLpr = nullptr;
        m_c.m_pstKeyValTmp = nullptr;
        m_c.m_pKeyCmdMap = nullptr;
        m_c.m_ppUserKeyVal = nullptr;
        m_c.m_pFctKeyVal = nullptr;
        m_c.m_nKeyValSum = 0;
    }

    ISensorControllerTestPeer(const ISensorControllerTestPeer&) = delete;
    ISensorControllerTestPeer& operator=(const ISensorControllerTestPeer&) = delete;

    // Value of key in array s; -1 when absent.
    long long value(u32 s, u32 key) const
    {
        const KeyVal* pArray = m_c.m_ppUserKeyVal[s];
        for (u32 i = 0; i < m_c.m_nKeyValSum; ++i) {
            if (pArray[i].key == key) {
                return pArray[i].value;
            }
        }
        return -1;
    }
    void setValue(u32 s, u32 key, u32 v)
    {
        KeyVal* pArray = m_c.m_ppUserKeyVal[s];
        for (u32 i = 0; i < m_c.m_nKeyValSum; ++i) {
            if (pArray[i].key == key) {
                pArray[i].value = v;
                return;
            }
        }
        ADD_FAILURE() << "key " << key << " not in array " << s;
    }
    std::vector<KeyVal> array(u32 s) const
    {
        return std::vector<KeyVal>(m_c.m_ppUserKeyVal[s], m_c.m_ppUserKeyVal[s] + m_c.m_nKeyValSum);
    }

    int curScheme() const { return m_c.m_nCurScheme; }
    int lastScheme() const { return m_c.m_nLastScheme; }
    void setCurScheme(int s) { m_c.m_nCurScheme = s; }
    int lastSchedule() const { return m_c.m_nLastSchedule; }
    void setLastSchedule(int v) { m_c.m_nLastSchedule = v; }
    int paramMode() const { return m_c.m_nParamMode; }
    void setParamModeField(int v) { m_c.m_nParamMode = v; }
    u8 state() const { return m_c.m_nStateFlags; }
    void setStateBits(u8 bits) { m_c.m_nStateFlags = bits; }
    void setCameraID(int id) { m_c.m_nCameraID = id; }

    void setDNScheme(bool on) { m_c.m_bDNScheme = on; }
    void setTimeScheme(bool on) { m_c.m_bTimeScheme = on; }
    void setLPRMode(bool on) { m_c.m_bLPRMode = on; }
    void setHasLens(bool on) { m_c.m_bHasLens = on; }
    void setThermal(bool on) { m_c.m_bThermal = on; }
    bool dnScheme() const { return m_c.m_bDNScheme; }
    bool timeScheme() const { return m_c.m_bTimeScheme; }
    // The lens lock as the host would set it: the record and the copy doIaCmd reads.
    void setZoomFocusLock(bool on)
    {
        m_c.m_objZoomFocusParam.setLockZoomFocusEnable(on);
        m_c.m_bZoomFocusLocked = on;
    }

    bool startThread() { return m_c.m_pSensorThread->start(); }
    void stopThread()
    {
        if (m_c.m_pSensorThread != nullptr && m_c.m_pSensorThread->isRunning()) {
            m_c.m_pSensorThread->stop();
        }
    }

  private:
    ISensorController& m_c;
    KeyVal* m_pBlock = nullptr;
};
