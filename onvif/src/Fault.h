// SOAP 1.2 faults: the code, the ONVIF subcodes, the reason, and the HTTP status each travels with.
#pragma once

#include "SensorOnvif.h"

#include <string>

namespace sensoronvif
{

// One fault: env:Sender or env:Receiver (or env:VersionMismatch, env:MustUnderstand), up to two
// ter: subcodes, and a reason for the person reading the client's log.
struct Fault {
    int status = 400;
    std::string code;     // "env:Sender", ...
    std::string subcode;  // "ter:InvalidArgVal", ... or empty
    std::string subcode2; // "ter:SettingsInvalid", ... or empty
    std::string reason;
};

// The faults the adapter answers with; each sets the status the SOAP HTTP binding gives its code.
Fault wellFormedFault(const std::string& reason);
Fault versionMismatchFault();
Fault mustUnderstandFault(const std::string& header);
Fault notAuthorizedFault(const std::string& reason);
Fault actionNotSupportedFault(const std::string& operation);
Fault invalidArgsFault(const std::string& reason);
Fault invalidArgValFault(const std::string& subcode2, const std::string& reason);
Fault noSourceFault(const std::string& token);
Fault noProfileFault(const std::string& token);
Fault actionFailedFault(const std::string& reason);
Fault bodyTooLargeFault(size_t limit);

// The whole answer carrying the fault.
Response faultResponse(const Fault& fault);

} // namespace sensoronvif
