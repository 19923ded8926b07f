// What an operation handler gets (the host, the controllers, the options) and the tables of each service's
// operations.
#pragma once

#include "Fault.h"
#include "SensorOnvif.h"

#include "Controls.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tinyxml.h>

namespace sensoronvif
{

// The last description read of a channel's controls, with the style text it was read from: a
// request whose style text is the same reuses it (values are always read anew).
struct DescriptionCache {
    std::mutex mutex; // guards the two fields
    std::string style;
    std::shared_ptr<const controls::Description> description;
};

// Shared by every request; handlers read it, and take a channel's lock around what they send.
struct Context {
    const HostFacts& host;
    const std::vector<ISensorController*>& channels;
    const Options& options;
    std::vector<std::mutex>& channelLocks;       // one per channel: a set's check and apply run as one
    std::vector<DescriptionCache>& descriptions; // one per channel
    std::string endpoint;                        // "urn:uuid:...", stable for the device
    long long instanceId;                        // discovery's AppSequence: the start's time
    std::string startSalt;                       // random per start: message ids differ across restarts
    std::atomic<unsigned>& messageNumber;        // discovery's AppSequence: counts the messages sent
};

// A handler writes the response elements of its operation into answer, or sets fault.
using Handler = bool (*)(Context& context, const TiXmlElement& request, std::string& answer, Fault& fault);

struct Operation {
    const char* name; // local name of the request element
    Handler handler;
};

struct OperationTable {
    const char* ns; // the service's namespace: requests are matched by it and the local name
    const Operation* rows;
    size_t count;
};

extern const OperationTable kDeviceOperations;
extern const OperationTable kMediaOperations;
extern const OperationTable kImagingOperations;

// The service addresses: serviceRoot + "/onvif/<name>_service".
std::string serviceAddress(const Context& context, const char* name);

// The capabilities element of the media and the imaging service, for their own
// GetServiceCapabilities and for the device's GetServices.
std::string mediaServiceCapabilities(size_t profiles);
std::string imagingServiceCapabilities();

// The channel (0-based) of a token "<prefix><c>" with c from 1 to the number of channels; -1 otherwise.
int channelOfToken(const Context& context, const std::string& token, const char* prefix);

} // namespace sensoronvif
