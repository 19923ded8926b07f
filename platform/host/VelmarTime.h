// Host time span and sleep; the time scale is a test and simulator hook.
#pragma once

#include <functional>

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
    // Test hook: called with every later wait's unscaled span, on the waiting thread, before it
    // sleeps; an empty hook removes it. Lets a test see which waits a caller asks for.
    using WaitHook = std::function<void(const VelmarTime&)>;
    static void setWaitHook(WaitHook hook);

  private:
    long m_nSeconds;
    long m_nMicroseconds;
};
