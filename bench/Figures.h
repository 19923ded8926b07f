// The figures of a run: each benchmark paired with its floor, and what one operation sent and cost.
#pragma once

#include "BenchHooks.h"

#include <functional>
#include <string>
#include <vector>

namespace benchmark
{
class State;
}

namespace bench
{

// What one run of the measured operation did, counted once outside the timing loop by the hooks.
using Traffic = benchhooks::Counts;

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
