// The figures of a run: each benchmark paired with its floor, and what one operation sent and cost.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace benchmark
{
class State;
}

namespace bench
{

// What one run of the measured operation did, counted once outside the timing loop.
struct Traffic {
    uint64_t ispCalls = 0;
    uint64_t flagTests = 0;
    uint64_t allocations = 0; // heap allocations of the library (the simulated ISP's left out)
    uint64_t allocatedBytes = 0;
    uint64_t syncs = 0;          // fsync and fdatasync calls
    uint64_t storageRenames = 0; // renames into the parameter storage
    uint64_t otherRenames = 0;
};

struct Figure {
    std::string name;      // benchmark of the library operation
    std::string floorName; // benchmark of its floor, run right after it
    std::string floorText; // what the floor does
    double units = 1;      // pairs, groups, ... per operation
    std::string unit;      // "pair", "group", "" for whole operations
    Traffic traffic;
};

void addFigure(const Figure& p_objFigure);
// Registers a figure and its floor as two benchmarks run one after the other; the fastest of the
// repetitions is each one's figure.
void pair(const std::string& p_strName, const std::string& p_strFloorText, double p_dUnits,
          const std::string& p_strUnit, const Traffic& p_objTraffic,
          const std::function<void(benchmark::State&)>& p_fnBody,
          const std::function<void(benchmark::State&)>& p_fnFloor);
// What one run of op did on this thread, counted by the benchmark's hooks.
Traffic countOnce(const std::function<void()>& op);
const std::vector<Figure>& figures();

// Footprint lines printed after the benchmarks: name, value, comment.
struct FootprintLine {
    std::string name;
    std::string value;
    std::string comment;
};
void addFootprint(const std::string& p_strName, const std::string& p_strValue,
                  const std::string& p_strComment);
const std::vector<FootprintLine>& footprint();

// Registers every benchmark and its floor; the controllers they use are started here.
void registerBenchmarks();
// The one-shot command-line host (SensorctlBench.cpp).
void registerSensorctl();
// The ONVIF adapter's requests in process (OnvifBench.cpp), on a controller of its own.
void registerOnvif();
// Stops the controllers the benchmarks used.
void stopBenchmarks();
void stopOnvif();

} // namespace bench
