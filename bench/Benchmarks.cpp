// The benchmarks of the controller and, beside each, the floor of the work it cannot avoid.
//
// A floor does only what the operation must do: the same ISP calls (replayed from the
// simulator's log of one run), the same number of flag-file tests (counted by the access hook),
// one parse and one serialisation of the same document, the same file reads and durable writes,
// and the one comparison per pair that recording needs. The ratio of the two is the library's
// overhead over its work.
#include "BenchHooks.h"
#include "BenchWorld.h"
#include "Figures.h"

#include "ModuleConfigure.h"
#include "SensorFile.h"
#include "SensorKeyVal.h"
#include "VelmarTime.h"
#include "ispsim.h"
#include "sensor.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace bench
{
namespace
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

std::vector<Figure> g_vecFigures;
std::vector<FootprintLine> g_vecFootprint;

std::unique_ptr<ISensorController> g_pWorld;
std::unique_ptr<ISensorController> g_pInit;
std::vector<KeyVal> g_vecBase; // scheme 0 of the world controller right after init

// ---- small tools -------------------------------------------------------------------------------

bool samePairs(const std::vector<KeyVal>& p_vecA, const std::vector<KeyVal>& p_vecB)
{
    return p_vecA.size() == p_vecB.size() &&
           std::equal(p_vecA.begin(), p_vecA.end(), p_vecB.begin(),
                      [](const KeyVal& x, const KeyVal& y) { return x.key == y.key && x.value == y.value; });
}

// The ISP calls and the flag tests of one run of op, from the same run.
struct Capture {
    std::vector<IspCall> isp;
    Traffic traffic;
};

Capture capture(const std::function<void()>& op)
{
    Capture out;
    out.isp = captureIsp([&] { out.traffic = countOnce(op); });
    return out;
}

void floorOfCapture(const Capture& c)
{
    replayIsp(c.isp);
    flagTests(c.traffic.flagTests);
}

// The newline that ends every parameter walk, printed and flushed as the library prints it.
void walkNewline()
{
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// A walk over pairs: its ISP calls, its flag-file tests and its closing newline.
void floorOfWalk(const Capture& c)
{
    floorOfCapture(c);
    walkNewline();
}

// The one comparison per pair that recording needs: arrays share the key order, so pair i meets
// entry i; a differing value is recorded.
void compareAndRecord(const KeyVal* p_pPairs, u32 n, std::vector<KeyVal>& p_vecRecord)
{
    for (u32 i = 0; i < n && i < p_vecRecord.size(); ++i) {
        KeyVal& entry = p_vecRecord[i];
        if (entry.key == p_pPairs[i].key && entry.value != p_pPairs[i].value) {
            entry.value = p_pPairs[i].value;
        }
    }
    benchmark::DoNotOptimize(p_vecRecord.data());
}

// What the ISP answered for one dynamic command's range.
struct Range {
    int cmd;
    ia_dynamic_params_attr_st attr;
};

// The ranges the dynamic style of an operation asked for, asked again outside the timing (the
// simulator answers the same).
std::vector<Range> rangesOf(const std::vector<IspCall>& p_vecCalls)
{
    std::vector<Range> out;
    for (const IspCall& call : p_vecCalls) {
        if (call.option == IA_CMD_OPT_GET_PARAM_RNAGE) {
            Range range{call.cmd, {}};
            ia_ioctrl_v2(call.channel, static_cast<ia_cmd_e>(call.cmd), call.option, &range.attr);
            out.push_back(range);
        }
    }
    return out;
}

// Visits every element of the document in document order.
template <typename Visit> void eachElement(TiXmlDocument& p_objDoc, Visit visit)
{
    TiXmlElement* root = p_objDoc.RootElement();
    for (TiXmlElement* node = root; node != nullptr;) {
        visit(node);
        if (node->FirstChildElement() != nullptr) {
            node = node->FirstChildElement();
            continue;
        }
        while (node != root && node->NextSiblingElement() == nullptr) {
            node = node->Parent()->ToElement();
        }
        node = node == root ? nullptr : node->NextSiblingElement();
    }
}

// The edits the ISP's ranges ask of the dynamic style: each range's default into "value" of the
// elements with its id, and their combo items the range does not allow removed; the elements are
// found in one walk.
void applyRanges(TiXmlDocument& p_objDoc, const std::vector<Range>& p_vecRanges)
{
    if (p_vecRanges.empty()) {
        return;
    }
    std::vector<std::pair<int, TiXmlElement*>> withId;
    eachElement(p_objDoc, [&](TiXmlElement* node) {
        const char* id = node->Attribute("id");
        if (id != nullptr) {
            withId.emplace_back(std::atoi(id), node);
        }
    });
    for (const Range& range : p_vecRanges) {
        for (const auto& entry : withId) {
            if (entry.first != range.cmd) {
                continue;
            }
            entry.second->SetAttribute("value", static_cast<int>(range.attr.def_val));
            for (TiXmlElement* child = entry.second->FirstChildElement(); child != nullptr;) {
                TiXmlElement* next = child->NextSiblingElement();
                const char* index = child->Attribute("index");
                const u32 count = std::min<u32>(range.attr.items_cnt, IA_DYNAMIC_ITEMS_MAX);
                const int value = index != nullptr ? std::atoi(index) : 0;
                if (index != nullptr && std::find(range.attr.item, range.attr.item + count,
                                                  static_cast<u32>(value)) == range.attr.item + count) {
                    entry.second->RemoveChild(child);
                }
                child = next;
            }
        }
    }
}

// One TinyXML parse, the ISP's range edits and one walk that collects the pairs (an element's "id"
// and "value", read in one pass over its attributes): what reading the factory set out of a
// dynamic style costs.
void parseAndCollectPairs(const char* p_szText, const std::vector<Range>& p_vecRanges)
{
    TiXmlDocument doc;
    doc.Parse(p_szText, nullptr, TIXML_ENCODING_UTF8);
    applyRanges(doc, p_vecRanges);
    KeyVal pairs[kFactoryCapacity];
    u32 count = 0;
    eachElement(doc, [&](const TiXmlElement* node) {
        const char* id = nullptr;
        const char* value = nullptr;
        for (const TiXmlAttribute* attr = node->FirstAttribute(); attr != nullptr; attr = attr->Next()) {
            if (id == nullptr && std::strcmp(attr->Name(), "id") == 0) {
                id = attr->Value();
            } else if (value == nullptr && std::strcmp(attr->Name(), "value") == 0) {
                value = attr->Value();
            }
        }
        if (id != nullptr && value != nullptr && count < kFactoryCapacity) {
            pairs[count++] = KeyVal{static_cast<u32>(std::atoi(id)), static_cast<u32>(std::atoi(value))};
        }
    });
    benchmark::DoNotOptimize(pairs);
    benchmark::DoNotOptimize(count);
}

// One parse, the ISP's range edits and one print of the document into a string: where the result
// is the dynamic style's text itself.
void parseAndPrint(const char* p_szText, const std::vector<Range>& p_vecRanges)
{
    TiXmlDocument doc;
    doc.Parse(p_szText, nullptr, TIXML_ENCODING_UTF8);
    applyRanges(doc, p_vecRanges);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    std::string out = printer.CStr();
    benchmark::DoNotOptimize(out.data());
}

std::string readWhole(const std::string& p_strHostPath)
{
    std::string out;
    const int fd = open(p_strHostPath.c_str(), O_RDONLY);
    if (fd < 0) {
        return out;
    }
    struct stat st {
    };
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        out.resize(static_cast<size_t>(st.st_size));
        const ssize_t n = read(fd, &out[0], out.size());
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    close(fd);
    return out;
}

// What getFileLen and a read of a whole file cost: an open for the length, an open for the read.
std::string lengthAndRead(const std::string& p_strHostPath)
{
    const int fd = open(p_strHostPath.c_str(), O_RDONLY);
    if (fd >= 0) {
        struct stat st {
        };
        benchmark::DoNotOptimize(fstat(fd, &st));
        close(fd);
    }
    return readWhole(p_strHostPath);
}

void readInto(const std::string& p_strHostPath, void* p_pData, size_t p_nBytes)
{
    const int fd = open(p_strHostPath.c_str(), O_RDONLY);
    if (fd >= 0) {
        benchmark::DoNotOptimize(read(fd, p_pData, p_nBytes));
        close(fd);
    }
}

// What a save of a file in RAM costs: a temporary file created afresh, written, renamed over the
// old one; nothing is synced.
void volatileWrite(const std::string& p_strHostPath, const void* p_pData, size_t p_nBytes)
{
    const std::string tmp = p_strHostPath + ".floor";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return;
    }
    benchmark::DoNotOptimize(write(fd, p_pData, p_nBytes));
    close(fd);
    rename(tmp.c_str(), p_strHostPath.c_str());
}

// Puts scheme 0 back as the active scheme of the world controller with the values of start-up.
void restoreBase()
{
    ISensorController& world = *g_pWorld;
    if (Peer::curScheme(world) != 0) {
        world.setParamScheme(0);
    }
    std::vector<KeyVal> work = g_vecBase;
    world.setParameters(work.data(), static_cast<u32>(work.size()), true);
}

// Positions of a record's keys that go to the ISP through the plain handler, in record order.
std::vector<size_t> plainKeyIndexes(ISensorController& c, const std::vector<KeyVal>& p_vecRecord)
{
    std::vector<size_t> out;
    const keycmd* map = c.keyCmdMap();
    for (size_t i = 0; i < p_vecRecord.size(); ++i) {
        for (int r = 0; r < c.keyCmdRows(); ++r) {
            if (map[r].key == p_vecRecord[i].key) {
                if (std::strcmp(map[r].func_name, kPlainHandler) == 0) {
                    out.push_back(i);
                }
                break;
            }
        }
    }
    return out;
}

std::string pairText(const std::vector<KeyVal>& p_vecPairs, int p_nCount)
{
    std::string out;
    char group[32];
    for (int i = 0; i < p_nCount && !p_vecPairs.empty(); ++i) {
        const KeyVal& kv = p_vecPairs[static_cast<size_t>(i) % p_vecPairs.size()];
        std::snprintf(group, sizeof(group), "(%d,%d)", static_cast<int>(kv.key), static_cast<int>(kv.value));
        out += group;
    }
    return out;
}

// A pair-text reader that does only what the text demands: find each group, read two numbers.
u32 floorParse(const std::string& p_strText, KeyVal* p_pOut, u32 p_nCapacity)
{
    const char* p = p_strText.c_str();
    const char* end = p + p_strText.size();
    u32 n = 0;
    long key = 0;
    long value = 0;
    while (n < p_nCapacity) {
        const char* open = static_cast<const char*>(std::memchr(p, '(', static_cast<size_t>(end - p)));
        if (open == nullptr) {
            break;
        }
        char* stop = nullptr;
        key = std::strtol(open + 1, &stop, 10);
        if (*stop == ',') {
            value = std::strtol(stop + 1, &stop, 10);
        }
        p_pOut[n].key = static_cast<u32>(key);
        p_pOut[n].value = static_cast<u32>(value);
        ++n;
        const char* close = static_cast<const char*>(std::memchr(stop, ')', static_cast<size_t>(end - stop)));
        if (close == nullptr) {
            break;
        }
        p = close + 1;
    }
    return n;
}

benchmark::internal::Benchmark* reg(const std::string& p_strName,
                                    const std::function<void(benchmark::State&)>& p_fnBody)
{
    // The fastest repetition is the figure: other work on the machine only ever adds time.
    return benchmark::RegisterBenchmark(p_strName.c_str(), p_fnBody)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", [](const std::vector<double>& v) {
            return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
        });
}

