// The service object: routes a request through size check, envelope, authentication and the operation tables.
#include "SensorOnvif.h"

#include "Auth.h"
#include "Digest.h"
#include "Discovery.h"
#include "Envelope.h"
#include "Namespaces.h"
#include "Operations.h"
#include "Xml.h"

#include "ISensorController.h"

#include <cstdio>
#include <mutex>
#include <random>
#include <utility>

namespace sensoronvif
{

namespace
{

// Every table is searched whatever path the request came in on, so the namespace of the request
// element alone selects the service.
constexpr const OperationTable* kTables[] = {&kDeviceOperations, &kMediaOperations, &kImagingOperations};

// Must stay in the form serviceAddress builds: "media" becomes /onvif/media_service there. A new
// service needs an entry here as well as in kTables.
constexpr const char* kPaths[] = {"/onvif/device_service", "/onvif/media_service", "/onvif/imaging_service"};

// A name-based UUID (version 5 layout) of the device's model and serial number: the same device
// keeps its endpoint reference across restarts.
std::string endpointOf(const HostFacts& host)
{
    // SHA-1 gives 20 bytes, of which the first 16 are used. Changing the hashed text in any way
    // would give every device a new endpoint.
    std::array<std::uint8_t, 20> h = sha1("sensoronvif:" + host.model() + ":" + host.serialNumber());
    // Sets the version digit to 5 and keeps the low four bits: 0xAB becomes 0x5B.
    h[6] = static_cast<std::uint8_t>((h[6] & 0x0F) | 0x50);
    // Sets the top two bits to the UUID variant 10 and keeps the other six: 0xFF becomes 0xBF.
    h[8] = static_cast<std::uint8_t>((h[8] & 0x3F) | 0x80);
    // The text takes 36 characters and a terminating null, so it fits.
    char text[48];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8], h[9], h[10], h[11], h[12], h[13],
                  h[14], h[15]);
    return std::string("urn:uuid:") + text;
}

bool knownPath(const std::string& path)
{
    // Cuts off a query string; without a '?' find returns npos and substr keeps the whole path.
    std::string bare = path.substr(0, path.find('?'));
    for (const char* p : kPaths) {
        if (bare == p)
            return true;
    }
    return false;
}

// Returns a pointer into a static table, which the caller does not own, or null when neither
// namespace and name match together.
const Operation* findOperation(const TiXmlElement& request)
{
    std::string uri = xml::namespaceOf(request);
    std::string name = xml::localName(request);
    for (const OperationTable* table : kTables) {
        if (uri != table->ns)
            continue;
        for (size_t i = 0; i < table->count; ++i) {
            if (name == table->rows[i].name)
                return &table->rows[i];
        }
    }
    return nullptr;
}

} // namespace

// Lives as long as the Service and is shared by its requests. Members are initialized in the order
// declared here, and auth, channelLocks and descriptions read options and channels, so those two
// must stay above them.
struct Service::State {
    const HostFacts& host;
    std::vector<ISensorController*> channels; // borrowed from the host
    Options options;
    Authenticator auth;
    // Sized once in the constructor and never resized, since a mutex cannot be moved. The index is
    // the position in channels.
    std::vector<std::mutex> channelLocks;
    std::vector<DescriptionCache> descriptions;
    std::string endpoint;
    long long instanceId;
    std::string startSalt;
    std::atomic<unsigned> messageNumber{0};

    // The later initializers read the members options and channels, not the parameters o and c,
    // which have been moved from by then.
    State(const HostFacts& h, std::vector<ISensorController*> c, Options o)
        : host(h), channels(std::move(c)), options(std::move(o)),
          auth(options.users, options.createdWindowSeconds, options.refuseReplayedTokens),
          channelLocks(channels.size()), descriptions(channels.size()), endpoint(endpointOf(h)),
          instanceId(static_cast<long long>(h.now()))
    {
        std::random_device random;
        for (int i = 0; i < 4; ++i)
            startSalt += std::to_string(random()) + ".";
    }

    // Fills Context by position, so the order here must follow its fields. The endpoint, instance
    // id and salt are copied; the rest refers to this State, which must outlive the context.
    Context context()
    {
        return Context{host,     channels,   options,   channelLocks, descriptions,
                       endpoint, instanceId, startSalt, messageNumber};
    }
};

Service::Service(const HostFacts& host, std::vector<ISensorController*> channels, Options options)
    : m_pState(new State(host, std::move(channels), std::move(options)))
{
}

Service::~Service() = default;

// Answers one request. Only GetSystemDateAndTime is answered before authentication: a client needs
// the device's time to write a Created the window accepts.
Response Service::handle(const Request& request)
{
    // An unknown path is answered in plain text with 404, before the body is looked at.
    if (!knownPath(request.path)) {
        Response response;
        response.status = 404;
        response.contentType = "text/plain; charset=utf-8";
        response.body = "no ONVIF service at this path\n";
        return response;
    }
    // Checked before any parsing, so an oversized body costs no XML work; a body of exactly the
    // limit passes.
    if (request.body.size() > m_pState->options.maxBodyBytes)
        return faultResponse(bodyTooLargeFault(m_pState->options.maxBodyBytes));
    Envelope env;
    Fault fault;
    if (!readEnvelope(request.body, env, fault))
        return faultResponse(fault);
    const Operation* operation = findOperation(*env.operation);
    bool open = operation != nullptr && xml::is(*env.operation, ns::kDevice, "GetSystemDateAndTime");
    std::string why;
    // Authentication comes before the unknown-operation answer below, so a caller without valid
    // credentials gets the same kind of fault whether or not the operation exists.
    if (!open && !m_pState->auth.check(env.header, m_pState->host.now(), why))
        return faultResponse(notAuthorizedFault(why));
    if (operation == nullptr)
        return faultResponse(actionNotSupportedFault(xml::localName(*env.operation)));
    Context context = m_pState->context();
    std::string answer;
    if (!operation->handler(context, *env.operation, answer, fault))
        return faultResponse(fault);
    return soapResponse(answer);
}

std::string Service::answerProbe(const std::string& datagram)
{
    Context context = m_pState->context();
    return discovery::answerProbe(context, datagram);
}

std::string Service::helloMessage()
{
    Context context = m_pState->context();
    return discovery::hello(context);
}

std::string serviceAddress(const Context& context, const char* name)
{
    return context.options.serviceRoot + "/onvif/" + name + "_service";
}

// Returns the position in context.channels, not the id: if the second controller has cameraID 5,
// "Profile_5" gives 1. Null entries are skipped.
int channelOfToken(const Context& context, const std::string& token, const char* prefix)
{
    std::string head = prefix;
    if (token.compare(0, head.size(), head) != 0)
        return -1;
    std::string digits = token.substr(head.size());
    // Only digits, at most three, reach stoi, so it can neither throw nor overflow.
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    int channel = std::stoi(digits);
    for (size_t i = 0; i < context.channels.size(); ++i) {
        if (context.channels[i] != nullptr && context.channels[i]->cameraID() == channel)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace sensoronvif
