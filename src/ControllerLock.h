// The controller's lock: the host mutex m_objMutex, and a try-lock for the scheduler beside it.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "ISensorTypes.h"

#include "QeMutex.h"

class ISensorController;

// The host mutex only locks and unlocks. The scheduler must not wait for a host operation (a
// factory reset stops the scheduler thread while it holds the lock), so the controller keeps one
// byte of lock state of its own beside the mutex: host operations mark their hold in it, and the
// scheduler claims the lock there in one atomic step, only when nobody holds or claims it.
namespace controllerlock
{
constexpr u8 kHeld = 0x01;      // a host operation holds the mutex
constexpr u8 kClaimed = 0x02;   // the scheduler holds the mutex, or takes it next
constexpr u8 kWanted = 0x04;    // the scheduler waits for the holder to leave: no other host goes in
constexpr u8 kSwitching = 0x08; // the scheduler runs a switch without the mutex: no other thread goes in

// Which controllers the calling thread holds (through a ControllerLock or a SchedulerSwitch), as a
// chain through the holders' frames: a call that the video side makes from a notification on that
// thread finds its controller here and goes in without waiting for the call that notifies.
struct Holder {
    const std::atomic<u8>* state;
    const Holder* outer;
};
} // namespace controllerlock

// Holds m_objMutex for a host operation, in a QeMutexManager guard locked with the caller's source
// unit and line. Gives way while the scheduler has claimed or wants the lock, so a host polling in a
// loop cannot keep the scheduler out, and waits while the scheduler runs a switch. On a thread that
// already holds this controller (a video side's notification from inside a host call or a
// scheduler switch) it is nested: it takes nothing, and members that change the controller refuse.
class ControllerLock
{
  public:
    ControllerLock(QeMutex& mutex, std::atomic<u8>& state, const char* unit, int line);
    ~ControllerLock();
    ControllerLock(const ControllerLock&) = delete;
    ControllerLock& operator=(const ControllerLock&) = delete;

    bool nested() const { return m_bNested; }
    // For a member that changes the controller: true, with a report naming member, when this lock
    // is nested (the change would run inside the operation that notified, or wait for it forever).
    bool refusedWhenNested(const char* member) const;

  private:
    std::atomic<u8>& m_nState;
    std::optional<QeMutexManager> m_objGuard;
    controllerlock::Holder m_stHolder;
    bool m_bNested = false;
    const char* m_szUnit;
    int m_nLine;
};

// A scheduler switch run without m_objMutex. Made while the scheduler holds the lock (a
// ControllerTryLock that owns it), it keeps host operations of other threads out until it goes,
// and lets the calls a video side makes from its notifications on the scheduler thread in.
class SchedulerSwitch
{
  public:
    explicit SchedulerSwitch(std::atomic<u8>& state);
    ~SchedulerSwitch();
    SchedulerSwitch(const SchedulerSwitch&) = delete;
    SchedulerSwitch& operator=(const SchedulerSwitch&) = delete;

  private:
    std::atomic<u8>& m_nState;
    controllerlock::Holder m_stHolder;
};

// Holds m_objMutex for its scope when nobody held or claimed it at construction, the calling
// thread included; owns() tells whether it does. Never waits for a host operation.
class ControllerTryLock
{
  public:
    ControllerTryLock(QeMutex& mutex, std::atomic<u8>& state, const char* unit, int line);
    // The scheduler's turn: when a host operation holds the lock, marks it wanted, so that no other
    // host operation goes in, and waits for the holder to leave as long as keepWaiting() holds (the
    // caller's way out: a reset that stops the scheduler while it holds the lock, for instance).
    // Owns the lock afterwards unless keepWaiting() ended the wait; the mark is gone either way.
    ControllerTryLock(QeMutex& mutex, std::atomic<u8>& state, const char* unit, int line,
                      const std::function<bool()>& keepWaiting);
    ~ControllerTryLock();
    ControllerTryLock(const ControllerTryLock&) = delete;
    ControllerTryLock& operator=(const ControllerTryLock&) = delete;
    bool owns() const { return m_objGuard.has_value(); }

  private:
    std::atomic<u8>& m_nState;
    std::optional<QeMutexManager> m_objGuard;
};

// A claim of busy state bits of a controller (STATE_RESETTING, STATE_RELOADING, STATE_SWITCHING:
// at most one switch, reset or reload runs at a time), cleared when the claim goes, so that no path
// can leave a bit set. Bits that were set before the claim stay the claim of whoever set them.
class BusyClaim
{
  public:
    // No claim.
    BusyClaim() = default;
    // Waits in steps of half a second until no switch, reset or reload runs, then sets bits in the
    // same atomic step as the test (no bits: only waits). Host operations wait holding m_objMutex.
    static BusyClaim wait(ISensorController& ctl, u8 bits);
    // Sets bits in the same atomic step as the test that no busy bit is set; no claim when one is.
    // Never waits (the scheduler's claim of a switch).
    static BusyClaim tryClaim(ISensorController& ctl, u8 bits);
    // Sets bits whether busy bits are set or not: for a switch that runs inside a claim already
    // made (by its caller, or by a reset) or where nothing can race it (init, before the scheduler).
    static BusyClaim take(ISensorController& ctl, u8 bits);

    BusyClaim(BusyClaim&& other) noexcept;
    BusyClaim& operator=(BusyClaim&& other) noexcept;
    BusyClaim(const BusyClaim&) = delete;
    BusyClaim& operator=(const BusyClaim&) = delete;
    ~BusyClaim();

    // Whether a tryClaim succeeded.
    bool held() const { return m_pCtl != nullptr; }

  private:
    BusyClaim(ISensorController* ctl, u8 bits) : m_pCtl(ctl), m_nBits(bits) {}
    void release();

    ISensorController* m_pCtl = nullptr;
    u8 m_nBits = 0; // the bits this claim set and clears
};
