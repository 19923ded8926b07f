// Host local clock; a fixed time can be set for tests and the simulator.
#pragma once

#include <cstdint>

// Local time; the 5th and 6th fields are hour and minute.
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
    static void setFixedTime(int hour, int minute);
    static void clearFixedTime();
};
