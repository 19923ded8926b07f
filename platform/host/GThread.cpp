// Host thread: runs its body again and again between start() and stop().
#include "GThread.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <system_error>

namespace
{

// Linux limits a thread name to 15 characters plus the terminator.
constexpr size_t kThreadNameChars = 15;

} // namespace

GThread::GThread(const SafePointer<Body>& body, const std::string& name, Hook onStart, Hook onStop)
    : m_body(body), m_strName(name), m_onStart(onStart), m_onStop(onStop)
{
}

// Stops and joins the thread. When the last owner drops the object from the thread itself the
// thread cannot be joined; it is detached so that destroying the std::thread does not abort (the
// body must then return without touching the object again).
GThread::~GThread()
{
    if (m_runner.load() == std::this_thread::get_id()) {
        m_bRun = false;
        if (m_thread.joinable()) {
            m_thread.detach();
        }
        return;
    }
    stop();
}

// Starts the thread; returns false when it already runs, the body is empty, the caller is the
// thread itself or the thread cannot be created.
bool GThread::start()
{
    if (m_runner.load() == std::this_thread::get_id()) {
        return false; // a concurrent stop() may hold m_control while joining this very thread
    }
    std::lock_guard<std::mutex> guard(m_control);
    if (m_bRun) {
        return false;
    }
    if (!m_body.valid() || !*m_body.raw()) {
        std::fprintf(stderr, "GThread %s: no body to run\n", m_strName.c_str());
        return false;
    }
    if (m_thread.joinable()) {
        m_thread.join(); // a loop that ended on its own (its body threw) is collected here
    }
    m_bRun = true;
    try {
        m_thread = std::thread(&GThread::loop, this);
    } catch (const std::system_error& e) {
        m_bRun = false;
        std::fprintf(stderr, "GThread %s: cannot create thread: %s\n", m_strName.c_str(), e.what());
        return false;
    }
    return true;
}

// Ends the loop and returns once the running call of the body has ended; false when the thread
// was not running or when called from the thread itself (which cannot wait for its own end).
bool GThread::stop()
{
    if (m_runner.load() == std::this_thread::get_id()) {
        return false;
    }
    std::lock_guard<std::mutex> guard(m_control);
    bool wasRunning = m_bRun.exchange(false);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return wasRunning;
}

bool GThread::isRunning() const
{
    return m_bRun;
}

void GThread::emptyFun() {}

void GThread::loop()
{
    m_runner = std::this_thread::get_id();
    std::string name = m_strName.substr(0, kThreadNameChars);
    pthread_setname_np(pthread_self(), name.c_str());

    // The body and hooks are the caller's code; an exception escaping a thread would end the
    // process, so it ends only this loop and is reported.
    try {
        if (m_onStart != nullptr) {
            m_onStart();
        }
        Body& body = *m_body.raw();
        while (m_bRun) {
            body();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "GThread %s: body failed: %s\n", m_strName.c_str(), e.what());
        m_bRun = false;
    } catch (...) {
        std::fprintf(stderr, "GThread %s: body failed\n", m_strName.c_str());
        m_bRun = false;
    }
    try {
        if (m_onStop != nullptr) {
            m_onStop();
        }
    } catch (...) {
        std::fprintf(stderr, "GThread %s: stop hook failed\n", m_strName.c_str());
    }
    m_runner = std::thread::id();
}
