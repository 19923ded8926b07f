// Host time span and sleep; the time scale is a test and simulator hook.
#pragma once

class VelmarTime
{
  public:
    VelmarTime(long seconds, long microseconds);
    long seconds() const { return m_nSeconds; }
    long microseconds() const { return m_nMicroseconds; }

    // Sleeps for t multiplied by the time scale.
    static void wait(const VelmarTime& t);
    // Multiplies every later wait by f (1 by default; 0 makes waits return at once).
    static void setTimeScale(double f);
    static double getTimeScale();

  private:
    long m_nSeconds;
    long m_nMicroseconds;
};
