// Figures of the style path: the merged and dynamic style and the factory set read from it.
#include "BenchSupport.h"

#include "BenchWorld.h"
#include "Figures.h"
#include "SensorFile.h"
#include "SensorKeyVal.h"
#include "sensor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <dirent.h>

namespace bench
{

namespace
{

// Pairs a fresh build of the UI style text with a floor that replays the recorded calls, then
// parses and prints the merged style. The floor owns a copy of the text, but the library side
// holds the controller by reference, so the controller must outlive the benchmark run.
void registerUiStyle(ISensorController& world, const std::string& p_strMerged)
{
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
        [merged = p_strMerged, ui](benchmark::State& st) {
            // Derived once ahead of the timed loop, so the floor pays for applying the ranges, not
            // for finding them in the capture.
            const std::vector<Range> ranges = rangesOf(ui.isp);
            for (auto _ : st) {
                floorOfCapture(ui);
                parseAndPrint(merged.c_str(), ranges);
            }
        });
}

// The merged style of the world controller, then every sample base style as it ships, by name.
std::vector<std::pair<std::string, std::string>> stylesToRead(const std::string& p_strMerged)
{
    std::vector<std::pair<std::string, std::string>> styles{{"merged-ipc", p_strMerged}};
    const std::string folder = hostPath(kStyleFolder);
    // A folder that cannot be opened is no error: the list then holds just the merged style.
    if (DIR* dir = opendir(folder.c_str())) {
        std::vector<std::string> names;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // The length test keeps size() - 4 from wrapping on short names and also drops a file
            // called just ".xml".
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) {
                names.push_back(name);
            }
        }
        closedir(dir);
        // readdir promises no order, so sorting keeps the order of the figures the same between
        // runs.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            styles.emplace_back(name, readWhole(folder + "/" + name));
        }
    }
    return styles;
}

// Both sides need their own copy of the text, because the caller's list of styles is gone by the
// time the benchmarks run.
void registerFactorySetOf(const std::string& p_strName, const std::string& p_strText)
{
    const Capture fct = capture([&] {
        KeyVal pairs[kFactoryCapacity];
        u32 count = 0;
        getFctData(kWorldChannel, p_strText.c_str(), pairs, &count, true, kFactoryCapacity);
    });
    pair(
        "style/getFctData/" + p_strName,
        "same ISP calls + flag-file tests + one parse of the same style, the range edits and the pair walk",
        1, "", fct.traffic,
        [text = p_strText](benchmark::State& st) {
            KeyVal pairs[kFactoryCapacity];
            for (auto _ : st) {
                u32 count = 0;
                getFctData(kWorldChannel, text.c_str(), pairs, &count, true, kFactoryCapacity);
                benchmark::DoNotOptimize(count);
            }
        },
        factorySetFloor(p_strText, fct));
}

} // namespace

void registerStyle()
{
    ISensorController& world = *g_pWorld;
    // Building a std::string from a null pointer is undefined, so a missing merged style becomes
    // an empty text.
    const std::string merged = Peer::mergedStyle(world) != nullptr ? Peer::mergedStyle(world) : "";
    registerUiStyle(world, merged);
    for (const auto& style : stylesToRead(merged)) {
        registerFactorySetOf(style.first, style.second);
    }
}

} // namespace bench
