// The controller's lock: host operations hold the host mutex, the scheduler tries it.
#include "ControllerLock.h"

#include <thread>

using controllerlock::kClaimed;
using controllerlock::kHeld;

ControllerLock::ControllerLock(QeMutex& mutex, std::atomic<u8>& state, const char* unit, int line)
    : m_nState(state)
{
    for (;;) {
        m_objGuard.emplace(mutex, unit, line);
        u8 nState = m_nState.load();
        while ((nState & kClaimed) == 0) {
            if (m_nState.compare_exchange_weak(nState, static_cast<u8>(nState | kHeld))) {
                return;
            }
        }
        // The scheduler claimed the lock before this thread got the mutex and is about to take
        // it: give way, and queue behind it on the mutex.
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

ControllerTryLock::~ControllerTryLock()
{
    if (owns()) {
        m_nState.fetch_and(static_cast<u8>(~kClaimed));
        m_objGuard.reset();
    }
}
