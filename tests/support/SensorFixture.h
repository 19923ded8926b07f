// Shared test fixture: a clean device root per test, the simulated ISP reset, a fake video side.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "VideoStreamModule.h"

namespace testsupport {

// The per-binary device root (SENSOR_ROOT); every helper takes device paths such as "/tmp/x".
std::string root();
std::string hostPath(const std::string& devicePath);
// Empties the root and recreates the device folders the library expects to exist.
void cleanRoot();
void writeFile(const std::string& devicePath, const std::string& content);
std::string readFile(const std::string& devicePath);
bool fileExists(const std::string& devicePath);
void removeFile(const std::string& devicePath);
// Copies the sample device of this kind (ipc, dome, lpr, thermal) from device/ into the root.
void installSampleDevice(const std::string& kind);
// Writes the debug flag file; an empty text removes it.
void setDebugFlags(const std::string& content);

// One SET that reached the simulated ISP: command and value.
struct Sent {
    int cmd;
    int value;
    bool operator==(const Sent& o) const { return cmd == o.cmd && value == o.value; }
};
std::ostream& operator<<(std::ostream& os, const Sent& s);
// The SETs of an ISP channel, in call order.
std::vector<Sent> sentOn(int channel);

struct Notification {
    int channel;
    int key;
    int value;
    bool operator==(const Notification& o) const
    {
        return channel == o.channel && key == o.key && value == o.value;
    }
};

// Video side that records what it is told and answers as configured.
class FakeVideo : public VideoStreamModule {
public:
    int getAVStreamParams(std::vector<AVStreamParam>& params) const override;
    int notifySensorParam(int channel, int key, int value) const override;
    int getLimitedFramesWDRModeParam(int channel, LimitedFramesWDRModeParam& param) const override;
    bool isStreamBusy() const override;

    std::vector<Notification> notifications() const;
    void clear();
    void setNotifyResult(int result);
    void setStreams(const std::vector<AVStreamParam>& streams);
    void setWdrLimit(const LimitedFramesWDRModeParam& param);
    // isStreamBusy answers true this many times, then false.
    void setBusyAnswers(int count);
    int busyQueries() const;

private:
    mutable std::mutex m_lock;
    mutable std::vector<Notification> m_notifications;
    int m_nNotifyResult = 0;
    std::vector<AVStreamParam> m_streams;
    LimitedFramesWDRModeParam m_wdr;
    mutable int m_nBusyLeft = 0;
    mutable int m_nBusyQueries = 0;
};

// Base fixture: clean root, ISP reset, time scale 0 (no real waits), no fixed clock, no flag file.
class SensorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace testsupport
