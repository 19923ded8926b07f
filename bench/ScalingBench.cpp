// Figures of scaling: generated layouts, style sizes and dynamic command counts.
#include "BenchSupport.h"

#include "BenchWaits.h"
#include "BenchWorld.h"
#include "Figures.h"
#include "ModuleConfigure.h"
#include "SensorFile.h"
#include "SensorKeyVal.h"
#include "ispsim.h"
#include "sensor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <unistd.h>

namespace bench
{

namespace
{

constexpr int kLayoutChannel = 8; // started and stopped with each generated layout

// A layout of n keys drawn from the key-command table: the sample layout's keys first, in its
// order and with its values (the scheme keys lead it: the time window is read by position), then
// the table's other keys in table order, those the plain handler sends first, each with value 0,
// then numbers no row carries while the table has no more keys. Keys in p_setLeftOut are not taken
// (placeholders the dynamic style deletes).
std::vector<KeyVal> layoutOf(ISensorController& c, u32 n, const std::set<u32>& p_setLeftOut)
{
    std::vector<KeyVal> out;
    std::set<u32> taken = p_setLeftOut;
    for (const KeyVal& kv : g_vecBase) {
        if (out.size() < n && taken.insert(kv.key).second) {
            out.push_back(kv);
        }
    }
    const keycmd* map = c.keyCmdMap();
    for (const bool plain : {true, false}) {
        for (int r = 0; r < c.keyCmdRows() && out.size() < n; ++r) {
            if ((std::strcmp(map[r].func_name, kPlainHandler) == 0) == plain &&
                taken.insert(map[r].key).second) {
                out.push_back({map[r].key, 0});
            }
        }
    }
    // The table holds fewer keys that a start keeps than the largest layout: the rest are numbers
    // above every key taken, which no row carries.
    u32 next = taken.empty() ? 1 : *taken.rbegin() + 1;
    while (out.size() < n) {
        out.push_back({next++, 0});
    }
    return out;
}

// The sample style's own opening and close around one tab that holds the layout as spin boxes.
std::string styleOf(const std::string& p_strSample, const std::vector<KeyVal>& p_vecLayout)
{
    const size_t firstTab = p_strSample.find("<tab");
    std::string out = p_strSample.substr(0, firstTab == std::string::npos ? 0 : firstTab);
    out += "<tab key=\"layout\" name=\"Layout\">\n";
    char line[160];
    for (const KeyVal& kv : p_vecLayout) {
        std::snprintf(line, sizeof(line),
                      "        <spin id=\"%u\" value=\"%u\" name=\"Key %u\" min=\"0\" max=\"%u\"/>\n", kv.key,
                      kv.value, kv.key, std::max<u32>(kv.value, 100));
        out += line;
    }
    out += "    </tab>\n</style>\n";
    return out;
}

// Starts a controller on the layout channel as a first start with the generated style in place of
// the sample one; the sample style is back before this returns.
struct LayoutStart {
    std::string stylePath;
    std::string sampleStyle;
    std::string layoutStyle;
    ModuleConfigure module;
};

void startWithLayout(ISensorController& p_objController, const LayoutStart& p_objStart)
{
    for (u32 k = 0; k <= kMaxSchemeSum; ++k) {
        unlink(hostPath(schemeFile(kLayoutChannel, k)).c_str());
    }
    writeHostFile(p_objStart.stylePath, p_objStart.layoutStyle);
    startQuiet(p_objController, kLayoutChannel, p_objStart.module);
    writeHostFile(p_objStart.stylePath, p_objStart.sampleStyle);
}

// Runs p_fnBody on a controller started with the layout, when its record is the captured one the
// floor was built from; the start and the stop stay outside the timing.
void onLayout(benchmark::State& st, const LayoutStart& p_objStart, const std::vector<KeyVal>& p_vecBase,
              const std::function<void(ISensorController&)>& p_fnBody)
{
    OwnWaitsRemoved waits;
    ISensorController ctl;
    startWithLayout(ctl, p_objStart);
    if (!samePairs(activeRecord(ctl), p_vecBase)) {
        st.SkipWithError("the generated layout started with another record than the captured one");
    } else {
        p_fnBody(ctl);
    }
    waits.release();
    ctl.uinit();
}

// One generated layout: its start, the record it started with, and what one run of each figure's
// operation sent, captured outside the timing.
struct LayoutCase {
    u32 n = 0;
    std::shared_ptr<LayoutStart> own;
    std::vector<KeyVal> base;
    std::vector<KeyVal> other; // base with one plain key changed, for the one-key switch
    std::vector<u32> shuffledPositions;
    std::set<u32> leftOut;
    Capture sameInOrder;
    Capture sameShuffled;
    Capture to2;
    Capture to1;
};

// The positions 0 to n-1 in an order that depends only on n, so every run shuffles alike.
std::vector<u32> shuffledPositionsOf(u32 n)
{
    std::vector<u32> positions(n);
    for (u32 i = 0; i < n; ++i) {
        positions[i] = i;
    }
    std::mt19937 random(n);
    std::shuffle(positions.begin(), positions.end(), random);
    return positions;
}

// Generates the layout and starts it once. A key of the table that a start drops from the layout
// (a placeholder) is left out and the layout made again with the next key instead. Returns whether
// the start kept all n keys.
bool startLayout(ISensorController& world, const std::string& p_strSample, LayoutCase& lc)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::vector<KeyVal> layout = layoutOf(world, lc.n, lc.leftOut);
        lc.own->layoutStyle = styleOf(p_strSample, layout);
        OwnWaitsRemoved waits;
        ISensorController ctl;
        startWithLayout(ctl, *lc.own);
        lc.base = activeRecord(ctl);
        waits.release();
        ctl.uinit();
        if (lc.base.size() == lc.n) {
            return true;
        }
        for (const KeyVal& kv : layout) {
            if (std::none_of(lc.base.begin(), lc.base.end(),
                             [&kv](const KeyVal& b) { return b.key == kv.key; })) {
                lc.leftOut.insert(kv.key);
            }
        }
    }
    return lc.base.size() == lc.n;
}

