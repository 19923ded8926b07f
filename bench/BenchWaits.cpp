// The scheduler threads found at start and the quiet starts and stops of benchmark controllers.
#include "BenchWaits.h"

#include "BenchWorld.h"
#include "ModuleConfigure.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace bench
{

// The hooks of WaitsRemoved and OwnWaitsRemoved read this set without a lock, so fill it before
// either exists.
std::set<std::thread::id> g_setQuietThreads;

void findSchedulerThreads()
{
    std::mutex lock;
    VelmarTime::setWaitHook([&lock](const VelmarTime&) {
        std::lock_guard<std::mutex> guard(lock);
        g_setQuietThreads.insert(std::this_thread::get_id());
    });
    // Spans two full one-second cycles, so each running scheduler waits at least once.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    VelmarTime::setWaitHook({});
    std::lock_guard<std::mutex> guard(lock);
    // If left in the set, the calling thread would sleep its real waits under WaitsRemoved.
    g_setQuietThreads.erase(std::this_thread::get_id());
}

void startQuiet(ISensorController& p_objController, int p_nChannel, const ModuleConfigure& p_objModule)
{
    setUpQuiet(p_objController, p_nChannel);
    p_objController.init(p_objModule);
    p_objController.setParamMode(0);
}

void stopAll(std::vector<std::unique_ptr<ISensorController>>& p_vecControllers, OwnWaitsRemoved& p_objWaits)
{
    p_objWaits.release();
    for (auto& ctl : p_vecControllers) {
        ctl->uinit();
    }
    // Without this, schedulers of controllers started later would spin, their waits returning at
    // once.
    p_objWaits.rearm();
}

} // namespace bench
