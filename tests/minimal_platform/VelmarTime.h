// Host time span and sleep.
#pragma once

class VelmarTime
{
  public:
    VelmarTime(long seconds, long microseconds);
    static void wait(const VelmarTime& t);
};
