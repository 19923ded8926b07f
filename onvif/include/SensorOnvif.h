// The ONVIF adapter: a transport-free Device, Media and Imaging service over started controllers.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ISensorController;

// The adapter's interface; everything else in the library is hidden.
#define SONVIF_API __attribute__((visibility("default")))

namespace sensoronvif
{

// One HTTP request as the host's web server received it.
struct Request {
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// The answer the host's web server sends back.
struct Response {
    int status = 200;
    std::string contentType;
    std::string body;
};

// One stream of the video side, as a media profile shows it.
struct StreamDescription {
    std::string token;
    std::string encoding; // "H264", "H265", "JPEG"
    int width = 0;
    int height = 0;
    int frameRate = 0;
    int bitrateKbps = 0;
    int govLength = 0;
};

// What the host knows about itself; called from request threads, so it must be thread-safe.
class SONVIF_API HostFacts
{
  public:
    virtual ~HostFacts() = default;
    virtual std::string manufacturer() const = 0;
    virtual std::string model() const = 0;
    virtual std::string firmwareVersion() const = 0;
    virtual std::string serialNumber() const = 0;
    virtual std::string hardwareId() const = 0;
    virtual std::string hostname() const = 0;
    virtual std::time_t now() const = 0;                                   // UTC seconds
    virtual std::vector<StreamDescription> streams(int channel) const = 0; // from the video side
};

struct Options {
    std::vector<std::pair<std::string, std::string>> users; // name, password
    std::string serviceRoot;        // "http://127.0.0.1:8081" : XAddrs are serviceRoot + "/onvif/<x>_service"
    size_t maxBodyBytes = 65536;    // larger bodies get a fault, nothing parsed
    int createdWindowSeconds = 300; // UsernameToken Created outside now +- window refused
    // A UsernameToken (Nonce and Created) seen before within the window is refused. A host turns
    // it off only for a client that resends its token, and says so when it starts.
    bool refuseReplayedTokens = true;
};

class SONVIF_API Service
{
  public:
    // channels: one started controller per video source, borrowed (the host keeps them alive).
    Service(const HostFacts& host, std::vector<ISensorController*> channels, Options options);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    Response handle(const Request& request); // thread-safe: many server threads at once
    // A WS-Discovery datagram in; the ProbeMatches datagram to send back, or empty when it is not
    // a Probe this device matches.
    std::string answerProbe(const std::string& datagram);
    std::string helloMessage(); // optional Hello on start

  private:
    struct State;
    std::unique_ptr<State> m_pState;
};

} // namespace sensoronvif
