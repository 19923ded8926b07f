// Host thread: runs its body again and again from start to stop.
#pragma once

#include <functional>
#include <string>

#include "SafePointer.h"

class GThread
{
  public:
    using Body = std::function<int()>;
    using Hook = void (*)();
    GThread(const SafePointer<Body>& body, const std::string& name, Hook onStart, Hook onStop);
    ~GThread();
    GThread(const GThread&) = delete;
    GThread& operator=(const GThread&) = delete;
    bool start();
    bool stop();
    static void emptyFun();
};