// ---- parameter engine ----------------------------------------------------------------------------

// Applying the whole scheme with recording. With every value different the two arrays take
// turns, so each call sends every pair; with none different each call sends nothing.
void registerApply()
{
    ISensorController& world = *g_pWorld;
    const u32 n = static_cast<u32>(g_vecBase.size());
    const std::vector<KeyVal> a = g_vecBase;
    const std::vector<KeyVal> b = flipped(a);

    // The working copy is made before counting starts: its allocation is the benchmark's.
    std::vector<KeyVal> work(n);
    auto apply = [&world, &work, n](const std::vector<KeyVal>& src) {
        std::memcpy(work.data(), src.data(), n * sizeof(KeyVal));
        return world.setParameters(work.data(), n, true);
    };
    restoreBase();
    for (int i = 0; i < 2; ++i) {
        apply(b);
        apply(a);
    }
    const Capture toB = capture([&] { apply(b); });
    const Capture toA = capture([&] { apply(a); });
    const Capture same = capture([&] { apply(a); });
    int result = apply(b);
    if (result != 0) {
        std::fprintf(stderr, "sensorbench: setParameters of the flipped scheme stopped at %d\n", result);
    }
    restoreBase();

    const std::string floorText = "same ISP calls + flag-file tests + one compare per pair + the newline";
    pair(
        "engine/setParameters/allDiffer", floorText, n, "pair", toB.traffic,
        [&world, a, b, n](benchmark::State& st) {
            restoreBase();
            std::vector<KeyVal> work(n);
            bool toFlipped = true;
            for (auto _ : st) {
                const std::vector<KeyVal>& src = toFlipped ? b : a;
                std::memcpy(work.data(), src.data(), n * sizeof(KeyVal));
                benchmark::DoNotOptimize(world.setParameters(work.data(), n, true));
                toFlipped = !toFlipped;
            }
            restoreBase();
        },
        [a, b, n, toA, toB](benchmark::State& st) {
            std::vector<KeyVal> record = a;
            std::vector<KeyVal> work(n);
            bool toFlipped = true;
            for (auto _ : st) {
                const std::vector<KeyVal>& src = toFlipped ? b : a;
                std::memcpy(work.data(), src.data(), n * sizeof(KeyVal));
                compareAndRecord(work.data(), n, record);
                floorOfWalk(toFlipped ? toB : toA);
                toFlipped = !toFlipped;
            }
        });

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
                compareAndRecord(work.data(), n, record);
                floorOfWalk(same);
            }
        });
}

