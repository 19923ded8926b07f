// The controller's lock: host operations hold the host mutex, the scheduler tries it.
#include "ControllerLock.h"

#include <chrono>
#include <thread>

using controllerlock::kClaimed;
using controllerlock::kHeld;
using controllerlock::kWanted;

namespace
{
// How often the waiting scheduler looks whether the holder has left: short beside a host
// operation, which makes ISP calls, and the scheduler has nothing else to do meanwhile.
constexpr std::chrono::microseconds kTurnPoll{200};
} // namespace

ControllerLock::ControllerLock(QeMutex& mutex, std::atomic<u8>& state, const char* unit, int line)
    : m_nState(state)
{
    for (;;) {
        m_objGuard.emplace(mutex, unit, line);
        u8 nState = m_nState.load();
        while ((nState & (kClaimed | kWanted)) == 0) {
            if (m_nState.compare_exchange_weak(nState, static_cast<u8>(nState | kHeld))) {
                return;
            }
        }
        // The scheduler claimed the lock before this thread got the mutex and is about to take
        // it, or waits for the holder to leave: give way, and queue behind it on the mutex.
        m_objGuard.reset();
        std::this_thread::yield();
    }
}

ControllerLock::~ControllerLock()
{
    m_nState.fetch_and(static_cast<u8>(~kHeld));
    m_objGuard.reset();
}

ControllerTryLock::ControllerTryLock(QeMutex& mutex, std::atomic<u8>& state, const char* unit, int line)
    : m_nState(state)
{
    u8 nState = m_nState.load();
    do {
        if ((nState & (kHeld | kClaimed)) != 0) {
            return;
        }
    } while (!m_nState.compare_exchange_weak(nState, static_cast<u8>(nState | kClaimed)));
    // No host holds the mutex now, and one that takes it before this thread gives way.
    m_objGuard.emplace(mutex, unit, line);
}

ControllerTryLock::ControllerTryLock(QeMutex& mutex, std::atomic<u8>& state, const char* unit, int line,
                                     const std::function<bool()>& keepWaiting)
    : m_nState(state)
{
    bool bMarked = false;
    u8 nState = m_nState.load();
    for (;;) {
        if ((nState & (kHeld | kClaimed)) == 0) {
            // Free: claimed, and the mark dropped, in one step.
            if (m_nState.compare_exchange_weak(nState, static_cast<u8>((nState | kClaimed) & ~kWanted))) {
                m_objGuard.emplace(mutex, unit, line);
                return;
            }
            continue;
        }
        if (!keepWaiting()) {
            if (bMarked) {
                m_nState.fetch_and(static_cast<u8>(~kWanted));
            }
            return;
        }
        if (!bMarked) {
            m_nState.fetch_or(kWanted);
            bMarked = true;
        }
        std::this_thread::sleep_for(kTurnPoll);
        nState = m_nState.load();
    }
}

ControllerTryLock::~ControllerTryLock()
{
    if (owns()) {
        m_nState.fetch_and(static_cast<u8>(~kClaimed));
        m_objGuard.reset();
    }
}
