// Figures of the parameter engine: applying a whole scheme with recording.
#include "BenchSupport.h"

#include "BenchWorld.h"
#include "Figures.h"
#include "SensorKeyVal.h"
#include "sensor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace bench
{

// Applying the whole scheme with recording. With every value different the two arrays take
// turns, so each call sends every pair; with none different each call sends nothing.
void registerApply()
{
    ISensorController& world = *g_pWorld;
    const u32 n = static_cast<u32>(g_vecBase.size());
    const std::vector<KeyVal> a = g_vecBase;

    // The working copy is made before counting starts: its allocation is the benchmark's.
    std::vector<KeyVal> work(n);
    auto apply = [&world, &work, n](const std::vector<KeyVal>& src) {
        std::memcpy(work.data(), src.data(), n * sizeof(KeyVal));
        return world.setParameters(work.data(), n, true);
    };
    restoreBase();
    const std::vector<KeyVal> b = flipped(a);
    for (int i = 0; i < 2; ++i) {
        apply(b);
        apply(a);
    }
    const Flips flips = captureFlips(world, a);
    const Capture same = capture([&] { apply(a); });
    int result = apply(b);
    if (result != 0) {
        std::fprintf(stderr, "sensorbench: setParameters of the flipped scheme stopped at %d\n", result);
    }
    restoreBase();

    const std::string floorText = "same ISP calls + flag-file tests + one compare per pair + the newline";
    pair(
        "engine/setParameters/allDiffer", floorText, n, "pair", flips.toB.traffic,
        [&world, flips](benchmark::State& st) {
            restoreBase();
            applyFlips(st, {&world}, {flips});
            restoreBase();
        },
        flipsFloor({flips}));

    pair(
        "engine/setParameters/noneDiffer", floorText, n, "pair", same.traffic,
        [&world, a, n](benchmark::State& st) {
            restoreBase();
            std::vector<KeyVal> work(n);
            for (auto _ : st) {
                std::memcpy(work.data(), a.data(), n * sizeof(KeyVal));
                benchmark::DoNotOptimize(world.setParameters(work.data(), n, true));
            }
        },
        [a, n, same](benchmark::State& st) {
            std::vector<KeyVal> record = a;
            std::vector<KeyVal> work(n);
            for (auto _ : st) {
                std::memcpy(work.data(), a.data(), n * sizeof(KeyVal));
                floorOfApply(work.data(), n, record, same);
            }
        });
}

} // namespace bench
