// Footprint rows: resident set, heap and idle CPU per started controller.
#include "BenchSupport.h"

#include "BenchWaits.h"
#include "BenchWorld.h"
#include "Figures.h"
#include "SensorKeyVal.h"
#include "sensor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <time.h>

namespace bench
{

std::string kib(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f KiB", static_cast<double>(bytes) / 1024.0);
    return text;
}

namespace
{

std::string signedKib(int64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%+.1f KiB", static_cast<double>(bytes) / 1024.0);
    return text;
}

} // namespace

// Starts a controller and notes what it added to the resident set and the heap.
std::unique_ptr<ISensorController> startMeasured(int p_nChannel, const std::string& p_strLabel)
{
    const Resident before = resident();
    const uint64_t heapBefore = heapInUse();
    auto ctl = std::make_unique<ISensorController>();
    startController(*ctl, p_nChannel);
    const Resident after = resident();
    const uint64_t heapAfter = heapInUse();
    const int64_t anonBefore = static_cast<int64_t>(before.residentBytes - before.sharedBytes);
    const int64_t anonAfter = static_cast<int64_t>(after.residentBytes - after.sharedBytes);
    addFootprint(
        "resident added, " + p_strLabel,
        signedKib(static_cast<int64_t>(after.residentBytes) - static_cast<int64_t>(before.residentBytes)),
        "anonymous " + signedKib(anonAfter - anonBefore) + ", heap in use " +
            signedKib(static_cast<int64_t>(heapAfter) - static_cast<int64_t>(heapBefore)) +
            " (/proc/self/statm, mallinfo2)");
    return ctl;
}

// Resident and heap size per controller with 1 to 4 controllers started (channels 4 to 7) after the
// first ones, so the libraries' first use is paid already; each row is the growth since none of
// them was started, divided by their count.
void footprintPerCount()
{
    OwnWaitsRemoved waits;
    std::vector<std::unique_ptr<ISensorController>> ctls;
    const Resident before = resident();
    const uint64_t heapBefore = heapInUse();
    for (int count = 1; count <= kMostChannels; ++count) {
        ctls.push_back(std::make_unique<ISensorController>());
        startQuiet(*ctls.back(), kFirstChannelOfMany + count - 1, firstModule());
        const Resident after = resident();
        const int64_t added =
            static_cast<int64_t>(after.residentBytes) - static_cast<int64_t>(before.residentBytes);
        const int64_t anonymous = static_cast<int64_t>(after.residentBytes - after.sharedBytes) -
                                  static_cast<int64_t>(before.residentBytes - before.sharedBytes);
        const int64_t heap = static_cast<int64_t>(heapInUse()) - static_cast<int64_t>(heapBefore);
        addFootprint("resident per controller, " + std::to_string(count) +
                         (count == 1 ? " controller" : " controllers") + " (channels 4-" +
                         std::to_string(kFirstChannelOfMany + count - 1) + ")",
                     signedKib(added / count),
                     "heap in use " + signedKib(heap / count) + ", anonymous " +
                         signedKib(anonymous / count) + " per controller; in all " + signedKib(added) +
                         " resident, " + signedKib(heap) + " heap");
    }
    stopAll(ctls, waits);
}

namespace
{

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

// CPU the process uses while its started controllers only run their schedulers (the benchmark's
// own thread sleeps), per controller, over three seconds.
void idleCpu(int p_nControllers)
{
    const double before = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double used = processCpuSeconds() - before;
    char value[64];
    std::snprintf(value, sizeof(value), "%.3f %%", used / wall / p_nControllers * 100.0);
    char comment[96];
    std::snprintf(comment, sizeof(comment), "%.1f ms of CPU in %.1f s with %d controllers started",
                  used * 1e3, wall, p_nControllers);
    addFootprint("idle CPU per controller, " + std::to_string(p_nControllers) + " controllers", value,
                 comment);
}

} // namespace bench
