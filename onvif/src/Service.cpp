// The service object: holds the host's facts, the borrowed controllers and the options.
#include "SensorOnvif.h"

#include <utility>

namespace sensoronvif
{

struct Service::State {
    const HostFacts& host;
    std::vector<ISensorController*> channels; // borrowed from the host
    Options options;
};

Service::Service(const HostFacts& host, std::vector<ISensorController*> channels, Options options)
    : m_pState(new State{host, std::move(channels), std::move(options)})
{
}

Service::~Service() = default;

// Until the operations are in place every request is answered as not handled here.
Response Service::handle(const Request&)
{
    Response response;
    response.status = 501;
    response.contentType = "application/soap+xml; charset=utf-8";
    return response;
}

// Not a Probe this device answers yet: nothing to send.
std::string Service::answerProbe(const std::string&)
{
    return std::string();
}

std::string Service::helloMessage()
{
    return std::string();
}

} // namespace sensoronvif