// ---- scheme switches -----------------------------------------------------------------------------

// The floor of switching back and forth between two records of n entries: one compare per entry
// and the ISP calls and newline that each switch made.
std::function<void(benchmark::State&)> switchFloor(const std::vector<KeyVal>& p_vecBase,
                                                   const std::vector<KeyVal>& p_vecOther, u32 n,
                                                   const Capture& p_objTo1, const Capture& p_objTo2)
{
    return [base = p_vecBase, other = p_vecOther, n, to1 = p_objTo1, to2 = p_objTo2](benchmark::State& st) {
        std::vector<KeyVal> record = base;
        bool toOther = true;
        for (auto _ : st) {
            compareAndRecord(toOther ? other.data() : base.data(), n, record);
            floorOfWalk(toOther ? to2 : to1);
            toOther = !toOther;
        }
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
            bool toOther = true;
            for (auto _ : st) {
                benchmark::DoNotOptimize(world.switch_to(toOther ? 2 : 1));
                toOther = !toOther;
            }
            restoreBase();
        },
        switchFloor(g_vecBase, other, n, to1, to2));
}

// ---- style -----------------------------------------------------------------------------------------

void registerStyle()
{
    ISensorController& world = *g_pWorld;
    const std::string merged = Peer::mergedStyle(world) != nullptr ? Peer::mergedStyle(world) : "";
    const Capture ui = capture([&] { benchmark::DoNotOptimize(world.getUIStyleFile()); });
    pair(
        "style/getUIStyleFile",
        "same ISP calls + flag-file tests + one parse, the range edits and one print of the merged style", 1,
        "", ui.traffic,
        [&world](benchmark::State& st) {
            for (auto _ : st) {
                std::string text = world.getUIStyleFile();
                benchmark::DoNotOptimize(text.data());
            }
        },
        [merged, ui](benchmark::State& st) {
            const std::vector<Range> ranges = rangesOf(ui.isp);
            for (auto _ : st) {
                floorOfCapture(ui);
                parseAndPrint(merged.c_str(), ranges);
            }
        });

    // The merged style of the world controller, then every sample base style as it ships.
    std::vector<std::pair<std::string, std::string>> styles{{"merged-ipc", merged}};
    const std::string folder = hostPath(kStyleFolder);
    if (DIR* dir = opendir(folder.c_str())) {
        std::vector<std::string> names;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) {
                names.push_back(name);
            }
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            styles.emplace_back(name, readWhole(folder + "/" + name));
        }
    }
    for (const auto& style : styles) {
        const std::string text = style.second;
        const Capture fct = capture([&] {
            KeyVal pairs[kFactoryCapacity];
            u32 count = 0;
            getFctData(kWorldChannel, text.c_str(), pairs, &count, true, kFactoryCapacity);
        });
        pair(
            "style/getFctData/" + style.first,
            "same ISP calls + flag-file tests + one parse of the same style, the range edits and the pair "
            "walk",
            1, "", fct.traffic,
            [text](benchmark::State& st) {
                KeyVal pairs[kFactoryCapacity];
                for (auto _ : st) {
                    u32 count = 0;
                    getFctData(kWorldChannel, text.c_str(), pairs, &count, true, kFactoryCapacity);
                    benchmark::DoNotOptimize(count);
                }
            },
            [text, fct](benchmark::State& st) {
                const std::vector<Range> ranges = rangesOf(fct.isp);
                for (auto _ : st) {
                    floorOfCapture(fct);
                    parseAndCollectPairs(text.c_str(), ranges);
                }
            });
    }
}