// A footprint row of where the layout's keys came from.
void addLayoutFootprint(ISensorController& world, const LayoutCase& lc)
{
    size_t fromSample = 0;
    size_t fromTable = 0;
    for (const KeyVal& kv : lc.base) {
        const bool sample = std::any_of(g_vecBase.begin(), g_vecBase.end(),
                                        [&kv](const KeyVal& b) { return b.key == kv.key; });
        const keycmd* map = world.keyCmdMap();
        const bool row =
            std::any_of(map, map + world.keyCmdRows(), [&kv](const keycmd& r) { return r.key == kv.key; });
        fromSample += sample ? 1 : 0;
        fromTable += !sample && row ? 1 : 0;
    }
    addFootprint("generated layout of " + std::to_string(lc.n) + " keys",
                 std::to_string(lc.base.size()) + " pairs",
                 std::to_string(fromSample) + " of the sample layout, " + std::to_string(fromTable) +
                     " more rows of the key-command table, " +
                     std::to_string(lc.base.size() - fromSample - fromTable) + " numbers no row carries" +
                     (lc.leftOut.empty() ? ""
                                         : " (" + std::to_string(lc.leftOut.size()) +
                                               " placeholders the start drops left out)"));
}

// Starts the layout again and captures one apply in order, one shuffled, and, when a plain key
// can differ, one switch each way between two schemes that differ in it.
void captureLayout(LayoutCase& lc)
{
    const u32 n = lc.n;
    OwnWaitsRemoved waits;
    ISensorController ctl;
    startWithLayout(ctl, *lc.own);
    lc.base = activeRecord(ctl);
    std::vector<KeyVal> work = lc.base;
    lc.sameInOrder = capture([&] { ctl.setParameters(work.data(), n, true); });
    for (u32 i = 0; i < n; ++i) {
        work[i] = lc.base[lc.shuffledPositions[i]];
    }
    lc.sameShuffled = capture([&] { ctl.setParameters(work.data(), n, true); });
    const std::vector<size_t> plain = plainKeyIndexes(ctl, lc.base);
    lc.other = lc.base;
    if (!plain.empty()) {
        lc.other[plain.front()].value ^= 1u;
        std::memcpy(Peer::record(ctl, 1), lc.base.data(), n * sizeof(KeyVal));
        std::memcpy(Peer::record(ctl, 2), lc.other.data(), n * sizeof(KeyVal));
        ctl.switch_to(1);
        lc.to2 = capture([&] { ctl.switch_to(2); });
        lc.to1 = capture([&] { ctl.switch_to(1); });
    }
    waits.release();
    ctl.uinit();
}

// The comparison of one apply whose pairs come in another order: pair i meets the entry at its
// known position.
void compareAtPositions(const std::vector<KeyVal>& p_vecWork, const std::vector<u32>& p_vecPositions,
                        std::vector<KeyVal>& p_vecRecord)
{
    for (size_t i = 0; i < p_vecWork.size(); ++i) {
        KeyVal& entry = p_vecRecord[p_vecPositions[i]];
        if (entry.key == p_vecWork[i].key && entry.value != p_vecWork[i].value) {
            entry.value = p_vecWork[i].value;
        }
    }
}

