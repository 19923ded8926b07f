// The schemes of day/night scheme mode: scheme 0 by day, scheme 1 by night.
#pragma once

#include "ISensorTypes.h"

namespace daynight
{

constexpr u32 kDayScheme = 0;
constexpr u32 kNightScheme = 1;

// With a single user scheme slot 1 is the factory set, not a night scheme: the scheduler never
// makes it active by night, and the engine shares no day/night value with it.
inline bool hasNightScheme(u32 p_nSchemeSum)
{
    return p_nSchemeSum > kNightScheme;
}

} // namespace daynight
