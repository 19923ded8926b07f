// The small tools the benchmark sections share: captures, floors of walks, parses and file work.
#include "BenchSupport.h"

#include "BenchWorld.h"
#include "Figures.h"
#include "SensorFile.h"
#include "SensorKeyVal.h"
#include "sensor.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace bench
{

std::unique_ptr<ISensorController> g_pWorld;
std::unique_ptr<ISensorController> g_pInit;
std::vector<KeyVal> g_vecBase; // scheme 0 of the world controller right after init

bool samePairs(const std::vector<KeyVal>& p_vecA, const std::vector<KeyVal>& p_vecB)
{
    return p_vecA.size() == p_vecB.size() &&
           std::equal(p_vecA.begin(), p_vecA.end(), p_vecB.begin(),
                      [](const KeyVal& x, const KeyVal& y) { return x.key == y.key && x.value == y.value; });
}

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

namespace
{

// The newline that ends every parameter walk, printed and flushed as the library prints it.
void walkNewline()
{
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

} // namespace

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

void floorOfApply(const KeyVal* p_pPairs, u32 n, std::vector<KeyVal>& p_vecRecord, const Capture& p_objWalk)
{
    compareAndRecord(p_pPairs, n, p_vecRecord);
    floorOfWalk(p_objWalk);
}

Flips captureFlips(ISensorController& p_objController, const std::vector<KeyVal>& p_vecRecord)
{
    Flips out;
    out.a = p_vecRecord;
    out.b = flipped(p_vecRecord);
    // The working copy is made before counting starts: its allocation is the benchmark's.
    std::vector<KeyVal> work = out.b;
    const u32 n = static_cast<u32>(work.size());
    out.toB = capture([&] { p_objController.setParameters(work.data(), n, true); });
    work = out.a;
    out.toA = capture([&] { p_objController.setParameters(work.data(), n, true); });
    return out;
}

namespace
{

// A working copy with room for the largest record, so that no turn allocates.
std::vector<KeyVal> workFor(const std::vector<Flips>& p_vecFlips)
{
    std::vector<KeyVal> work;
    for (const Flips& flips : p_vecFlips) {
        work.reserve(flips.a.size());
    }
    return work;
}

} // namespace

bool applyFlips(benchmark::State& st, const std::vector<ISensorController*>& p_vecControllers,
                const std::vector<Flips>& p_vecFlips)
{
    const size_t count = std::min(p_vecControllers.size(), p_vecFlips.size());
    std::vector<KeyVal> work = workFor(p_vecFlips);
    return takeTurns(st, [&](bool toFlipped) {
        for (size_t k = 0; k < count; ++k) {
            work = toFlipped ? p_vecFlips[k].b : p_vecFlips[k].a;
            benchmark::DoNotOptimize(
                p_vecControllers[k]->setParameters(work.data(), static_cast<u32>(work.size()), true));
        }
    });
}

std::function<void(benchmark::State&)> flipsFloor(const std::vector<Flips>& p_vecFlips)
{
    return [p_vecFlips](benchmark::State& st) {
        std::vector<std::vector<KeyVal>> records;
        for (const Flips& flips : p_vecFlips) {
            records.push_back(flips.a);
        }
        std::vector<KeyVal> work = workFor(p_vecFlips);
        takeTurns(st, [&](bool toFlipped) {
            for (size_t k = 0; k < p_vecFlips.size(); ++k) {
                const Flips& flips = p_vecFlips[k];
                work = toFlipped ? flips.b : flips.a;
                floorOfApply(work.data(), static_cast<u32>(work.size()), records[k],
                             toFlipped ? flips.toB : flips.toA);
            }
        });
    };
}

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

namespace
{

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

} // namespace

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

std::function<void(benchmark::State&)> factorySetFloor(const std::string& p_strText,
                                                       const Capture& p_objCapture)
{
    return [text = p_strText, fct = p_objCapture](benchmark::State& st) {
        const std::vector<Range> ranges = rangesOf(fct.isp);
        for (auto _ : st) {
            floorOfCapture(fct);
            parseAndCollectPairs(text.c_str(), ranges);
        }
    };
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

} // namespace bench
