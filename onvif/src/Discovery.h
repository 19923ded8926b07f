// WS-Discovery without a socket: a Probe datagram in, the ProbeMatches datagram out, and the Hello.
#pragma once

#include "Operations.h"

#include <string>

namespace sensoronvif
{
namespace discovery
{

// The ProbeMatches answering a Probe whose types and scopes this device matches; empty for
// anything else (another message, a malformed or oversized datagram, types or scopes not ours).
std::string answerProbe(Context& context, const std::string& datagram);
// The Hello announcing the device.
std::string hello(Context& context);

} // namespace discovery
} // namespace sensoronvif
