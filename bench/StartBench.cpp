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

} // namespace

namespace
{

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

// The floor of a whole start: one start's work and the flag tests the phases do not count.
std::function<void(benchmark::State&)> wholeStartFloor(std::shared_ptr<const InitFloors> p_pFloors,
                                                       uint64_t p_nOtherTests)
{
    return [p_pFloors, p_nOtherTests](benchmark::State& st) {
        std::vector<KeyVal> array(p_pFloors->pairs);
        std::vector<std::thread> threads;
        for (auto _ : st) {
            floorOfOneStart(*p_pFloors, array, threads);
            flagTests(p_nOtherTests);
            joinUntimed(st, threads);
        }
    };
}

// What a second start sends and tests, as the timed starts see it: the first one creates the files.
Traffic secondStartTraffic(const ModuleConfigure& p_objModule)
{
    ISensorController fresh;
    fresh.setChannelID(kWholeInitChannel);
    fresh.setVideoStreamModule(&g_objQuietVideo);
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
    fresh.setChannelID(kWholeInitChannel);
    fresh.setVideoStreamModule(&g_objQuietVideo);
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
        ctl.setChannelID(kWholeInitChannel);
        ctl.setVideoStreamModule(&g_objQuietVideo);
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

// Init of 1 to 4 controllers one after another, and a full apply on each of them started, against
// the same floors once per channel. The controllers' scheme files exist (they were made when the
// footprint was measured), so each start reads them as a second start does.
void registerChannelScaling(const std::shared_ptr<InitFloors>& p_pFloors, uint64_t p_nPhaseTests,
                            const ModuleConfigure& p_objModule)
{
    // What each channel's full apply sends, captured with all four started.
    struct Apply {
        std::vector<KeyVal> a;
        std::vector<KeyVal> b;
        Capture toA;
        Capture toB;
    };
    auto applies = std::make_shared<std::vector<Apply>>();
    {
        OwnWaitsRemoved waits;
        std::vector<std::unique_ptr<ISensorController>> ctls;
        for (int k = 0; k < kMostChannels; ++k) {
            ctls.push_back(std::make_unique<ISensorController>());
            startQuiet(*ctls.back(), kFirstChannelOfMany + k, p_objModule);
            Apply apply;
            apply.a = activeRecord(*ctls.back());
            apply.b = flipped(apply.a);
            std::vector<KeyVal> work = apply.b;
            const u32 n = static_cast<u32>(work.size());
            apply.toB = capture([&] { ctls.back()->setParameters(work.data(), n, true); });
            work = apply.a;
            apply.toA = capture([&] { ctls.back()->setParameters(work.data(), n, true); });
            applies->push_back(std::move(apply));
        }
        stopAll(ctls, waits);
    }

    for (int count = 1; count <= kMostChannels; ++count) {
        std::vector<std::shared_ptr<InitFloors>> perChannel;
        for (int k = 0; k < count; ++k) {
            auto floors = std::make_shared<InitFloors>(*p_pFloors);
            floors->channel = kFirstChannelOfMany + k;
            perChannel.push_back(floors);
        }
        Traffic initTraffic;
        {
            OwnWaitsRemoved waits;
            std::vector<std::unique_ptr<ISensorController>> ctls;
            initTraffic = countOnce([&] {
                for (int k = 0; k < count; ++k) {
                    ctls.push_back(std::make_unique<ISensorController>());
                    startQuiet(*ctls.back(), kFirstChannelOfMany + k, p_objModule);
                }
            });
            stopAll(ctls, waits);
        }
        const uint64_t phaseTests = p_nPhaseTests * static_cast<uint64_t>(count);
        const uint64_t others = initTraffic.flagTests > phaseTests ? initTraffic.flagTests - phaseTests : 0;
        pair(
            "scaling/channels/" + std::to_string(count) + " (init)",
            "the floors of init/whole once per channel, each with its channel's scheme files", count,
            "channel", initTraffic,
            [count, p_objModule](benchmark::State& st) {
                OwnWaitsRemoved waits;
                std::vector<std::unique_ptr<ISensorController>> ctls;
                for (int k = 0; k < count; ++k) {
                    ctls.push_back(std::make_unique<ISensorController>());
                    ctls.back()->setChannelID(kFirstChannelOfMany + k);
                    ctls.back()->setVideoStreamModule(&g_objQuietVideo);
                }
                for (auto _ : st) {
                    for (auto& ctl : ctls) {
                        ctl->init(p_objModule);
                    }
                    st.PauseTiming();
                    stopAll(ctls, waits);
                    st.ResumeTiming();
                }
            },
            [perChannel, others](benchmark::State& st) {
                std::vector<KeyVal> array(perChannel.front()->pairs);
                std::vector<std::thread> threads;
                for (auto _ : st) {
                    for (const auto& floors : perChannel) {
                        floorOfOneStart(*floors, array, threads);
                    }
                    flagTests(others);
                    joinUntimed(st, threads);
                }
            });

        Traffic applyTraffic;
        u32 pairs = 0;
        for (int k = 0; k < count; ++k) {
            const Traffic& t = (*applies)[static_cast<size_t>(k)].toB.traffic;
            applyTraffic.ispCalls += t.ispCalls;
            applyTraffic.flagTests += t.flagTests;
            applyTraffic.allocations += t.allocations;
            applyTraffic.allocatedBytes += t.allocatedBytes;
            pairs += static_cast<u32>((*applies)[static_cast<size_t>(k)].a.size());
        }
        pair(
            "scaling/channels/" + std::to_string(count) + " (apply)",
            "per channel: same ISP calls + flag-file tests + one compare per pair + the newline", pairs,
            "pair", applyTraffic,
            [count, p_objModule, applies](benchmark::State& st) {
                OwnWaitsRemoved waits;
                std::vector<std::unique_ptr<ISensorController>> ctls;
                for (int k = 0; k < count; ++k) {
                    ctls.push_back(std::make_unique<ISensorController>());
                    startQuiet(*ctls.back(), kFirstChannelOfMany + k, p_objModule);
                    if (!samePairs(activeRecord(*ctls.back()), (*applies)[static_cast<size_t>(k)].a)) {
                        st.SkipWithError("a controller started with another record than the captured one");
                        stopAll(ctls, waits);
                        return;
                    }
                }
                std::vector<KeyVal> work;
                bool toFlipped = true;
                for (auto _ : st) {
                    for (int k = 0; k < count; ++k) {
                        const Apply& apply = (*applies)[static_cast<size_t>(k)];
                        work = toFlipped ? apply.b : apply.a;
                        benchmark::DoNotOptimize(ctls[static_cast<size_t>(k)]->setParameters(
                            work.data(), static_cast<u32>(work.size()), true));
                    }
                    toFlipped = !toFlipped;
                }
                if (!toFlipped) { // leave every record as it started
                    for (int k = 0; k < count; ++k) {
                        work = (*applies)[static_cast<size_t>(k)].a;
                        ctls[static_cast<size_t>(k)]->setParameters(work.data(),
                                                                    static_cast<u32>(work.size()), true);
                    }
                }
                stopAll(ctls, waits);
            },
            [count, applies](benchmark::State& st) {
                std::vector<std::vector<KeyVal>> records;
                for (int k = 0; k < count; ++k) {
                    records.push_back((*applies)[static_cast<size_t>(k)].a);
                }
                std::vector<KeyVal> work;
                bool toFlipped = true;
                for (auto _ : st) {
                    for (int k = 0; k < count; ++k) {
                        const Apply& apply = (*applies)[static_cast<size_t>(k)];
                        work = toFlipped ? apply.b : apply.a;
                        compareAndRecord(work.data(), static_cast<u32>(work.size()),
                                         records[static_cast<size_t>(k)]);
                        floorOfWalk(toFlipped ? apply.toB : apply.toA);
                    }
                    toFlipped = !toFlipped;
                }
            });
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

    const Traffic sysTraffic = countOnce([&] {
        SysConfig conf{};
        initSysConf(kInitChannel, module, &conf);
        uinitSysConf(&conf);
    });
    floors->sysFlagTests = sysTraffic.flagTests;
    pair(
        "init/1-sysconf+merge",
        "flag-file tests + machine information + read style and diversity, parse both, look at the rules, "
        "print, write the merged file to /tmp without sync",
        1, "", sysTraffic,
        [module](benchmark::State& st) {
            for (auto _ : st) {
                SysConfig conf{};
                initSysConf(kInitChannel, module, &conf);
                uinitSysConf(&conf);
            }
        },
        [floors](benchmark::State& st) {
            for (auto _ : st) {
                floorSysConf(*floors);
            }
        });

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

    // The scheme files exist after the first start, so a start reads them and checks the version
    // file, which holds this start's version already.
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

    // Counted on a second start, as the timed starts are: the files exist by then.
    const Traffic wholeTraffic = secondStartTraffic(module);
    // Flag-file tests of the start beyond those of its phases (the machine-information step, the
    // thread start).
    const uint64_t phaseTests = floors->sysFlagTests + floors->fct.traffic.flagTests +
                                filesTraffic.flagTests + floors->firstSwitch.traffic.flagTests;
    const uint64_t otherTests = wholeTraffic.flagTests > phaseTests ? wholeTraffic.flagTests - phaseTests : 0;
    pair("init/whole", "the four floors above in a row + thread start", 1, "", wholeTraffic,
         timedStarts(module), wholeStartFloor(floors, otherTests));
    addStartWrites("durable writes per start of an unchanged device", wholeTraffic);
    addStartWrites("durable writes of a first start (no scheme files, no version file)",
                   firstStartTraffic(module));

    // Starts with 1, 4 and 16 user schemes (the detail field "max_scheme"), against the same floors
    // with as many scheme files.
    for (const u32 schemes : {1u, 4u, 16u}) {
        ModuleConfigure withSchemes = module;
        std::string detail = module.getDetail();
        const size_t at = detail.find("(max_scheme=");
        if (at != std::string::npos) {
            detail.erase(at, detail.find(')', at) + 1 - at);
        }
        withSchemes.setDetail(detail + "(max_scheme=" + std::to_string(schemes) + ")");
        const Traffic traffic = secondStartTraffic(withSchemes);
        auto scaled = std::make_shared<InitFloors>(*floors);
        scaled->schemes = schemes;
        scaled->channel = kWholeInitChannel;
        const uint64_t others = traffic.flagTests > phaseTests ? traffic.flagTests - phaseTests : 0;
        pair("scaling/schemes/" + std::to_string(schemes) + " (init)",
             "the floors of init/whole with as many scheme files", 1, "", traffic, timedStarts(withSchemes),
             wholeStartFloor(scaled, others));
    }
    registerChannelScaling(floors, phaseTests, module);
}

} // namespace bench
