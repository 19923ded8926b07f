// The device's scopes, answered by GetScopes and announced in discovery.
#pragma once

#include "SensorOnvif.h"

#include <string>
#include <vector>

namespace sensoronvif
{

// onvif://www.onvif.org/... scopes: type, name (the model), hardware, profile.
std::vector<std::string> deviceScopes(const HostFacts& host);

} // namespace sensoronvif
