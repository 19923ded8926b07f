// Private: a scheme's time window, read from entries 1 to 4 of its record, as one computation for
// the check before a save and the scheduler's choice.
#pragma once

#include "ISensorTypes.h"

#include <cstdint>

namespace timewindow
{

// Entries 1..4 of a scheme's record: start hour, start minute, end hour, end minute.
constexpr u32 kStartHourEntry = 1;
constexpr u32 kFields = 4;
constexpr u32 kEntries = kStartHourEntry + kFields; // entries 0..4 must exist to hold a window

// A time of day as hour * 100 + minute. Stored hours and minutes are any 32-bit values, so the
// time is computed in 64 bits: a huge hour cannot wrap into a valid time.
inline uint64_t clockTime(u32 hour, u32 minute)
{
    return uint64_t{hour} * 100 + minute;
}

struct Window {
    uint64_t start;
    uint64_t end;
    // A window whose end is not after its start never holds the time.
    bool holds(uint64_t now) const { return start <= now && now < end; }
};

// The window of a record of at least kEntries pairs.
inline Window of(const KeyVal* record)
{
    const KeyVal* p = record + kStartHourEntry;
    return {clockTime(p[0].value, p[1].value), clockTime(p[2].value, p[3].value)};
}

} // namespace timewindow
