// Fuzz target: SOAP requests to the ONVIF adapter over a started controller, signed (part 1, the
// Body's operation) and raw (part 2, a whole body), and a discovery datagram (part 3).
#include "FuzzSupport.h"
#include "ISensorController.h"
#include "OnvifRequests.h"
#include "QeDeviceTime.h"
#include "SensorOnvif.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

onviftest::FakeHost host;
ISensorController controller;
std::unique_ptr<sensoronvif::Service> service;
std::string header;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise();
    if (!fuzzsupport::installSampleDevice("ipc")) {
        std::fprintf(stderr, "onvif_request_fuzz: the sample device (device/) is missing\n");
        std::exit(1);
    }
    QeDeviceTime::setFixedTime(12, 0);
    controller.setChannelID(1);
    if (!controller.init(testsupport::firstModule()) || !controller.setParamMode(0)) {
        std::fprintf(stderr, "onvif_request_fuzz: the controller did not start\n");
        std::exit(1);
    }
    sensoronvif::Options options;
    options.users = {{"admin", "secret"}};
    options.serviceRoot = "http://127.0.0.1:8081";
    options.refuseReplayedTokens = false;
    service.reset(new sensoronvif::Service(host, {&controller}, options));
    // One token that passes every time: the service accepts a resent token here, so every input
    // reaches the operation it names.
    header =
        onviftest::securityHeader("admin", "secret", "fuzz-nonce-01234", onviftest::isoTime(onviftest::kNow));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzzsupport::split(data, size, 3);
    sensoronvif::Response signedAnswer =
        service->handle({"/onvif/imaging_service", {}, onviftest::envelope(header, parts[0])});
    sensoronvif::Response rawAnswer = service->handle({"/onvif/device_service", {}, parts[1]});
    if (signedAnswer.body.empty() || rawAnswer.body.empty())
        std::abort(); // every request is answered with an envelope
    service->answerProbe(parts[2]);
    return 0;
}
