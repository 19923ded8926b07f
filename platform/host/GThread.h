// Host thread that runs its body again and again from start() to stop().
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "SafePointer.h"

class GThread
{
  public:
    using Body = std::function<int()>;
    using Hook = void (*)();

    // body is called repeatedly on the thread; onStart and onStop run on the thread around the loop.
    // The thread carries name cut to 15 characters; a hook may be null.
    GThread(const SafePointer<Body>& body, const std::string& name, Hook onStart, Hook onStop);
    ~GThread();
    GThread(const GThread&) = delete;
    GThread& operator=(const GThread&) = delete;

    // false when already running, when the body is empty, when called from the thread itself or
    // when the thread cannot be created.
    bool start();
    // Returns once the running call of the body has ended; false when not running or called
    // from the thread itself.
    bool stop();
    bool isRunning() const;

    static void emptyFun();

  private:
    void loop();

    SafePointer<Body> m_body;
    std::string m_strName;
    Hook m_onStart;
    Hook m_onStop;
    std::mutex m_control;
    std::thread m_thread;
    std::atomic<bool> m_bRun{false};
    // Id of the thread while it runs the loop, so stop() and start() can refuse calls from it.
    std::atomic<std::thread::id> m_runner{};
};