// ---- start-up ---------------------------------------------------------------------------------------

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

// The scheduler threads of the other controllers, found by the waits they make while this runs
// (each waits once a cycle, a second). Benchmarks that remove the waits for the controller they
// start keep these threads on their real waits, so they sleep instead of spinning.
std::set<std::thread::id> g_setQuietThreads;

void findSchedulerThreads()
{
    std::mutex lock;
    VelmarTime::setWaitHook([&lock](const VelmarTime&) {
        std::lock_guard<std::mutex> guard(lock);
        g_setQuietThreads.insert(std::this_thread::get_id());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    VelmarTime::setWaitHook({});
    std::lock_guard<std::mutex> guard(lock);
    g_setQuietThreads.erase(std::this_thread::get_id());
}

// While alive: waits return at once, except on the scheduler threads found above, which sleep
// their real span in the hook.
class WaitsRemoved
{
  public:
    WaitsRemoved()
    {
        VelmarTime::setWaitHook([](const VelmarTime& t) {
            if (g_setQuietThreads.count(std::this_thread::get_id()) != 0) {
                std::this_thread::sleep_for(std::chrono::seconds(t.seconds()) +
                                            std::chrono::microseconds(t.microseconds()));
            }
        });
        VelmarTime::setTimeScale(0);
    }
    ~WaitsRemoved()
    {
        VelmarTime::setTimeScale(1);
        VelmarTime::setWaitHook({});
    }
    WaitsRemoved(const WaitsRemoved&) = delete;
    WaitsRemoved& operator=(const WaitsRemoved&) = delete;
};

// While alive: the waits of the thread that made it return at once, the schedulers found above
// sleep their real span, and every other thread (the schedulers of the controllers a benchmark
// starts) sleeps its real span too but wakes at release(), so that a uinit need not wait out a
// cycle. Unlike WaitsRemoved no thread spins, so controllers started one after another do not
// load the machine while the next one starts.
class OwnWaitsRemoved
{
  public:
    OwnWaitsRemoved() : m_pState(std::make_shared<State>())
    {
        m_pState->owner = std::this_thread::get_id();
        const std::shared_ptr<State> state = m_pState;
        VelmarTime::setWaitHook([state](const VelmarTime& t) {
            const auto span = std::chrono::seconds(t.seconds()) + std::chrono::microseconds(t.microseconds());
            const std::thread::id self = std::this_thread::get_id();
            if (self == state->owner) {
                return;
            }
            if (g_setQuietThreads.count(self) != 0) {
                std::this_thread::sleep_for(span);
                return;
            }
            std::unique_lock<std::mutex> guard(state->lock);
            state->wake.wait_for(guard, span, [&state] { return state->released; });
        });
        VelmarTime::setTimeScale(0);
    }
    ~OwnWaitsRemoved()
    {
        release();
        VelmarTime::setTimeScale(1);
        VelmarTime::setWaitHook({});
    }
    // Wakes the sleeping schedulers and lets their waits return at once until rearm().
    void release()
    {
        {
            std::lock_guard<std::mutex> guard(m_pState->lock);
            m_pState->released = true;
        }
        m_pState->wake.notify_all();
    }
    void rearm()
    {
        std::lock_guard<std::mutex> guard(m_pState->lock);
        m_pState->released = false;
    }
    OwnWaitsRemoved(const OwnWaitsRemoved&) = delete;
    OwnWaitsRemoved& operator=(const OwnWaitsRemoved&) = delete;

  private:
    struct State {
        std::thread::id owner;
        std::mutex lock;
        std::condition_variable wake;
        bool released = false;
    };
    std::shared_ptr<State> m_pState;
};

// Starts a controller under OwnWaitsRemoved; its scheduler then switches nothing (mode 0).
void startQuiet(ISensorController& p_objController, int p_nChannel, const ModuleConfigure& p_objModule)
{
    p_objController.setChannelID(p_nChannel);
    p_objController.setVideoStreamModule(&g_objQuietVideo);
    p_objController.init(p_objModule);
    p_objController.setParamMode(0);
}

void stopAll(std::vector<std::unique_ptr<ISensorController>>& p_vecControllers, OwnWaitsRemoved& p_objWaits)
{
    p_objWaits.release();
    for (auto& ctl : p_vecControllers) {
        ctl->uinit();
    }
    p_objWaits.rearm();
}

constexpr int kFirstChannelOfMany = 4; // the channel figures use channels 4 to 7
constexpr int kMostChannels = 4;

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

// ---- scaling --------------------------------------------------------------------------------------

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

// Layouts of 10, 40, 84 and 160 keys, each generated and started as its own controller: a full
// apply with nothing differing, in the record's order and shuffled (only the lookups and the
// comparisons remain, so the time per pair shows whether a layout or an order makes an apply worse
// than linear), and a switch between two schemes that differ in one key.
void registerLayoutScaling()
{
    ISensorController& world = *g_pWorld;
    auto start = std::make_shared<LayoutStart>();
    start->stylePath = styleFiles().first;
    start->sampleStyle = readHostFile(start->stylePath);
    start->module = firstModule();
    for (const u32 n : {10u, 40u, 84u, 160u}) {
        std::vector<KeyVal> base;
        Capture sameInOrder;
        Capture sameShuffled;
        Capture to2;
        Capture to1;
        std::vector<u32> shuffledPositions(n);
        for (u32 i = 0; i < n; ++i) {
            shuffledPositions[i] = i;
        }
        std::mt19937 random(n);
        std::shuffle(shuffledPositions.begin(), shuffledPositions.end(), random);
        std::vector<KeyVal> other;
        // A key of the table that a start drops from the layout (a placeholder) is left out and
        // the layout made again with the next key instead.
        auto own = std::make_shared<LayoutStart>(*start);
        std::set<u32> leftOut;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::vector<KeyVal> layout = layoutOf(world, n, leftOut);
            own->layoutStyle = styleOf(start->sampleStyle, layout);
            OwnWaitsRemoved waits;
            ISensorController ctl;
            startWithLayout(ctl, *own);
            base = activeRecord(ctl);
            waits.release();
            ctl.uinit();
            if (base.size() == n) {
                break;
            }
            for (const KeyVal& kv : layout) {
                if (std::none_of(base.begin(), base.end(),
                                 [&kv](const KeyVal& b) { return b.key == kv.key; })) {
                    leftOut.insert(kv.key);
                }
            }
        }
        if (base.size() != n) {
            std::fprintf(stderr,
                         "sensorbench: a generated layout of %u keys started with %zu pairs; its figures are "
                         "left out\n",
                         n, base.size());
            continue;
        }
        {
            size_t fromSample = 0;
            size_t fromTable = 0;
            for (const KeyVal& kv : base) {
                const bool sample = std::any_of(g_vecBase.begin(), g_vecBase.end(),
                                                [&kv](const KeyVal& b) { return b.key == kv.key; });
                const keycmd* map = world.keyCmdMap();
                const bool row = std::any_of(map, map + world.keyCmdRows(),
                                             [&kv](const keycmd& r) { return r.key == kv.key; });
                fromSample += sample ? 1 : 0;
                fromTable += !sample && row ? 1 : 0;
            }
            addFootprint(
                "generated layout of " + std::to_string(n) + " keys", std::to_string(base.size()) + " pairs",
                std::to_string(fromSample) + " of the sample layout, " + std::to_string(fromTable) +
                    " more rows of the key-command table, " +
                    std::to_string(base.size() - fromSample - fromTable) + " numbers no row carries" +
                    (leftOut.empty() ? ""
                                     : " (" + std::to_string(leftOut.size()) +
                                           " placeholders the start drops left out)"));
        }
        {
            OwnWaitsRemoved waits;
            ISensorController ctl;
            startWithLayout(ctl, *own);
            base = activeRecord(ctl);
            std::vector<KeyVal> work = base;
            sameInOrder = capture([&] { ctl.setParameters(work.data(), n, true); });
            for (u32 i = 0; i < n; ++i) {
                work[i] = base[shuffledPositions[i]];
            }
            sameShuffled = capture([&] { ctl.setParameters(work.data(), n, true); });
            const std::vector<size_t> plain = plainKeyIndexes(ctl, base);
            other = base;
            if (!plain.empty()) {
                other[plain.front()].value ^= 1u;
                std::memcpy(Peer::record(ctl, 1), base.data(), n * sizeof(KeyVal));
                std::memcpy(Peer::record(ctl, 2), other.data(), n * sizeof(KeyVal));
                ctl.switch_to(1);
                to2 = capture([&] { ctl.switch_to(2); });
                to1 = capture([&] { ctl.switch_to(1); });
            }
            waits.release();
            ctl.uinit();
        }

        for (const bool shuffled : {false, true}) {
            std::vector<u32> positions(n);
            for (u32 i = 0; i < n; ++i) {
                positions[i] = shuffled ? shuffledPositions[i] : i;
            }
            std::vector<KeyVal> pairs(n);
            for (u32 i = 0; i < n; ++i) {
                pairs[i] = base[positions[i]];
            }
            const Capture& same = shuffled ? sameShuffled : sameInOrder;
            pair(
                std::string("scaling/pairs/") + (shuffled ? "shuffled/" : "inOrder/") + std::to_string(n),
                "one compare per pair at its known position + the newline", n, "pair", same.traffic,
                [own, base, pairs, n](benchmark::State& st) {
                    onLayout(st, *own, base, [&st, &pairs, n](ISensorController& ctl) {
                        std::vector<KeyVal> work(n);
                        for (auto _ : st) {
                            std::memcpy(work.data(), pairs.data(), n * sizeof(KeyVal));
                            benchmark::DoNotOptimize(ctl.setParameters(work.data(), n, true));
                        }
                    });
                },
                [base, pairs, positions, n, same](benchmark::State& st) {
                    std::vector<KeyVal> record = base;
                    std::vector<KeyVal> work(n);
                    for (auto _ : st) {
                        std::memcpy(work.data(), pairs.data(), n * sizeof(KeyVal));
                        for (u32 i = 0; i < n; ++i) {
                            KeyVal& entry = record[positions[i]];
                            if (entry.key == work[i].key && entry.value != work[i].value) {
                                entry.value = work[i].value;
                            }
                        }
                        benchmark::DoNotOptimize(record.data());
                        floorOfWalk(same);
                    }
                });
        }

        if (to2.isp.empty()) {
            std::fprintf(stderr,
                         "sensorbench: the generated layout of %u keys has no key for a one-key switch\n", n);
            continue;
        }
        pair(
            "scaling/switch_to/1key/" + std::to_string(n),
            "same ISP calls + flag-file tests + one compare per entry + the newline", 1, "switch",
            to2.traffic,
            [own, base, other, n](benchmark::State& st) {
                onLayout(st, *own, base, [&st, &base, &other, n](ISensorController& ctl) {
                    std::memcpy(Peer::record(ctl, 1), base.data(), n * sizeof(KeyVal));
                    std::memcpy(Peer::record(ctl, 2), other.data(), n * sizeof(KeyVal));
                    ctl.switch_to(1);
                    bool toOther = true;
                    for (auto _ : st) {
                        benchmark::DoNotOptimize(ctl.switch_to(toOther ? 2 : 1));
                        toOther = !toOther;
                    }
                });
            },
            switchFloor(base, other, n, to1, to2));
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
            [text, fct](benchmark::State& st) {
                const std::vector<Range> ranges = rangesOf(fct.isp);
                for (auto _ : st) {
                    floorOfCapture(fct);
                    parseAndCollectPairs(text.c_str(), ranges);
                }
            });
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
            [merged, fct](benchmark::State& st) {
                const std::vector<Range> ranges = rangesOf(fct.isp);
                for (auto _ : st) {
                    floorOfCapture(fct);
                    parseAndCollectPairs(merged.c_str(), ranges);
                }
            });
    }
}

