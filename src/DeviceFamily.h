// Private: what a machine's device type says about its channels: which one is a thermal sensor.
#pragma once

#include "DeviceType.h"

#include <algorithm>
#include <iterator>

namespace devicefamily
{

// The channel that is the thermal sensor on a thermal machine; a single-thermal machine serves its
// one sensor under it.
constexpr int kThermalChannel = 2;

inline constexpr int kThermalTypes[] = {
    DeviceType::THERMAL_DEVICE,    DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE,
    DeviceType::HUMAN_TEMPERATURE, DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE,
    DeviceType::THERMAL_IPDOME,
};

// True when channel p_nChannel of a machine of type p_nDeviceType is its thermal sensor.
inline bool isThermalChannel(int p_nChannel, int p_nDeviceType)
{
    return p_nChannel == kThermalChannel && std::find(std::begin(kThermalTypes), std::end(kThermalTypes),
                                                      p_nDeviceType) != std::end(kThermalTypes);
}

} // namespace devicefamily
