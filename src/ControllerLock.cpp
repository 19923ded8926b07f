// The controller's lock: host operations hold the host mutex, the scheduler tries it.
#include "ControllerLock.h"

#include "ISensorController.h"
#include "SensorReport.h"

#include "VelmarTime.h"

#include <chrono>
#include <thread>

using controllerlock::Holder;
using controllerlock::kClaimed;
using controllerlock::kHeld;
using controllerlock::kSwitching;
using controllerlock::kWanted;

namespace
{
// How often the waiting scheduler looks whether the holder has left: short beside a host
// operation, which makes ISP calls, and the scheduler has nothing else to do meanwhile. Hosts
// waiting for a scheduler switch look as often.
constexpr std::chrono::microseconds kTurnPoll{200};
// How often a host operation looks whether the switch, reset or reload it waits for has ended:
// those take seconds, and the wait goes through the platform's clock, which tests control.
constexpr long kBusyWaitMicroseconds = 500000;

// The innermost controller the calling thread holds.
thread_local const Holder* t_pHeld = nullptr;

bool heldByThisThread(const std::atomic<u8>& state)
{
    for (const Holder* pHolder = t_pHeld; pHolder != nullptr; pHolder = pHolder->outer) {
        if (pHolder->state == &state) {
            return true;
        }
    }
    return false;
}
} // namespace

ControllerLock::ControllerLock(QeMutex& mutex, std::atomic<u8>& state, const char* unit, int line)
    : m_nState(state), m_stHolder{&state, t_pHeld}, m_szUnit(unit), m_nLine(line)
{
    if (heldByThisThread(state)) {
        m_bNested = true;
        return;
    }
    for (;;) {
        m_objGuard.emplace(mutex, unit, line);
        u8 nState = m_nState.load();
        while ((nState & (kClaimed | kWanted | kSwitching)) == 0) {
            if (m_nState.compare_exchange_weak(nState, static_cast<u8>(nState | kHeld))) {
                t_pHeld = &m_stHolder;
                return;
            }
        }
        // The scheduler claimed the lock before this thread got the mutex and is about to take
        // it, or waits for the holder to leave: give way, and queue behind it on the mutex. A
        // switch it runs without the mutex may wait for the video side: look again shortly.
        m_objGuard.reset();
        if ((nState & kSwitching) != 0) {
            std::this_thread::sleep_for(kTurnPoll);
        } else {
            std::this_thread::yield();
        }
    }
}

ControllerLock::~ControllerLock()
{
    if (m_bNested) {
        return;
    }
    t_pHeld = m_stHolder.outer;
    m_nState.fetch_and(static_cast<u8>(~kHeld));
    m_objGuard.reset();
}

bool ControllerLock::refusedWhenNested(const char* member) const
{
    if (m_bNested) {
        report::statement(report::Kind::Warn, report::defaultColour(report::Kind::Warn), m_szUnit, member,
                          m_nLine,
                          "%s refused: called from a notification of the video side, inside the "
                          "operation that notifies\n",
                          member);
    }
    return m_bNested;
}

SchedulerSwitch::SchedulerSwitch(std::atomic<u8>& state) : m_nState(state), m_stHolder{&state, t_pHeld}
{
    m_nState.fetch_or(kSwitching);
    t_pHeld = &m_stHolder;
}

SchedulerSwitch::~SchedulerSwitch()
{
    t_pHeld = m_stHolder.outer;
    m_nState.fetch_and(static_cast<u8>(~kSwitching));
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

BusyClaim BusyClaim::wait(ISensorController& ctl, u8 bits)
{
    while (!ctl.setStateIfIdle(bits)) {
        VelmarTime::wait(VelmarTime(0, kBusyWaitMicroseconds));
    }
    return BusyClaim(&ctl, bits);
}

BusyClaim BusyClaim::tryClaim(ISensorController& ctl, u8 bits)
{
    return ctl.setStateIfIdle(bits) ? BusyClaim(&ctl, bits) : BusyClaim();
}

BusyClaim BusyClaim::take(ISensorController& ctl, u8 bits)
{
    // Only the switch's own thread sets or clears these bits while it runs, so the test and the
    // setting need not be one step.
    const u8 nFresh = ctl.hasState(bits) ? 0 : bits;
    ctl.setState(bits);
    return BusyClaim(&ctl, nFresh);
}

BusyClaim::BusyClaim(BusyClaim&& other) noexcept : m_pCtl(other.m_pCtl), m_nBits(other.m_nBits)
{
    other.m_pCtl = nullptr;
    other.m_nBits = 0;
}

BusyClaim& BusyClaim::operator=(BusyClaim&& other) noexcept
{
    if (this != &other) {
        release();
        m_pCtl = other.m_pCtl;
        m_nBits = other.m_nBits;
        other.m_pCtl = nullptr;
        other.m_nBits = 0;
    }
    return *this;
}

BusyClaim::~BusyClaim()
{
    release();
}

void BusyClaim::release()
{
    if (m_pCtl != nullptr && m_nBits != 0) {
        m_pCtl->clearState(m_nBits);
    }
    m_pCtl = nullptr;
    m_nBits = 0;
}
