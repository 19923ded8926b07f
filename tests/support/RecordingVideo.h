// The video side of tests, fuzz targets and benchmarks: records what the library tells it, answers
// as configured, and can hold one call until the test lets it go.
#pragma once

#include "VideoStreamModule.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace testsupport
{

struct Notification {
    int channel;
    int key;
    int value;
    bool operator==(const Notification& o) const
    {
        return channel == o.channel && key == o.key && value == o.value;
    }
};

class RecordingVideo : public VideoStreamModule
{
  public:
    // recording false: see setRecording.
    explicit RecordingVideo(bool recording = true) : m_bRecording(recording) {}

    int getAVStreamParams(std::vector<AVStreamParam>& params) const override;
    int notifySensorParam(int channel, int key, int value) const override;
    int getLimitedFramesWDRModeParam(int channel, LimitedFramesWDRModeParam& param) const override;
    bool isStreamBusy() const override;

    std::vector<Notification> notifications() const;
    // Forgets the notifications and the count of busy queries.
    void clear();
    // Off: notifications are answered without being kept or locked, so a benchmark measures the
    // library alone. Set before the controller starts.
    void setRecording(bool on);
    void setNotifyResult(int result);
    void setStreams(const std::vector<AVStreamParam>& streams);
    void setWdrLimit(const LimitedFramesWDRModeParam& param);
    // isStreamBusy answers true this many times, then false.
    void setBusyAnswers(int count);
    int busyQueries() const;

    // The next busy query, or the next notification of key (of this value when one is given),
    // blocks its caller until release(); waitHeld() tells whether a caller got there in time.
    void holdBusyQuery();
    void holdNotification(int key, int value = -1);
    bool waitHeld(int seconds = 20) const;
    void release();

  private:
    enum class Hold { None, BusyQuery, Notification };
    // Blocks the calling operation while the hold is armed for it; called with the lock held.
    void holdHere(std::unique_lock<std::mutex>& lock) const;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    mutable std::vector<Notification> m_notifications;
    std::atomic<bool> m_bRecording{true};
    int m_nNotifyResult = 0;
    std::vector<AVStreamParam> m_streams;
    LimitedFramesWDRModeParam m_wdr;
    mutable int m_nBusyLeft = 0;
    mutable int m_nBusyQueries = 0;
    mutable Hold m_eHold = Hold::None;
    int m_nHoldKey = 0;
    int m_nHoldValue = -1;
    mutable bool m_bHeld = false;
    bool m_bReleased = false;
};

} // namespace testsupport
