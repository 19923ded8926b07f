// The benchmarks of the controller and, beside each, the floor of the work it cannot avoid.
//
// A floor does only what the operation must do: the same ISP calls (replayed from the
// simulator's log of one run), the same number of flag-file tests (counted by the access hook),
// one parse and one serialisation of the same document, the same file reads and durable writes,
// and the one comparison per pair that recording needs. The ratio of the two is the library's
// overhead over its work.
#include "Figures.h"

#include "BenchHooks.h"
#include "BenchSupport.h"
#include "BenchWaits.h"
#include "BenchWorld.h"
#include "SensorKeyVal.h"
#include "ispsim.h"
#include "sensor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace bench
{

namespace
{

std::vector<Figure> g_vecFigures;
std::vector<FootprintLine> g_vecFootprint;

} // namespace

Traffic countOnce(const std::function<void()>& op)
{
    benchhooks::start();
    op();
    return benchhooks::stop();
}

void pair(const std::string& p_strName, const std::string& p_strFloorText, double p_dUnits,
          const std::string& p_strUnit, const Traffic& p_objTraffic,
          const std::function<void(benchmark::State&)>& p_fnBody,
          const std::function<void(benchmark::State&)>& p_fnFloor)
{
    Figure figure;
    figure.name = p_strName;
    figure.floorName = p_strName + "/floor";
    figure.floorText = p_strFloorText;
    figure.units = p_dUnits;
    figure.unit = p_strUnit;
    figure.traffic = p_objTraffic;
    addFigure(figure);
    reg(figure.name, p_fnBody);
    reg(figure.floorName, p_fnFloor);
}

void addFigure(const Figure& p_objFigure)
{
    g_vecFigures.push_back(p_objFigure);
}

const std::vector<Figure>& figures()
{
    return g_vecFigures;
}

void addFootprint(const std::string& p_strName, const std::string& p_strValue,
                  const std::string& p_strComment)
{
    g_vecFootprint.push_back({p_strName, p_strValue, p_strComment});
}

const std::vector<FootprintLine>& footprint()
{
    return g_vecFootprint;
}

namespace
{

const Figure* figureNamed(const std::string& p_strName)
{
    for (const Figure& f : g_vecFigures) {
        if (f.name == p_strName) {
            return &f;
        }
    }
    return nullptr;
}

// The controllers the benchmarks drive, started while the footprint of a start and the idle CPU
// of started controllers are measured.
void startControllers()
{
    g_pWorld =
        startMeasured(kWorldChannel, "first controller (channel 1, includes first use of the libraries)");
    {
        auto second = startMeasured(kSecondChannel, "one more controller (channel 2)");
        second->uinit();
    }
    {
        // The simulator's call log grows with every controller's ISP calls; it is not the library's.
        ispsim::setLogLimit(0);
        auto second = startMeasured(kSecondChannel, "one more controller (channel 2), simulator log off");
        second->uinit();
        ispsim::setLogLimit(8192);
    }
    footprintPerCount();
    g_pInit = std::make_unique<ISensorController>();
    startController(*g_pInit, kInitChannel);
    findSchedulerThreads();
    idleCpu(2);
    ISensorController second;
    ISensorController fourth;
    startController(second, kSecondChannel);
    startController(fourth, kWholeInitChannel);
    idleCpu(4);
    fourth.uinit();
    second.uinit();
}

// The largest blocks a controller holds, from their sizes.
void addHoldings()
{
    addFootprint("pairs per scheme", std::to_string(g_vecBase.size()),
                 std::to_string(g_pWorld->schemeSum()) + " user schemes + the factory set");
    const size_t mapBytes = static_cast<size_t>(kKeyCmdCapacity) * sizeof(keycmd);
    const size_t styleBytes =
        Peer::mergedStyle(*g_pWorld) != nullptr ? std::strlen(Peer::mergedStyle(*g_pWorld)) + 1 : 0;
    const size_t schemeBytes = (g_pWorld->schemeSum() + 1) * g_vecBase.size() * sizeof(KeyVal);
    const bool shared = g_pWorld->keyCmdMap() == g_pInit->keyCmdMap();
    addFootprint("key-command map per controller", shared ? kib(0) : kib(mapBytes),
                 std::string(shared ? "one map shared by the started controllers, " : "") +
                     std::to_string(kKeyCmdCapacity) + " rows of " + std::to_string(sizeof(keycmd)) +
                     " bytes (" + kib(mapBytes) + ")");
    addFootprint("merged style text per controller", kib(styleBytes), "held in the system configuration");
    addFootprint("scheme arrays per controller", kib(schemeBytes),
                 "one block for the user schemes and the factory set");
}

// The heap of a whole-scheme apply and of a report, from the counts of their figures.
void addApplyAllocations()
{
    struct Row {
        const char* figure;
        const char* line;
        const char* note; // after the bytes in total
    };
    static const Row kRows[] = {
        {"engine/setParameters/allDiffer",
         "heap allocations, one setParameters of the full scheme (all differ)",
         " in total; the simulated ISP's own are not counted"},
        {"engine/setParameters/noneDiffer",
         "heap allocations, one setParameters of the full scheme (none differ)", " in total"},
    };
    for (const Row& row : kRows) {
        if (const Figure* f = figureNamed(row.figure)) {
            addFootprint(row.line, std::to_string(f->traffic.allocations),
                         kib(f->traffic.allocatedBytes) + row.note);
        }
    }
    const Traffic report = countOnce([] { updateDebugLevel(); });
    addFootprint("heap allocations per flag-file test", std::to_string(report.allocations),
                 "the flag file's mapped path is made once; a report without the file is one access call");
}

// The heap of getUIStyleFile beside that of its floor's parse and print.
void addStyleAllocations()
{
    const Figure* f = figureNamed("style/getUIStyleFile");
    if (f == nullptr) {
        return;
    }
    const char* merged = Peer::mergedStyle(*g_pWorld);
    const Traffic floor = countOnce([merged] { parseAndPrint(merged != nullptr ? merged : "", {}); });
    addFootprint("heap allocations, one getUIStyleFile", std::to_string(f->traffic.allocations),
                 kib(f->traffic.allocatedBytes) + " in total; one parse + print of the merged style: " +
                     std::to_string(floor.allocations) + " (" + kib(floor.allocatedBytes) + ")");
}

} // namespace

void registerBenchmarks()
{
    ispsim::reset();
    ispsim::setLogLimit(8192); // the floors replay at most one operation's calls
    updateDebugLevel();        // the first report's one-time costs stay out of the footprint
    startControllers();
    g_vecBase = activeRecord(*g_pWorld);
    if (g_vecBase.empty()) {
        std::fprintf(stderr, "sensorbench: the controller has no active record after init\n");
        return;
    }
    addHoldings();

    registerApply();
    addApplyAllocations();
    registerSwitch(1, "1key");
    registerSwitch(10, "10keys");
    registerSwitch(g_vecBase.size(), "allKeys");
    registerStyle();
    addStyleAllocations();
    registerInit();
    registerText();
    registerLayoutScaling();
    registerStyleScaling();
    registerDynamicScaling();
    registerPairText();
    registerSensorctl();
}

void stopBenchmarks()
{
    if (g_pInit) {
        g_pInit->uinit();
        g_pInit.reset();
    }
    if (g_pWorld) {
        g_pWorld->uinit();
        g_pWorld.reset();
    }
}

} // namespace bench
