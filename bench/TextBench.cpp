// Figures of the text interface: pair texts read and written.
#include "BenchSupport.h"

#include "BenchWorld.h"
#include "Figures.h"
#include "SensorKeyVal.h"
#include "sensor.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace bench
{

namespace
{

// Pair texts of the whole scheme taking turns with the same with every value different.
void registerTextApply()
{
    ISensorController& world = *g_pWorld;
    const u32 n = static_cast<u32>(g_vecBase.size());
    const std::string textA = pairText(g_vecBase, kTextPairs);
    const std::string textB = pairText(flipped(g_vecBase), kTextPairs);
    restoreBase();
    // Applying B and then A leaves A in force, so the first capture sees the step from A to B and
    // the second the step back. Captured in the other order, the first would apply values that are
    // already set.
    world.setParameters(textB, true);
    world.setParameters(textA, true);
    const Capture toB = capture([&] { world.setParameters(textB, true); });
    const Capture toA = capture([&] { world.setParameters(textA, true); });
    restoreBase();
    // Divisor of the per-pair time: when the scheme has fewer than kTextPairs entries, n is used
    // instead.
    const u32 applied = std::min<u32>(kTextPairs, n);

    pair(
        "text/setParameters/150pairs",
        "parse the groups + same ISP calls + flag-file tests + one compare per pair + the newline", applied,
        "pair", toB.traffic,
        [&world, textA, textB](benchmark::State& st) {
            restoreBase();
            takeTurns(st, [&](bool toFlipped) {
                benchmark::DoNotOptimize(world.setParameters(toFlipped ? textB : textA, true));
            });
            restoreBase();
        },
        [textA, textB, n, toA, toB](benchmark::State& st) {
            // Each run starts from its own copy of the start-up values, so nothing carries over
            // from an earlier run of the floor.
            std::vector<KeyVal> record = g_vecBase;
            std::vector<KeyVal> work(n);
            takeTurns(st, [&](bool toFlipped) {
                // The text parsed and the capture replayed must belong to the same direction, or
                // the floor would pair one switch's compares with the other's ISP calls.
                const u32 count = floorParse(toFlipped ? textB : textA, work.data(), n);
                floorOfApply(work.data(), count, record, toFlipped ? toB : toA);
            });
        });
}

// The text of every pair of the active scheme.
void registerGetAll()
{
    ISensorController& world = *g_pWorld;
    restoreBase();
    // The floor reads this file anew in each iteration, so it has to stay in place until the
    // benchmarks have run.
    const std::string mergedFile = hostPath("/tmp/merge_style_ch1.xml");
    const Capture all = capture([&] {
        std::string out;
        world.getAllParameters(out);
    });
    pair(
        "text/getAllParameters", "load and parse the merged style file + same ISP calls + format the pairs",
        static_cast<u32>(g_vecBase.size()), "pair", all.traffic,
        [&world](benchmark::State& st) {
            std::string out;
            for (auto _ : st) {
                out.clear();
                benchmark::DoNotOptimize(world.getAllParameters(out));
            }
        },
        [mergedFile, all](benchmark::State& st) {
            std::string out;
            // Two int values need at most 25 characters with brackets and comma, such as
            // "(-2147483648,-2147483648)", so no group is cut short.
            char group[32];
            for (auto _ : st) {
                // Declared inside the loop so that building and freeing the tree count towards the
                // floor each time.
                TiXmlDocument doc;
                doc.LoadFile(mergedFile.c_str(), TIXML_ENCODING_UTF8);
                floorOfCapture(all);
                out.clear();
                for (const KeyVal& kv : g_vecBase) {
                    std::snprintf(group, sizeof(group), "(%d,%d)", static_cast<int>(kv.key),
                                  static_cast<int>(kv.value));
                    out += group;
                }
                benchmark::DoNotOptimize(out.data());
            }
        });
}

} // namespace

// Both calls drive the controller while registering, to record traffic, so g_pWorld and g_vecBase
// must be set up first.
void registerText()
{
    registerTextApply();
    registerGetAll();
}

void registerPairText()
{
    for (int groups : {1000, 10000, 100000}) {
        std::string text;
        // Twelve characters is the longest group made here: i = 98999 gives "(8999,98999)". The
        // text therefore never has to grow while it is filled.
        text.reserve(static_cast<size_t>(groups) * 12);
        char group[32];
        for (int i = 0; i < groups; ++i) {
            // Keys start again after 8999 while values keep rising, so i = 9000 gives "(0,9000)"
            // and the larger texts contain repeated keys.
            std::snprintf(group, sizeof(group), "(%d,%d)", i % 9000, i);
            text += group;
        }
        // Shared by the library side and the floor, which both outlive this loop pass; the shared
        // pointer keeps the buffer alive for them. It has one slot per group, matching the limit
        // passed to both parsers.
        auto out = std::make_shared<std::vector<KeyVal>>(static_cast<size_t>(groups));
        const Traffic traffic = countOnce([&] {
            u32 count = 0;
            keyval_str2st(text, out->data(), &count, static_cast<u32>(groups));
        });
        pair(
            "text/keyval_str2st/" + std::to_string(groups), "find each group, read two numbers with strtol",
            groups, "group", traffic,
            [text, out, groups](benchmark::State& st) {
                for (auto _ : st) {
                    u32 count = 0;
                    keyval_str2st(text, out->data(), &count, static_cast<u32>(groups));
                    benchmark::DoNotOptimize(count);
                }
            },
            [text, out, groups](benchmark::State& st) {
                for (auto _ : st) {
                    benchmark::DoNotOptimize(floorParse(text, out->data(), static_cast<u32>(groups)));
                }
            });
    }
}

} // namespace bench
