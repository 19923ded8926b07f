// The ONVIF adapter in process: GetImagingSettings and a one-value SetImagingSettings handed to
// Service::handle, each beside a floor of the same request's XML parse, the answer's print and the
// controller calls the operation must make.
#include "BenchWorld.h"
#include "Figures.h"

#include "Controls.h"
#include "OnvifRequests.h"
#include "SensorKeys.h"
#include "SensorOnvif.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench
{
namespace
{

constexpr int kOnvifChannel = 2; // free while the benchmarks run: the others start it only to measure it
constexpr char kImagingPath[] = "/onvif/imaging_service";
constexpr int kBrightnessA = 40; // a set alternates between two values, so none is skipped as unchanged
constexpr int kBrightnessB = 41;

struct OnvifWorld {
    ISensorController controller;
    onviftest::FakeHost facts;
    std::unique_ptr<sensoronvif::Service> service;
    long long nonces = 0;
};

// A request with a UsernameToken of its own (the adapter refuses a token it has seen), made now.
std::string requestBody(OnvifWorld& world, const std::string& operation)
{
    world.facts.m_now = std::time(nullptr);
    const std::string nonce = "bench-nonce-" + std::to_string(++world.nonces);
    return onviftest::envelope(onviftest::securityHeader(onviftest::kUser, onviftest::kPassword, nonce,
                                                         onviftest::isoTime(world.facts.m_now)),
                               operation);
}

// The video source of a channel is named after the channel's number.
std::string sourceToken()
{
    return "<timg:VideoSourceToken>VideoSource_" + std::to_string(kOnvifChannel) + "</timg:VideoSourceToken>";
}

std::string getOperation()
{
    return "<timg:GetImagingSettings>" + sourceToken() + "</timg:GetImagingSettings>";
}

std::string setOperation(int brightness)
{
    return "<timg:SetImagingSettings>" + sourceToken() + "<timg:ImagingSettings><tt:Brightness>" +
           std::to_string(brightness) + "</tt:Brightness></timg:ImagingSettings></timg:SetImagingSettings>";
}

sensoronvif::Response handle(OnvifWorld& world, const std::string& operation)
{
    sensoronvif::Request request;
    request.path = kImagingPath;
    request.headers = {{"Content-Type", "application/soap+xml; charset=utf-8"}};
    request.body = requestBody(world, operation);
    return world.service->handle(request);
}

// The values an answer carries: its elements that hold text and no element.
int leafCount(const TiXmlNode& node)
{
    int count = 0;
    bool element = false;
    for (const TiXmlNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->ToElement() != nullptr) {
            element = true;
            count += leafCount(*child);
        }
    }
    return element ? count : (node.ToElement() != nullptr && node.FirstChild() != nullptr ? 1 : 0);
}

// One parse of the request as it came (with its token) and one print of the answer as it went.
struct Documents {
    std::string request;
    TiXmlDocument answer;
};

void parseAndPrint(const Documents& docs)
{
    TiXmlDocument request;
    request.Parse(docs.request.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlPrinter printer;
    docs.answer.Accept(&printer);
    benchmark::DoNotOptimize(printer.CStr());
}

// The token is made with the timer paused: a client's work, not the adapter's.
void timeRequests(benchmark::State& st, OnvifWorld& world,
                  const std::function<std::string(int64_t)>& operation)
{
    int64_t n = 0;
    for (auto _ : st) {
        st.PauseTiming();
        sensoronvif::Request request;
        request.path = kImagingPath;
        request.body = requestBody(world, operation(n++));
        st.ResumeTiming();
        const sensoronvif::Response response = world.service->handle(request);
        if (response.status != 200) {
            st.SkipWithError(("HTTP " + std::to_string(response.status) + ": " + response.body).c_str());
            break;
        }
    }
}

// One request outside the timing, counted as the timed ones are made (the operation's text
// included): its answer, parsed, is the floor's print. False, with a report, when the adapter did
// not answer it.
bool firstAnswer(OnvifWorld& world, const char* p_szName, const std::function<std::string()>& p_fnOperation,
                 Documents& p_objDocs, Traffic& p_objTraffic)
{
    sensoronvif::Response answer;
    p_objTraffic = countOnce([&] { answer = handle(world, p_fnOperation()); });
    p_objDocs.answer.Parse(answer.body.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (answer.status != 200 || p_objDocs.answer.Error()) {
        std::fprintf(stderr, "sensorbench: %s answered HTTP %d, ONVIF figures left out\n%s\n", p_szName,
                     answer.status, answer.body.c_str());
        return false;
    }
    return true;
}

void registerGet(OnvifWorld& world, const std::shared_ptr<const Documents>& get, int values,
                 const Traffic& p_objTraffic)
{
    pair(
        "onvif/GetImagingSettings",
        "parse of the request, one getParameter per value of the answer (" + std::to_string(values) +
            "), print of the answer",
        1, "", p_objTraffic,
        [&world](benchmark::State& st) { timeRequests(st, world, [](int64_t) { return getOperation(); }); },
        [&world, get, values](benchmark::State& st) {
            for (auto _ : st) {
                parseAndPrint(*get);
                int value = 0;
                for (int i = 0; i < values; ++i) {
                    benchmark::DoNotOptimize(world.controller.getParameter(KEY_BRIGHTNESS, value));
                }
            }
        });
}

void registerSet(OnvifWorld& world, const std::shared_ptr<const Documents>& set, u32 brightnessCmd,
                 const Traffic& p_objTraffic)
{
    pair(
        "onvif/SetImagingSettings/1 value",
        "parse of the request, the key's ISP range, one setParameters pair, flush, print of the answer", 1,
        "", p_objTraffic,
        [&world](benchmark::State& st) {
            timeRequests(st, world,
                         [](int64_t n) { return setOperation(n % 2 ? kBrightnessB : kBrightnessA); });
        },
        [&world, set, brightnessCmd](benchmark::State& st) {
            int64_t n = 0;
            for (auto _ : st) {
                parseAndPrint(*set);
                int def = 0;
                std::string range;
                benchmark::DoNotOptimize(
                    world.controller.getSensorParamRange(static_cast<int>(brightnessCmd), def, range));
                KeyVal pair{KEY_BRIGHTNESS, static_cast<u32>(n++ % 2 ? kBrightnessB : kBrightnessA)};
                benchmark::DoNotOptimize(world.controller.setParameters(&pair, 1, true));
                benchmark::DoNotOptimize(world.controller.flush());
            }
        });
}

std::unique_ptr<OnvifWorld> g_pOnvif;

} // namespace

void registerOnvif()
{
    g_pOnvif = std::make_unique<OnvifWorld>();
    OnvifWorld& world = *g_pOnvif;
    startController(world.controller, kOnvifChannel);
    sensoronvif::Options options;
    options.users = {{onviftest::kUser, onviftest::kPassword}};
    options.serviceRoot = "http://127.0.0.1:8081";
    world.service = std::make_unique<sensoronvif::Service>(
        world.facts, std::vector<ISensorController*>{&world.controller}, options);

    // One run of each outside the timing: its answer is the floor's print, its leaves the reads.
    auto get = std::make_shared<Documents>();
    get->request = requestBody(world, getOperation());
    Traffic getTraffic;
    if (!firstAnswer(world, "GetImagingSettings", getOperation, *get, getTraffic)) {
        return;
    }
    const int values = leafCount(get->answer);
    const u32 brightnessCmd = controls::ispCommandOf(world.controller, KEY_BRIGHTNESS);

    auto set = std::make_shared<Documents>();
    set->request = requestBody(world, setOperation(kBrightnessA));
    Traffic setTraffic;
    if (!firstAnswer(
            world, "SetImagingSettings", [] { return setOperation(kBrightnessB); }, *set, setTraffic)) {
        return;
    }
    registerGet(world, get, values, getTraffic);
    registerSet(world, set, brightnessCmd, setTraffic);
}

void stopOnvif()
{
    if (g_pOnvif) {
        g_pOnvif->service.reset();
        g_pOnvif->controller.uinit();
        g_pOnvif.reset();
    }
}

} // namespace bench