// ---- text interface -----------------------------------------------------------------------------

void registerText()
{
    ISensorController& world = *g_pWorld;
    const u32 n = static_cast<u32>(g_vecBase.size());
    const std::string textA = pairText(g_vecBase, kTextPairs);
    const std::string textB = pairText(flipped(g_vecBase), kTextPairs);
    restoreBase();
    world.setParameters(textB, true);
    world.setParameters(textA, true);
    const Capture toB = capture([&] { world.setParameters(textB, true); });
    const Capture toA = capture([&] { world.setParameters(textA, true); });
    restoreBase();
    const u32 applied = std::min<u32>(kTextPairs, n);

    pair(
        "text/setParameters/150pairs",
        "parse the groups + same ISP calls + flag-file tests + one compare per pair + the newline", applied,
        "pair", toB.traffic,
        [&world, textA, textB](benchmark::State& st) {
            restoreBase();
            bool toFlipped = true;
            for (auto _ : st) {
                benchmark::DoNotOptimize(world.setParameters(toFlipped ? textB : textA, true));
                toFlipped = !toFlipped;
            }
            restoreBase();
        },
        [textA, textB, n, toA, toB](benchmark::State& st) {
            std::vector<KeyVal> record = g_vecBase;
            std::vector<KeyVal> work(n);
            bool toFlipped = true;
            for (auto _ : st) {
                const u32 count = floorParse(toFlipped ? textB : textA, work.data(), n);
                compareAndRecord(work.data(), count, record);
                floorOfWalk(toFlipped ? toB : toA);
                toFlipped = !toFlipped;
            }
        });

    restoreBase();
    const std::string mergedFile = hostPath("/tmp/merge_style_ch1.xml");
    const Capture all = capture([&] {
        std::string out;
        world.getAllParameters(out);
    });
    pair(
        "text/getAllParameters", "load and parse the merged style file + same ISP calls + format the pairs",
        n, "pair", all.traffic,
        [&world](benchmark::State& st) {
            std::string out;
            for (auto _ : st) {
                out.clear();
                benchmark::DoNotOptimize(world.getAllParameters(out));
            }
        },
        [mergedFile, all](benchmark::State& st) {
            std::string out;
            char group[32];
            for (auto _ : st) {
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

void registerPairText()
{
    for (int groups : {1000, 10000, 100000}) {
        std::string text;
        text.reserve(static_cast<size_t>(groups) * 12);
        char group[32];
        for (int i = 0; i < groups; ++i) {
            std::snprintf(group, sizeof(group), "(%d,%d)", i % 9000, i);
            text += group;
        }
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

// ---- footprint ------------------------------------------------------------------------------------

std::string kib(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f KiB", static_cast<double>(bytes) / 1024.0);
    return text;
}

std::string signedKib(int64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%+.1f KiB", static_cast<double>(bytes) / 1024.0);
    return text;
}

// Starts a controller and notes what it added to the resident set and the heap.
std::unique_ptr<ISensorController> startMeasured(int p_nChannel, const std::string& p_strLabel)
{
    const Resident before = resident();
    const uint64_t heapBefore = heapInUse();
    auto ctl = std::make_unique<ISensorController>();
    startController(*ctl, p_nChannel);
    const Resident after = resident();
    const uint64_t heapAfter = heapInUse();
    const int64_t anonBefore = static_cast<int64_t>(before.residentBytes - before.sharedBytes);
    const int64_t anonAfter = static_cast<int64_t>(after.residentBytes - after.sharedBytes);
    addFootprint(
        "resident added, " + p_strLabel,
        signedKib(static_cast<int64_t>(after.residentBytes) - static_cast<int64_t>(before.residentBytes)),
        "anonymous " + signedKib(anonAfter - anonBefore) + ", heap in use " +
            signedKib(static_cast<int64_t>(heapAfter) - static_cast<int64_t>(heapBefore)) +
            " (/proc/self/statm, mallinfo2)");
    return ctl;
}

// Resident and heap size per controller with 1 to 4 controllers started (channels 4 to 7) after the
// first ones, so the libraries' first use is paid already; each row is the growth since none of
// them was started, divided by their count.
void footprintPerCount()
{
    OwnWaitsRemoved waits;
    std::vector<std::unique_ptr<ISensorController>> ctls;
    const Resident before = resident();
    const uint64_t heapBefore = heapInUse();
    for (int count = 1; count <= kMostChannels; ++count) {
        ctls.push_back(std::make_unique<ISensorController>());
        startQuiet(*ctls.back(), kFirstChannelOfMany + count - 1, firstModule());
        const Resident after = resident();
        const int64_t added =
            static_cast<int64_t>(after.residentBytes) - static_cast<int64_t>(before.residentBytes);
        const int64_t anonymous = static_cast<int64_t>(after.residentBytes - after.sharedBytes) -
                                  static_cast<int64_t>(before.residentBytes - before.sharedBytes);
        const int64_t heap = static_cast<int64_t>(heapInUse()) - static_cast<int64_t>(heapBefore);
        addFootprint("resident per controller, " + std::to_string(count) +
                         (count == 1 ? " controller" : " controllers") + " (channels 4-" +
                         std::to_string(kFirstChannelOfMany + count - 1) + ")",
                     signedKib(added / count),
                     "heap in use " + signedKib(heap / count) + ", anonymous " +
                         signedKib(anonymous / count) + " per controller; in all " + signedKib(added) +
                         " resident, " + signedKib(heap) + " heap");
    }
    stopAll(ctls, waits);
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU the process uses while its started controllers only run their schedulers (the benchmark's
// own thread sleeps), per controller, over three seconds.
void idleCpu(int p_nControllers)
{
    const double before = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double used = processCpuSeconds() - before;
    char value[64];
    std::snprintf(value, sizeof(value), "%.3f %%", used / wall / p_nControllers * 100.0);
    char comment[96];
    std::snprintf(comment, sizeof(comment), "%.1f ms of CPU in %.1f s with %d controllers started",
                  used * 1e3, wall, p_nControllers);
    addFootprint("idle CPU per controller, " + std::to_string(p_nControllers) + " controllers", value,
                 comment);
}

} // namespace

Traffic countOnce(const std::function<void()>& op)
{
    benchhooks::start();
    op();
    const benchhooks::Counts counts = benchhooks::stop();
    Traffic out;
    out.ispCalls = counts.ispCalls;
    out.flagTests = counts.flagTests;
    out.allocations = counts.allocations;
    out.allocatedBytes = counts.allocatedBytes;
    out.syncs = counts.syncs;
    out.storageRenames = counts.storageRenames;
    out.otherRenames = counts.otherRenames;
    return out;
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

void registerBenchmarks()
{
    ispsim::reset();
    ispsim::setLogLimit(8192); // the floors replay at most one operation's calls
    updateDebugLevel();        // the first report's one-time costs stay out of the footprint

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
    {
        ISensorController second;
        ISensorController fourth;
        startController(second, kSecondChannel);
        startController(fourth, kWholeInitChannel);
        idleCpu(4);
        fourth.uinit();
        second.uinit();
    }
    g_vecBase = activeRecord(*g_pWorld);
    if (g_vecBase.empty()) {
        std::fprintf(stderr, "sensorbench: the controller has no active record after init\n");
        return;
    }
    addFootprint("pairs per scheme", std::to_string(g_vecBase.size()),
                 std::to_string(g_pWorld->schemeSum()) + " user schemes + the factory set");
    // The largest blocks a controller holds, from their sizes.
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

    registerApply();
    for (const Figure& f : g_vecFigures) {
        if (f.name == "engine/setParameters/allDiffer") {
            addFootprint("heap allocations, one setParameters of the full scheme (all differ)",
                         std::to_string(f.traffic.allocations),
                         kib(f.traffic.allocatedBytes) +
                             " in total; the simulated ISP's own are not counted");
        } else if (f.name == "engine/setParameters/noneDiffer") {
            addFootprint("heap allocations, one setParameters of the full scheme (none differ)",
                         std::to_string(f.traffic.allocations), kib(f.traffic.allocatedBytes) + " in total");
        }
    }
    const Traffic report = countOnce([] { updateDebugLevel(); });
    addFootprint("heap allocations per flag-file test", std::to_string(report.allocations),
                 "the flag file's mapped path is made once; a report without the file is one access call");

    registerSwitch(1, "1key");
    registerSwitch(10, "10keys");
    registerSwitch(g_vecBase.size(), "allKeys");
    registerStyle();
    for (const Figure& f : g_vecFigures) {
        if (f.name == "style/getUIStyleFile") {
            const char* merged = Peer::mergedStyle(*g_pWorld);
            const Traffic floor = countOnce([merged] { parseAndPrint(merged != nullptr ? merged : "", {}); });
            addFootprint("heap allocations, one getUIStyleFile", std::to_string(f.traffic.allocations),
                         kib(f.traffic.allocatedBytes) +
                             " in total; one parse + print of the merged style: " +
                             std::to_string(floor.allocations) + " (" + kib(floor.allocatedBytes) + ")");
        }
    }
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
