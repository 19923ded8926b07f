// What the benchmark sections share: the channels they drive, the world controller and small tools.
#pragma once

#include "BenchWorld.h"
#include "Figures.h"
#include "SensorKeyVal.h"
#include "isp.h"
#include "sensor.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bench
{

constexpr int kWorldChannel = 1;      // the controller most benchmarks drive
constexpr int kInitChannel = 3;       // the controller whose start-up phases are taken apart
constexpr int kWholeInitChannel = 4;  // started and stopped again and again
constexpr int kSecondChannel = 2;     // only for the footprint of a further controller
constexpr u32 kFactoryCapacity = 156; // one entry per key-command row, as init allocates
constexpr int kTextPairs = 150;
constexpr char kPlainHandler[] = "&ISensorController::doIaCmd";
constexpr char kStyleFolder[] = "/hd1/moduleConfig/sensorConfig/style";
constexpr char kVersionFile[] = "/mnt/mtd/code/config_file/snsversion.cfg";

extern std::unique_ptr<ISensorController> g_pWorld;
extern std::unique_ptr<ISensorController> g_pInit;
extern std::vector<KeyVal> g_vecBase; // scheme 0 of the world controller right after init

// ---- small tools (BenchSupport.cpp) ----

bool samePairs(const std::vector<KeyVal>& p_vecA, const std::vector<KeyVal>& p_vecB);

// The ISP calls and the flag tests of one run of op, from the same run.
struct Capture {
    std::vector<IspCall> isp;
    Traffic traffic;
};

Capture capture(const std::function<void()>& op);
void floorOfCapture(const Capture& c);
// A walk over pairs: its ISP calls, its flag-file tests and its closing newline.
void floorOfWalk(const Capture& c);
void compareAndRecord(const KeyVal* p_pPairs, u32 n, std::vector<KeyVal>& p_vecRecord);
// The floor of applying n pairs with recording: one compare per pair against the record, then the
// walk's ISP calls, flag-file tests and newline.
void floorOfApply(const KeyVal* p_pPairs, u32 n, std::vector<KeyVal>& p_vecRecord, const Capture& p_objWalk);

// The timing loop of an operation that goes back and forth: turn(true) goes to the other side,
// turn(false) comes back. True when the last turn left the other side in place.
template <typename Turn> bool takeTurns(benchmark::State& st, Turn turn)
{
    bool toOther = true;
    for (auto _ : st) {
        turn(toOther);
        toOther = !toOther;
    }
    return !toOther;
}

// A controller's record, the same keys with every value different, and what a full apply of each
// sent: full applies that take turns between the two send every pair each time.
struct Flips {
    std::vector<KeyVal> a;
    std::vector<KeyVal> b;
    Capture toA;
    Capture toB;
};

// Captures one full apply of the flipped record, then one of the record again, on p_objController.
Flips captureFlips(ISensorController& p_objController, const std::vector<KeyVal>& p_vecRecord);
// Full applies taking turns, flipped first, on each controller with its own flips; true when the
// flipped records were applied last.
bool applyFlips(benchmark::State& st, const std::vector<ISensorController*>& p_vecControllers,
                const std::vector<Flips>& p_vecFlips);
// Their floor: per controller, the floor of each apply against a record of its own.
std::function<void(benchmark::State&)> flipsFloor(const std::vector<Flips>& p_vecFlips);

// What the ISP answered for one dynamic command's range.
struct Range {
    int cmd;
    ia_dynamic_params_attr_st attr;
};

std::vector<Range> rangesOf(const std::vector<IspCall>& p_vecCalls);
void parseAndCollectPairs(const char* p_szText, const std::vector<Range>& p_vecRanges);
// The floor of reading the factory set out of text: the captured ISP calls and flag tests, then one
// parse with the captured range edits and the pair walk.
std::function<void(benchmark::State&)> factorySetFloor(const std::string& p_strText,
                                                       const Capture& p_objCapture);
void parseAndPrint(const char* p_szText, const std::vector<Range>& p_vecRanges);
std::string readWhole(const std::string& p_strHostPath);
std::string lengthAndRead(const std::string& p_strHostPath);
void readInto(const std::string& p_strHostPath, void* p_pData, size_t p_nBytes);
void volatileWrite(const std::string& p_strHostPath, const void* p_pData, size_t p_nBytes);
void restoreBase();
std::vector<size_t> plainKeyIndexes(ISensorController& c, const std::vector<KeyVal>& p_vecRecord);
std::string pairText(const std::vector<KeyVal>& p_vecPairs, int p_nCount);
u32 floorParse(const std::string& p_strText, KeyVal* p_pOut, u32 p_nCapacity);
// Registers one benchmark with the settings every figure shares.
benchmark::internal::Benchmark* reg(const std::string& p_strName,
                                    const std::function<void(benchmark::State&)>& p_fnBody);

// ---- the sections, one file each ----

void registerApply(); // EngineBench.cpp

// SwitchBench.cpp
std::function<void(benchmark::State&)> switchFloor(const std::vector<KeyVal>& p_vecBase,
                                                   const std::vector<KeyVal>& p_vecOther, u32 n,
                                                   const Capture& p_objTo1, const Capture& p_objTo2);
void registerSwitch(size_t p_nDiffer, const std::string& p_strLabel);

void registerStyle(); // StyleBench.cpp

// StartBench.cpp
std::string schemeFile(int p_nChannel, u32 p_nScheme);
std::pair<std::string, std::string> styleFiles();
void registerInit();

// ScalingBench.cpp
void registerLayoutScaling();
void registerStyleScaling();
void registerDynamicScaling();

// TextBench.cpp
void registerText();
void registerPairText();

// FootprintBench.cpp
std::string kib(uint64_t bytes);
std::unique_ptr<ISensorController> startMeasured(int p_nChannel, const std::string& p_strLabel);
void footprintPerCount();
void idleCpu(int p_nControllers);

} // namespace bench
