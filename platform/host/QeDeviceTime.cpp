// Host local clock, with a fixed hour and minute that tests and the simulator can set.
#include "QeDeviceTime.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace
{

constexpr int kNoFixedTime = -1;

// hour * 60 + minute, or kNoFixedTime; one word so that hour and minute change together.
std::atomic<int> g_fixedMinuteOfDay{kNoFixedTime};

} // namespace

// Local time now; while a fixed time is set its hour and minute replace those of the clock.
QeDateTime QeDeviceTime::getCurrentTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);

    QeDateTime t{};
    t.year = static_cast<uint16_t>(local.tm_year + 1900);
    t.month = static_cast<uint16_t>(local.tm_mon + 1);
    t.day = static_cast<uint16_t>(local.tm_mday);
    t.weekDay = static_cast<uint16_t>(local.tm_wday); // 0 is Sunday
    t.hour = static_cast<uint16_t>(local.tm_hour);
    t.minute = static_cast<uint16_t>(local.tm_min);
    t.second = static_cast<uint16_t>(local.tm_sec);
    t.millisecond = static_cast<uint16_t>(now.tv_nsec / 1000000);

    int fixed = g_fixedMinuteOfDay.load();
    if (fixed != kNoFixedTime) {
        t.hour = static_cast<uint16_t>(fixed / 60);
        t.minute = static_cast<uint16_t>(fixed % 60);
    }
    return t;
}

// Refuses a time outside 00:00..23:59 and keeps the previous setting.
void QeDeviceTime::setFixedTime(int hour, int minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        std::fprintf(stderr, "QeDeviceTime: fixed time %d:%d refused\n", hour, minute);
        return;
    }
    g_fixedMinuteOfDay = hour * 60 + minute;
}

void QeDeviceTime::clearFixedTime()
{
    g_fixedMinuteOfDay = kNoFixedTime;
}
