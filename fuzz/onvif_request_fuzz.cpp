// Fuzz target: SOAP requests to the ONVIF adapter over a started controller, signed (part 1, the
// Body's operation) and raw (part 2, a whole body), and a discovery datagram (part 3).
#include "Digest.h"
#include "FuzzSupport.h"
#include "ISensorController.h"
#include "QeDeviceTime.h"
#include "SensorOnvif.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

constexpr std::time_t kNow = 1798749188;

class Host : public sensoronvif::HostFacts
{
  public:
    std::string manufacturer() const override { return "Example Optics"; }
    std::string model() const override { return "FX-200"; }
    std::string firmwareVersion() const override { return "1.0.7"; }
    std::string serialNumber() const override { return "SN0001"; }
    std::string hardwareId() const override { return "F200A"; }
    std::string hostname() const override { return "camera-1"; }
    std::time_t now() const override { return kNow; }
    std::vector<sensoronvif::StreamDescription> streams(int) const override
    {
        return {{"main", "H264", 1920, 1080, 25, 4096, 50}};
    }
};

Host host;
ISensorController controller;
std::unique_ptr<sensoronvif::Service> service;
std::string header;

// One token that passes every time: the service accepts a resent token here, so every input
// reaches the operation it names.
std::string signedHeader()
{
    const std::string nonce = "fuzz-nonce-01234", created = "2026-12-31T20:33:08Z";
    std::array<std::uint8_t, 20> hash = sensoronvif::sha1(nonce + created + "secret");
    return "<s:Header><wsse:Security "
           "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
           "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
           "<wsse:UsernameToken><wsse:Username>admin</wsse:Username><wsse:Password "
           "Type=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#"
           "PasswordDigest\">" +
           sensoronvif::base64Encode(std::string(hash.begin(), hash.end())) + "</wsse:Password><wsse:Nonce>" +
           sensoronvif::base64Encode(nonce) + "</wsse:Nonce><wsu:Created>" + created +
           "</wsu:Created></wsse:UsernameToken></wsse:Security></s:Header>";
}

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
    header = signedHeader();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzzsupport::split(data, size, 3);
    const std::string envelope = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                                 "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
                                 "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
                                 "xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\" "
                                 "xmlns:tt=\"http://www.onvif.org/ver10/schema\">" +
                                 header + "<s:Body>" + parts[0] + "</s:Body></s:Envelope>";
    sensoronvif::Response signedAnswer = service->handle({"/onvif/imaging_service", {}, envelope});
    sensoronvif::Response rawAnswer = service->handle({"/onvif/device_service", {}, parts[1]});
    if (signedAnswer.body.empty() || rawAnswer.body.empty())
        std::abort(); // every request is answered with an envelope
    service->answerProbe(parts[2]);
    return 0;
}
