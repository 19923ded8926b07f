// Host time span and sleep, scaled by a process-wide factor that tests and the simulator set.
#include "VelmarTime.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

// The scale is shared by every thread of the process; it lives in the shared platform library
// so that the library and the tests see one value.
std::atomic<double> g_timeScale{1.0};

// Longest sleep honoured, about 31 years: keeps the conversion to an integer defined.
constexpr double kMaxMicroseconds = 1e15;

// The hook is held by a shared pointer so that a wait calls it outside the lock and a hook replaced
// meanwhile stays alive until that call returns.
std::mutex g_hookLock;
std::shared_ptr<const VelmarTime::WaitHook> g_waitHook;

std::shared_ptr<const VelmarTime::WaitHook> currentHook()
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    return g_waitHook;
}

} // namespace

VelmarTime::VelmarTime(long seconds, long microseconds) : m_nSeconds(seconds), m_nMicroseconds(microseconds)
{
}

// Sleeps for t times the time scale; a zero or negative span (or scale) returns at once.
void VelmarTime::wait(const VelmarTime& t)
{
    if (const auto hook = currentHook()) {
        (*hook)(t);
    }
    double us = (static_cast<double>(t.m_nSeconds) * 1e6 + static_cast<double>(t.m_nMicroseconds)) *
                g_timeScale.load();
    if (!(us >= 1.0)) { // also catches NaN
        return;
    }
    if (us > kMaxMicroseconds) {
        us = kMaxMicroseconds;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::llround(us)));
}

void VelmarTime::setTimeScale(double f)
{
    g_timeScale = f;
}

double VelmarTime::getTimeScale()
{
    return g_timeScale.load();
}

void VelmarTime::setWaitHook(WaitHook hook)
{
    std::shared_ptr<const WaitHook> next;
    if (hook) {
        next = std::make_shared<const WaitHook>(std::move(hook));
    }
    std::lock_guard<std::mutex> guard(g_hookLock);
    g_waitHook = std::move(next);
}
