// The video side of tests, fuzz targets and benchmarks: records what the library tells it, answers
// as configured, and can hold one call until the test lets it go.
#include "RecordingVideo.h"

#include <chrono>

namespace testsupport
{

// The overrides answer the library from values the test sets, with m_lock guarding what both sides
// share except the atomic recording switch. To stop a call, the test arms a hold; the matching
// call parks in holdHere, waitHeld sees it there and release wakes it. The parked call gives up
// the lock while it waits, so the test can still read and change the state.
int RecordingVideo::getAVStreamParams(std::vector<AVStreamParam>& params) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    params = m_streams;
    return 0;
}

int RecordingVideo::notifySensorParam(int channel, int key, int value) const
{
    // This path returns 0 whatever setNotifyResult was given, and it does not trigger a hold.
    if (!m_bRecording) {
        return 0;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    // Recorded before the hold, so the test finds the held notification in the list.
    m_notifications.push_back({channel, key, value});
    // A negative hold value matches any value: holdNotification(34) stops key 34 at 50 or 60,
    // holdNotification(34, 50) only at 50.
    if (m_eHold == Hold::Notification && key == m_nHoldKey && (m_nHoldValue < 0 || value == m_nHoldValue)) {
        holdHere(lock);
    }
    return m_nNotifyResult;
}

int RecordingVideo::getLimitedFramesWDRModeParam(int, LimitedFramesWDRModeParam& param) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    param = m_wdr;
    return 0;
}

bool RecordingVideo::isStreamBusy() const
{
    std::unique_lock<std::mutex> lock(m_lock);
    ++m_nBusyQueries;
    if (m_eHold == Hold::BusyQuery) {
        holdHere(lock);
    }
    // Read after the hold, so a count set while the query is parked applies to it; a count of 2
    // gives true, true, false.
    if (m_nBusyLeft > 0) {
        --m_nBusyLeft;
        return true;
    }
    return false;
}

void RecordingVideo::holdHere(std::unique_lock<std::mutex>& lock) const
{
    // Disarmed before the wait, so one arming stops one call and calls from other threads pass.
    m_eHold = Hold::None;
    m_bHeld = true;
    m_changed.notify_all();
    // The predicate keeps the call parked through spurious wake-ups and the notify_all meant for
    // waitHeld.
    m_changed.wait(lock, [this] { return m_bReleased; });
}

std::vector<Notification> RecordingVideo::notifications() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_notifications;
}

void RecordingVideo::clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_notifications.clear();
    // The configured answers and an armed hold stay as they are.
    m_nBusyQueries = 0;
}

void RecordingVideo::setRecording(bool on)
{
    m_bRecording = on;
}

void RecordingVideo::setNotifyResult(int result)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_nNotifyResult = result;
}

void RecordingVideo::setStreams(const std::vector<AVStreamParam>& streams)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_streams = streams;
}

void RecordingVideo::setWdrLimit(const LimitedFramesWDRModeParam& param)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_wdr = param;
}

void RecordingVideo::setBusyAnswers(int count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_nBusyLeft = count;
}

int RecordingVideo::busyQueries() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nBusyQueries;
}

void RecordingVideo::holdBusyQuery()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_eHold = Hold::BusyQuery;
}

void RecordingVideo::holdNotification(int key, int value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_eHold = Hold::Notification;
    m_nHoldKey = key;
    m_nHoldValue = value;
}

bool RecordingVideo::waitHeld(int seconds) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Returns at once when the call is already parked, and false when the time runs out first.
    return m_changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_bHeld; });
}

void RecordingVideo::release()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bReleased = true;
    m_changed.notify_all();
}

} // namespace testsupport
