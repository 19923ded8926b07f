// Figures of scheme switches between records that differ in 1, 10 or all keys.
#include "BenchSupport.h"

#include "BenchWorld.h"
#include "Figures.h"
#include "SensorKeyVal.h"
#include "sensor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

namespace bench
{

// The floor of switching back and forth between two records of n entries: one compare per entry
// and the ISP calls and newline that each switch made.
std::function<void(benchmark::State&)> switchFloor(const std::vector<KeyVal>& p_vecBase,
                                                   const std::vector<KeyVal>& p_vecOther, u32 n,
                                                   const Capture& p_objTo1, const Capture& p_objTo2)
{
    return [base = p_vecBase, other = p_vecOther, n, to1 = p_objTo1, to2 = p_objTo2](benchmark::State& st) {
        std::vector<KeyVal> record = base;
        takeTurns(st, [&](bool toOther) {
            floorOfApply(toOther ? other.data() : base.data(), n, record, toOther ? to2 : to1);
        });
    };
}

// Scheme 1 holds the start-up values, scheme 2 the same with `differ` values changed; the
// benchmark switches back and forth, so every switch sends exactly the differing entries.
void registerSwitch(size_t p_nDiffer, const std::string& p_strLabel)
{
    ISensorController& world = *g_pWorld;
    const u32 n = static_cast<u32>(g_vecBase.size());
    std::vector<KeyVal> other = g_vecBase;
    if (p_nDiffer >= n) {
        other = flipped(g_vecBase);
    } else {
        const std::vector<size_t> plain = plainKeyIndexes(world, g_vecBase);
        if (plain.empty()) {
            return;
        }
        const size_t stride = std::max<size_t>(1, plain.size() / p_nDiffer);
        for (size_t k = 0, i = 0; k < p_nDiffer && i < plain.size(); ++k, i += stride) {
            other[plain[i]].value ^= 1u;
        }
    }
    auto prepare = [&world, n, other] {
        restoreBase();
        std::memcpy(Peer::record(world, 1), g_vecBase.data(), n * sizeof(KeyVal));
        std::memcpy(Peer::record(world, 2), other.data(), n * sizeof(KeyVal));
        world.switch_to(1);
        world.switch_to(2);
        world.switch_to(1);
    };
    prepare();
    const Capture to2 = capture([&] { world.switch_to(2); });
    const Capture to1 = capture([&] { world.switch_to(1); });
    restoreBase();

    pair(
        "schemes/switch_to/" + p_strLabel,
        "same ISP calls + flag-file tests + one compare per entry + the newline", 1, "switch", to2.traffic,
        [&world, prepare](benchmark::State& st) {
            prepare();
            takeTurns(st, [&](bool toOther) { benchmark::DoNotOptimize(world.switch_to(toOther ? 2 : 1)); });
            restoreBase();
        },
        switchFloor(g_vecBase, other, n, to1, to2));
}

} // namespace bench
