// Figures of start-up: each init phase against its floor, whole starts and channel counts.
#include "BenchSupport.h"

#include "BenchWaits.h"
#include "BenchWorld.h"
#include "Figures.h"
#include "ModuleConfigure.h"
#include "SensorFile.h"
#include "SensorKeyVal.h"
#include "sensor.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

namespace bench
{

// File names of the start-up phases, as the library names them for this channel.
std::string schemeFile(int p_nChannel, u32 p_nScheme)
{
    char name[96];
    std::snprintf(name, sizeof(name), "/mnt/mtd/code/config_file/sensor%d_%u.cfg", p_nChannel, p_nScheme);
    return name;
}

// Base style and diversity files of this machine's family (ordinary channels).
std::pair<std::string, std::string> styleFiles()
{
    MachineInfo info;
    SystemInfoParser::parseMachineInfo(hostPath("/mnt/mtd/code/factory_setting/machineinfo.ini"), info);
    const int type = info.getDeviceType();
    const bool dome = !(type == 1 || type == 8 || type == 9 || type == 11 || type == 13 || type == 14 ||
                        type == 15 || type == 16 || type == 17 || type == 18 || type == 22);
    const std::string suffix = dome ? "_dome" : "";
    return {hostPath("/hd1/moduleConfig/sensorConfig/style/Style" + suffix + ".xml"),
            hostPath("/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity" + suffix + ".xml")};
}

namespace
{

struct InitFloors {
    std::pair<std::string, std::string> files;
    std::string machineInfo; // host path of the machine information
    std::string mergedCopy;  // where the floor writes its merged document
    std::string merged;      // the merged style text of the init controller
    uint64_t sysFlagTests = 0;
    uint64_t filesFlagTests = 0;
    Capture fct;
    std::vector<Range> fctRanges; // what the factory set's ISP calls answered
    Capture firstSwitch;
    u32 schemes = 0;
    u32 pairs = 0;
    int channel = kInitChannel; // whose scheme files the floor reads
};

void parseMachineInfo(const InitFloors& f)
{
    MachineInfo info;
    SystemInfoParser::parseMachineInfo(f.machineInfo, info);
    benchmark::DoNotOptimize(info.getDeviceType());
}

// The configuration and merged style: the flag-file tests, the machine information, both style
// files read as the library reads them (length, then content), both parsed, the diversity rules
// looked at, the merged document printed and written to /tmp (no sync: RAM on a camera).
void floorSysConf(const InitFloors& f)
{
    flagTests(f.sysFlagTests);
    parseMachineInfo(f);
    const std::string style = lengthAndRead(f.files.first);
    const std::string diversity = lengthAndRead(f.files.second);
    TiXmlDocument styleDoc;
    styleDoc.Parse(style.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlDocument diversityDoc;
    diversityDoc.Parse(diversity.c_str(), nullptr, TIXML_ENCODING_UTF8);
    for (const TiXmlElement* rule = diversityDoc.RootElement(); rule != nullptr;
         rule = rule->NextSiblingElement()) {
        for (const TiXmlAttribute* attr = rule->FirstAttribute(); attr != nullptr; attr = attr->Next()) {
            benchmark::DoNotOptimize(attr->Value());
        }
    }
    TiXmlPrinter printer;
    styleDoc.Accept(&printer);
    volatileWrite(f.mergedCopy, printer.CStr(), printer.Size());
}

void floorFactorySet(const InitFloors& f)
{
    floorOfCapture(f.fct);
    parseAndCollectPairs(f.merged.c_str(), f.fctRanges);
}

void floorSchemeFiles(const InitFloors& f, std::vector<KeyVal>& p_vecArray)
{
    for (u32 k = 0; k < f.schemes; ++k) {
        const std::string file = hostPath(schemeFile(f.channel, k));
        benchmark::DoNotOptimize(access(file.c_str(), F_OK));
        readInto(file, p_vecArray.data(), f.pairs * sizeof(KeyVal));
    }
    // The stored version is this start's: it is read, not written.
    u32 version = 0;
    readInto(hostPath(kVersionFile), &version, sizeof(version));
    benchmark::DoNotOptimize(version);
}

// The unavoidable work of one start: each phase's floor (the machine information is read once,
// in the first) and a thread start. The thread joins outside the timing, as uinit does.
void floorOfOneStart(const InitFloors& p_objFloors, std::vector<KeyVal>& p_vecArray,
                     std::vector<std::thread>& p_vecThreads)
{
    floorSysConf(p_objFloors);
    floorFactorySet(p_objFloors);
    floorSchemeFiles(p_objFloors, p_vecArray);
    floorOfWalk(p_objFloors.firstSwitch);
    p_vecThreads.emplace_back([] {});
}

void joinUntimed(benchmark::State& st, std::vector<std::thread>& p_vecThreads)
{
    st.PauseTiming();
    for (std::thread& thread : p_vecThreads) {
        thread.join();
    }
    p_vecThreads.clear();
    st.ResumeTiming();
}

// The floor of whole starts, one after another: each start's work and the flag tests the phases do
// not count.
std::function<void(benchmark::State&)>
startsFloor(const std::vector<std::shared_ptr<const InitFloors>>& p_vecFloors, uint64_t p_nOtherTests)
{
    return [p_vecFloors, p_nOtherTests](benchmark::State& st) {
        std::vector<KeyVal> array(p_vecFloors.front()->pairs);
        std::vector<std::thread> threads;
        for (auto _ : st) {
            for (const auto& floors : p_vecFloors) {
                floorOfOneStart(*floors, array, threads);
            }
            flagTests(p_nOtherTests);
            joinUntimed(st, threads);
        }
    };
}

// Flag-file tests of the four phases of a start, as their figures counted them.
uint64_t phaseTests(const InitFloors& f)
{
    return f.sysFlagTests + f.fct.traffic.flagTests + f.filesFlagTests + f.firstSwitch.traffic.flagTests;
}

// Flag-file tests of a start beyond those of its phases (the machine-information step, the thread
// start).
uint64_t testsBeyond(const Traffic& p_objStart, uint64_t p_nPhaseTests)
{
    return p_objStart.flagTests > p_nPhaseTests ? p_objStart.flagTests - p_nPhaseTests : 0;
}

// What a second start sends and tests, as the timed starts see it: the first one creates the files.
Traffic secondStartTraffic(const ModuleConfigure& p_objModule)
{
    ISensorController fresh;
    setUpQuiet(fresh, kWholeInitChannel);
    WaitsRemoved noWaits;
    fresh.init(p_objModule);
    fresh.uinit();
    const Traffic traffic = countOnce([&] { fresh.init(p_objModule); });
    fresh.uinit();
    return traffic;
}

// What a first start of the same channel writes: its scheme files and the version file are
// removed first (the start creates them again).
Traffic firstStartTraffic(const ModuleConfigure& p_objModule)
{
    for (u32 k = 0; k < kMaxSchemeSum; ++k) {
        std::remove(hostPath(schemeFile(kWholeInitChannel, k)).c_str());
    }
    std::remove(hostPath(kVersionFile).c_str());
    ISensorController fresh;
    setUpQuiet(fresh, kWholeInitChannel);
    WaitsRemoved noWaits;
    const Traffic traffic = countOnce([&] { fresh.init(p_objModule); });
    fresh.uinit();
    return traffic;
}

// A footprint row of what a start wrote, counted at fsync, fdatasync and rename.
void addStartWrites(const std::string& p_strName, const Traffic& p_objTraffic)
{
    addFootprint(p_strName, std::to_string(p_objTraffic.syncs),
                 "fsync and fdatasync calls; " + std::to_string(p_objTraffic.storageRenames) +
                     " renames into /mnt/mtd, " + std::to_string(p_objTraffic.otherRenames) +
                     " elsewhere (the merged style in /tmp)");
}

// Timed starts of one controller whose files exist: a first start, untimed, creates them.
std::function<void(benchmark::State&)> timedStarts(const ModuleConfigure& p_objModule)
{
    return [p_objModule](benchmark::State& st) {
        ISensorController ctl;
        setUpQuiet(ctl, kWholeInitChannel);
        WaitsRemoved noWaits;
        ctl.init(p_objModule);
        ctl.uinit();
        for (auto _ : st) {
            ctl.init(p_objModule);
            st.PauseTiming();
            ctl.uinit();
            st.ResumeTiming();
        }
    };
}

// Starts controllers on the channels of the channel figures, one after another, from the first
// channel not started yet, until p_nCount run.
void startChannels(std::vector<std::unique_ptr<ISensorController>>& p_vecControllers, int p_nCount,
                   const ModuleConfigure& p_objModule)
{
    while (static_cast<int>(p_vecControllers.size()) < p_nCount) {
        const int channel = kFirstChannelOfMany + static_cast<int>(p_vecControllers.size());
        p_vecControllers.push_back(std::make_unique<ISensorController>());
        startQuiet(*p_vecControllers.back(), channel, p_objModule);
    }
}

// What each channel's full apply sends, captured as the channels are started one after another.
std::vector<Flips> captureChannelFlips(const ModuleConfigure& p_objModule)
{
    std::vector<Flips> out;
    OwnWaitsRemoved waits;
    std::vector<std::unique_ptr<ISensorController>> ctls;
    for (int count = 1; count <= kMostChannels; ++count) {
        startChannels(ctls, count, p_objModule);
        out.push_back(captureFlips(*ctls.back(), activeRecord(*ctls.back())));
    }
    stopAll(ctls, waits);
    return out;
}

// Timed starts of p_nCount controllers one after another; each is stopped outside the timing.
std::function<void(benchmark::State&)> channelStarts(int p_nCount, const ModuleConfigure& p_objModule)
{
    return [p_nCount, p_objModule](benchmark::State& st) {
        OwnWaitsRemoved waits;
        std::vector<std::unique_ptr<ISensorController>> ctls;
        for (int k = 0; k < p_nCount; ++k) {
            ctls.push_back(std::make_unique<ISensorController>());
            setUpQuiet(*ctls.back(), kFirstChannelOfMany + k);
        }
        for (auto _ : st) {
            for (auto& ctl : ctls) {
                ctl->init(p_objModule);
            }
            st.PauseTiming();
            stopAll(ctls, waits);
            st.ResumeTiming();
        }
    };
}

// Init of p_nCount controllers against the floors of a whole start once per channel. The
// controllers' scheme files exist (they were made when the footprint was measured), so each start
// reads them as a second start does.
void registerChannelInits(const InitFloors& p_objFloors, int p_nCount, const ModuleConfigure& p_objModule)
{
    std::vector<std::shared_ptr<const InitFloors>> perChannel;
    for (int k = 0; k < p_nCount; ++k) {
        auto floors = std::make_shared<InitFloors>(p_objFloors);
        floors->channel = kFirstChannelOfMany + k;
        perChannel.push_back(floors);
    }
    Traffic initTraffic;
    {
        OwnWaitsRemoved waits;
        std::vector<std::unique_ptr<ISensorController>> ctls;
        initTraffic = countOnce([&] { startChannels(ctls, p_nCount, p_objModule); });
        stopAll(ctls, waits);
    }
    const uint64_t others =
        testsBeyond(initTraffic, phaseTests(p_objFloors) * static_cast<uint64_t>(p_nCount));
    pair("scaling/channels/" + std::to_string(p_nCount) + " (init)",
         "the floors of init/whole once per channel, each with its channel's scheme files", p_nCount,
         "channel", initTraffic, channelStarts(p_nCount, p_objModule), startsFloor(perChannel, others));
}

// A full apply on each of the first p_nCount channels, started with the records their flips were
// captured from, against the floor of each apply.
void registerChannelApplies(const std::vector<Flips>& p_vecAll, int p_nCount,
                            const ModuleConfigure& p_objModule)
{
    const std::vector<Flips> flips(p_vecAll.begin(),
                                   p_vecAll.begin() + std::min<size_t>(p_vecAll.size(), p_nCount));
    Traffic applyTraffic;
    u32 pairs = 0;
    for (const Flips& f : flips) {
        applyTraffic.ispCalls += f.toB.traffic.ispCalls;
        applyTraffic.flagTests += f.toB.traffic.flagTests;
        applyTraffic.allocations += f.toB.traffic.allocations;
        applyTraffic.allocatedBytes += f.toB.traffic.allocatedBytes;
        pairs += static_cast<u32>(f.a.size());
    }
    pair(
        "scaling/channels/" + std::to_string(p_nCount) + " (apply)",
        "per channel: same ISP calls + flag-file tests + one compare per pair + the newline", pairs, "pair",
        applyTraffic,
        [p_nCount, p_objModule, flips](benchmark::State& st) {
            OwnWaitsRemoved waits;
            std::vector<std::unique_ptr<ISensorController>> ctls;
            startChannels(ctls, p_nCount, p_objModule);
            std::vector<ISensorController*> started;
            for (size_t k = 0; k < ctls.size(); ++k) {
                if (!samePairs(activeRecord(*ctls[k]), flips[k].a)) {
                    st.SkipWithError("a controller started with another record than the captured one");
                    stopAll(ctls, waits);
                    return;
                }
                started.push_back(ctls[k].get());
            }
            if (applyFlips(st, started, flips)) { // leave every record as it started
                for (size_t k = 0; k < started.size(); ++k) {
                    std::vector<KeyVal> work = flips[k].a;
                    started[k]->setParameters(work.data(), static_cast<u32>(work.size()), true);
                }
            }
            stopAll(ctls, waits);
        },
        flipsFloor(flips));
}

// Init of 1 to 4 controllers one after another, and a full apply on each of them started, against
// the same floors once per channel.
void registerChannelScaling(const InitFloors& p_objFloors, const ModuleConfigure& p_objModule)
{
    const std::vector<Flips> flips = captureChannelFlips(p_objModule);
    for (int count = 1; count <= kMostChannels; ++count) {
        registerChannelInits(p_objFloors, count, p_objModule);
        registerChannelApplies(flips, count, p_objModule);
    }
}

void registerSysConf(const std::shared_ptr<InitFloors>& floors, const ModuleConfigure& p_objModule)
{
    const Traffic sysTraffic = countOnce([&] {
        SysConfig conf{};
        initSysConf(kInitChannel, p_objModule, &conf);
        uinitSysConf(&conf);
    });
    floors->sysFlagTests = sysTraffic.flagTests;
    pair(
        "init/1-sysconf+merge",
        "flag-file tests + machine information + read style and diversity, parse both, look at the rules, "
        "print, write the merged file to /tmp without sync",
        1, "", sysTraffic,
        [p_objModule](benchmark::State& st) {
            for (auto _ : st) {
                SysConfig conf{};
                initSysConf(kInitChannel, p_objModule, &conf);
                uinitSysConf(&conf);
            }
        },
        [floors](benchmark::State& st) {
            for (auto _ : st) {
                floorSysConf(*floors);
            }
        });
}

void registerFactorySet(const std::shared_ptr<InitFloors>& floors)
{
    auto factorySet = [floors] {
        KeyVal pairs[kFactoryCapacity];
        u32 count = 0;
        getFctData(kInitChannel, floors->merged.c_str(), pairs, &count, true, kFactoryCapacity);
        benchmark::DoNotOptimize(count);
    };
    floors->fct = capture(factorySet);
    floors->fctRanges = rangesOf(floors->fct.isp);
    pair(
        "init/2-factorySet",
        "same ISP calls + flag-file tests + one parse, the range edits and the pair walk", 1, "",
        floors->fct.traffic,
        [factorySet](benchmark::State& st) {
            for (auto _ : st) {
                factorySet();
            }
        },
        [floors](benchmark::State& st) {
            for (auto _ : st) {
                floorFactorySet(*floors);
            }
        });
}

// The scheme files exist after the first start, so a start reads them and checks the version
// file, which holds this start's version already.
void registerSchemeFiles(const std::shared_ptr<InitFloors>& floors)
{
    auto schemeFiles = [floors](std::vector<KeyVal>& array) {
        for (u32 k = 0; k < floors->schemes; ++k) {
            const std::string file = schemeFile(kInitChannel, k);
            benchmark::DoNotOptimize(access(hostPath(file).c_str(), F_OK));
            keyValFromFile(file.c_str(), array.data(), floors->pairs);
        }
        u32 version = 0;
        getVersion(&version);
        benchmark::DoNotOptimize(version);
    };
    const Traffic filesTraffic = countOnce([&] {
        std::vector<KeyVal> array(floors->pairs);
        schemeFiles(array);
    });
    floors->filesFlagTests = filesTraffic.flagTests;
    pair(
        "init/3-schemeFiles", "read each scheme file, read the version", 1, "", filesTraffic,
        [floors, schemeFiles](benchmark::State& st) {
            std::vector<KeyVal> array(floors->pairs);
            for (auto _ : st) {
                schemeFiles(array);
            }
        },
        [floors](benchmark::State& st) {
            std::vector<KeyVal> array(floors->pairs);
            for (auto _ : st) {
                floorSchemeFiles(*floors, array);
            }
        });
}

void registerFirstSwitch(ISensorController& ctl, const std::shared_ptr<InitFloors>& floors)
{
    floors->firstSwitch = capture([&] {
        Peer::forgetScheme(ctl);
        ctl.switch_to(0);
    });
    pair(
        "init/4-firstSwitch", "same ISP calls + flag-file tests + the newline", 1, "",
        floors->firstSwitch.traffic,
        [&ctl](benchmark::State& st) {
            for (auto _ : st) {
                Peer::forgetScheme(ctl);
                benchmark::DoNotOptimize(ctl.switch_to(0));
            }
        },
        [floors](benchmark::State& st) {
            for (auto _ : st) {
                floorOfWalk(floors->firstSwitch);
            }
        });
}

// Whole starts: counted on a second start, as the timed starts are (the files exist by then), and
// the durable writes of such a start and of a first one.
void registerWholeStart(const std::shared_ptr<const InitFloors>& floors, const ModuleConfigure& p_objModule)
{
    const Traffic wholeTraffic = secondStartTraffic(p_objModule);
    pair("init/whole", "the four floors above in a row + thread start", 1, "", wholeTraffic,
         timedStarts(p_objModule), startsFloor({floors}, testsBeyond(wholeTraffic, phaseTests(*floors))));
    addStartWrites("durable writes per start of an unchanged device", wholeTraffic);
    addStartWrites("durable writes of a first start (no scheme files, no version file)",
                   firstStartTraffic(p_objModule));
}

// Starts with 1, 4 and 16 user schemes (the detail field "max_scheme"), against the same floors
// with as many scheme files.
void registerSchemeCounts(const InitFloors& p_objFloors, const ModuleConfigure& p_objModule)
{
    for (const u32 schemes : {1u, 4u, 16u}) {
        ModuleConfigure withSchemes = p_objModule;
        std::string detail = p_objModule.getDetail();
        const size_t at = detail.find("(max_scheme=");
        if (at != std::string::npos) {
            detail.erase(at, detail.find(')', at) + 1 - at);
        }
        withSchemes.setDetail(detail + "(max_scheme=" + std::to_string(schemes) + ")");
        const Traffic traffic = secondStartTraffic(withSchemes);
        auto scaled = std::make_shared<InitFloors>(p_objFloors);
        scaled->schemes = schemes;
        scaled->channel = kWholeInitChannel;
        pair("scaling/schemes/" + std::to_string(schemes) + " (init)",
             "the floors of init/whole with as many scheme files", 1, "", traffic, timedStarts(withSchemes),
             startsFloor({scaled}, testsBeyond(traffic, phaseTests(p_objFloors))));
    }
}

} // namespace

void registerInit()
{
    ISensorController& ctl = *g_pInit;
    const ModuleConfigure module = firstModule();
    auto floors = std::make_shared<InitFloors>();
    floors->files = styleFiles();
    floors->machineInfo = hostPath("/mnt/mtd/code/factory_setting/machineinfo.ini");
    floors->mergedCopy = hostPath("/tmp/merge_style_floor.xml");
    floors->merged = Peer::mergedStyle(ctl) != nullptr ? Peer::mergedStyle(ctl) : "";
    floors->schemes = ctl.schemeSum();
    floors->pairs = ctl.keyValSum();

    registerSysConf(floors, module);
    registerFactorySet(floors);
    registerSchemeFiles(floors);
    registerFirstSwitch(ctl, floors);
    registerWholeStart(floors, module);
    registerSchemeCounts(*floors, module);
    registerChannelScaling(*floors, module);
}

} // namespace bench
