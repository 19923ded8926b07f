// Keeps the schedulers of started controllers quiet while a benchmark removes its own waits.
#pragma once

#include "ISensorController.h"
#include "VelmarTime.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace bench
{

constexpr int kFirstChannelOfMany = 4; // the channel figures use channels 4 to 7
constexpr int kMostChannels = 4;

// The scheduler threads of the other controllers, found by the waits they make while this runs
// (each waits once a cycle, a second). Benchmarks that remove the waits for the controller they
// start keep these threads on their real waits, so they sleep instead of spinning.

extern std::set<std::thread::id> g_setQuietThreads;

// Finds the scheduler threads already running; call once, while they are the only ones that wait.
void findSchedulerThreads();

// While alive: waits return at once, except on the scheduler threads found above, which sleep
// their real span in the hook.
class WaitsRemoved
{
  public:
    WaitsRemoved()
    {
        VelmarTime::setWaitHook([](const VelmarTime& t) {
            if (g_setQuietThreads.count(std::this_thread::get_id()) != 0) {
                std::this_thread::sleep_for(std::chrono::seconds(t.seconds()) +
                                            std::chrono::microseconds(t.microseconds()));
            }
        });
        VelmarTime::setTimeScale(0);
    }
    ~WaitsRemoved()
    {
        VelmarTime::setTimeScale(1);
        VelmarTime::setWaitHook({});
    }
    WaitsRemoved(const WaitsRemoved&) = delete;
    WaitsRemoved& operator=(const WaitsRemoved&) = delete;
};

// While alive: the waits of the thread that made it return at once, the schedulers found above
// sleep their real span, and every other thread (the schedulers of the controllers a benchmark
// starts) sleeps its real span too but wakes at release(), so that a uinit need not wait out a
// cycle. Unlike WaitsRemoved no thread spins, so controllers started one after another do not
// load the machine while the next one starts.
class OwnWaitsRemoved
{
  public:
    OwnWaitsRemoved() : m_pState(std::make_shared<State>())
    {
        m_pState->owner = std::this_thread::get_id();
        const std::shared_ptr<State> state = m_pState;
        VelmarTime::setWaitHook([state](const VelmarTime& t) {
            const auto span = std::chrono::seconds(t.seconds()) + std::chrono::microseconds(t.microseconds());
            const std::thread::id self = std::this_thread::get_id();
            if (self == state->owner) {
                return;
            }
            if (g_setQuietThreads.count(self) != 0) {
                std::this_thread::sleep_for(span);
                return;
            }
            std::unique_lock<std::mutex> guard(state->lock);
            state->wake.wait_for(guard, span, [&state] { return state->released; });
        });
        VelmarTime::setTimeScale(0);
    }
    ~OwnWaitsRemoved()
    {
        release();
        VelmarTime::setTimeScale(1);
        VelmarTime::setWaitHook({});
    }
    // Wakes the sleeping schedulers and lets their waits return at once until rearm().
    void release()
    {
        {
            std::lock_guard<std::mutex> guard(m_pState->lock);
            m_pState->released = true;
        }
        m_pState->wake.notify_all();
    }
    void rearm()
    {
        std::lock_guard<std::mutex> guard(m_pState->lock);
        m_pState->released = false;
    }
    OwnWaitsRemoved(const OwnWaitsRemoved&) = delete;
    OwnWaitsRemoved& operator=(const OwnWaitsRemoved&) = delete;

  private:
    struct State {
        std::thread::id owner;
        std::mutex lock;
        std::condition_variable wake;
        bool released = false;
    };
    std::shared_ptr<State> m_pState;
};

// Starts a controller under OwnWaitsRemoved; its scheduler then switches nothing (mode 0).
void startQuiet(ISensorController& p_objController, int p_nChannel, const ModuleConfigure& p_objModule);
// Stops every controller of p_vecControllers, waking their schedulers so no one waits out a cycle.
void stopAll(std::vector<std::unique_ptr<ISensorController>>& p_vecControllers, OwnWaitsRemoved& p_objWaits);

} // namespace bench
