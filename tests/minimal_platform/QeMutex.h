// Host mutex with call-site diagnostics, and its scope guard.
#pragma once

// Pairs a lock with a scope guard that takes it by reference, so the mutex must outlive the guard;
// copying is forbidden for both.
class QeMutex
{
  public:
    QeMutex();
    ~QeMutex();
    QeMutex(const QeMutex&) = delete;
    QeMutex& operator=(const QeMutex&) = delete;
    void Lock(const char* file, int line);
    void Unlock(const char* file, int line);
};

class QeMutexManager
{
  public:
    QeMutexManager(QeMutex& mutex, const char* file, int line);
    ~QeMutexManager();
    QeMutexManager(const QeMutexManager&) = delete;
    QeMutexManager& operator=(const QeMutexManager&) = delete;
};
