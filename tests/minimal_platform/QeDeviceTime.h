// Host local time: a record of 16-bit fields, the 5th and 6th hour and minute.
#pragma once

#include <cstdint>

struct QeDateTime {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t weekDay;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t millisecond;
};

class QeDeviceTime
{
  public:
    static QeDateTime getCurrentTime();
};