// A full apply of the layout's pairs in the given order, on a controller started with the layout.
std::function<void(benchmark::State&)> layoutApply(const std::shared_ptr<LayoutStart>& own,
                                                   const std::vector<KeyVal>& base,
                                                   const std::vector<KeyVal>& pairs, u32 n)
{
    return [own, base, pairs, n](benchmark::State& st) {
        onLayout(st, *own, base, [&st, &pairs, n](ISensorController& ctl) {
            std::vector<KeyVal> work(n);
            for (auto _ : st) {
                std::memcpy(work.data(), pairs.data(), n * sizeof(KeyVal));
                benchmark::DoNotOptimize(ctl.setParameters(work.data(), n, true));
            }
        });
    };
}

// Its floor: one compare per pair at its known position and the walk's ISP calls and newline.
std::function<void(benchmark::State&)> layoutApplyFloor(const std::vector<KeyVal>& base,
                                                        const std::vector<KeyVal>& pairs,
                                                        const std::vector<u32>& positions, u32 n,
                                                        const Capture& same)
{
    return [base, pairs, positions, n, same](benchmark::State& st) {
        std::vector<KeyVal> record = base;
        std::vector<KeyVal> work(n);
        for (auto _ : st) {
            std::memcpy(work.data(), pairs.data(), n * sizeof(KeyVal));
            compareAtPositions(work, positions, record);
            benchmark::DoNotOptimize(record.data());
            floorOfWalk(same);
        }
    };
}

// The full apply with nothing differing, in the record's order or shuffled.
void registerLayoutPairs(const LayoutCase& lc, bool p_bShuffled)
{
    const u32 n = lc.n;
    std::vector<u32> positions(n);
    std::vector<KeyVal> pairs(n);
    for (u32 i = 0; i < n; ++i) {
        positions[i] = p_bShuffled ? lc.shuffledPositions[i] : i;
        pairs[i] = lc.base[positions[i]];
    }
    const Capture& same = p_bShuffled ? lc.sameShuffled : lc.sameInOrder;
    pair(std::string("scaling/pairs/") + (p_bShuffled ? "shuffled/" : "inOrder/") + std::to_string(n),
         "one compare per pair at its known position + the newline", n, "pair", same.traffic,
         layoutApply(lc.own, lc.base, pairs, n), layoutApplyFloor(lc.base, pairs, positions, n, same));
}

// A switch back and forth between two schemes of the layout that differ in one key.
void registerLayoutSwitch(const LayoutCase& lc)
{
    const u32 n = lc.n;
    const std::shared_ptr<LayoutStart> own = lc.own;
    const std::vector<KeyVal>& base = lc.base;
    const std::vector<KeyVal>& other = lc.other;
    pair(
        "scaling/switch_to/1key/" + std::to_string(n),
        "same ISP calls + flag-file tests + one compare per entry + the newline", 1, "switch", lc.to2.traffic,
        [own, base, other, n](benchmark::State& st) {
            onLayout(st, *own, base, [&st, &base, &other, n](ISensorController& ctl) {
                std::memcpy(Peer::record(ctl, 1), base.data(), n * sizeof(KeyVal));
                std::memcpy(Peer::record(ctl, 2), other.data(), n * sizeof(KeyVal));
                ctl.switch_to(1);
                takeTurns(st,
                          [&](bool toOther) { benchmark::DoNotOptimize(ctl.switch_to(toOther ? 2 : 1)); });
            });
        },
        switchFloor(base, other, n, lc.to1, lc.to2));
}

// Generates, starts and captures one layout of n keys and registers its figures.
void registerLayout(ISensorController& world, const LayoutStart& p_objStart, u32 n)
{
    LayoutCase lc;
    lc.n = n;
    lc.own = std::make_shared<LayoutStart>(p_objStart);
    lc.shuffledPositions = shuffledPositionsOf(n);
    if (!startLayout(world, p_objStart.sampleStyle, lc)) {
        std::fprintf(stderr,
                     "sensorbench: a generated layout of %u keys started with %zu pairs; its figures are "
                     "left out\n",
                     n, lc.base.size());
        return;
    }
    addLayoutFootprint(world, lc);
    captureLayout(lc);
    registerLayoutPairs(lc, false);
    registerLayoutPairs(lc, true);
    if (lc.to2.isp.empty()) {
        std::fprintf(stderr, "sensorbench: the generated layout of %u keys has no key for a one-key switch\n",
                     n);
        return;
    }
    registerLayoutSwitch(lc);
}

} // namespace

// Layouts of 10, 40, 84 and 160 keys, each generated and started as its own controller: a full
// apply with nothing differing, in the record's order and shuffled (only the lookups and the
// comparisons remain, so the time per pair shows whether a layout or an order makes an apply worse
// than linear), and a switch between two schemes that differ in one key.
void registerLayoutScaling()
{
    LayoutStart start;
    start.stylePath = styleFiles().first;
    start.sampleStyle = readHostFile(start.stylePath);
    start.module = firstModule();
    for (const u32 n : {10u, 40u, 84u, 160u}) {
        registerLayout(*g_pWorld, start, n);
    }
}

// The merged style cut to about 6 KB (whole tabs) and grown to about 50 and 200 KB (its tabs
// repeated), read for the factory set with room for every pair.
void registerStyleScaling()
{
    const std::string merged = Peer::mergedStyle(*g_pWorld) != nullptr ? Peer::mergedStyle(*g_pWorld) : "";
    const size_t firstTab = merged.find("<tab");
    const size_t end = merged.rfind("</style>");
    if (firstTab == std::string::npos || end == std::string::npos || end < firstTab) {
        return;
    }
    const std::string head = merged.substr(0, firstTab);
    const std::string tabs = merged.substr(firstTab, end - firstTab);
    const std::string tail = merged.substr(end);
    std::string small = head;
    for (size_t at = 0; at < tabs.size() && small.size() < 6 * 1024;) {
        const size_t next = tabs.find("<tab", at + 1);
        small += tabs.substr(at, (next == std::string::npos ? tabs.size() : next) - at);
        at = next == std::string::npos ? tabs.size() : next;
    }
    small += tail;
    auto grown = [&](size_t bytes) {
        std::string text = head;
        while (text.size() + tabs.size() + tail.size() <= bytes) {
            text += tabs;
        }
        return text + tail;
    };
    constexpr u32 kRoom = 4096;
    for (const std::string& text : {small, merged, grown(50 * 1024), grown(200 * 1024)}) {
        auto out = std::make_shared<std::vector<KeyVal>>(kRoom);
        const Capture fct = capture([&] {
            u32 count = 0;
            getFctData(kWorldChannel, text.c_str(), out->data(), &count, true, kRoom);
        });
        pair(
            "scaling/style/" + std::to_string((text.size() + 512) / 1024) + "KB",
            "same ISP calls + flag-file tests + one parse, the range edits and the pair walk", 1, "",
            fct.traffic,
            [text, out](benchmark::State& st) {
                for (auto _ : st) {
                    u32 count = 0;
                    getFctData(kWorldChannel, text.c_str(), out->data(), &count, true, kRoom);
                    benchmark::DoNotOptimize(count);
                }
            },
            factorySetFloor(text, fct));
    }
}

// The factory set of the merged style with 0 to 16 dynamic commands listed by the ISP (the
// simulator's own list, repeated up to 16). Each run sets the list and puts the usual one back.
void registerDynamicScaling()
{
    const std::string merged = Peer::mergedStyle(*g_pWorld) != nullptr ? Peer::mergedStyle(*g_pWorld) : "";
    const std::vector<ispsim::DynamicCmd> usual = ispsim::dynamicCommands(kWorldChannel - 1);
    if (usual.empty()) {
        return;
    }
    for (const size_t n : {size_t{0}, size_t{4}, size_t{16}}) {
        std::vector<ispsim::DynamicCmd> list;
        for (size_t i = 0; i < n; ++i) {
            list.push_back(usual[i % usual.size()]);
        }
        auto run = [merged](benchmark::State* st) {
            KeyVal pairs[kFactoryCapacity];
            u32 count = 0;
            getFctData(kWorldChannel, merged.c_str(), pairs, &count, true, kFactoryCapacity);
            benchmark::DoNotOptimize(count);
            (void)st;
        };
        ispsim::setDynamicCommands(kWorldChannel - 1, list);
        const Capture fct = capture([&] { run(nullptr); });
        ispsim::setDynamicCommands(kWorldChannel - 1, usual);
        pair(
            "scaling/dynamicCommands/" + std::to_string(n),
            "same ISP calls + flag-file tests + one parse, the range edits and the pair walk", 1, "",
            fct.traffic,
            [run, list, usual](benchmark::State& st) {
                ispsim::setDynamicCommands(kWorldChannel - 1, list);
                for (auto _ : st) {
                    run(&st);
                }
                ispsim::setDynamicCommands(kWorldChannel - 1, usual);
            },
            factorySetFloor(merged, fct));
    }
}

} // namespace bench
