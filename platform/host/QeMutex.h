// Host mutex with call-site diagnostics, and its scope guard.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class QeMutex
{
  public:
    QeMutex() = default;
    QeMutex(const QeMutex&) = delete;
    QeMutex& operator=(const QeMutex&) = delete;

    void Lock(const char* file, int line);
    void Unlock(const char* file, int line);
    // Takes the lock only when it is free; false also when the calling thread already holds it,
    // so a caller that may run inside a locked operation never deadlocks on itself.
    bool TryLock(const char* file, int line);
    // Where the current holder locked, for the host's lock diagnostics (null and 0 when free);
    // atomic so that a diagnostic reader on another thread does not race the holder.
    const char* lockedAtFile() const { return m_pszFile.load(); }
    int lockedAtLine() const { return m_nLine.load(); }

  private:
    std::mutex m_mutex;
    std::atomic<const char*> m_pszFile{nullptr};
    std::atomic<int> m_nLine{0};
    std::atomic<std::thread::id> m_owner{};
};

// Holds the lock for its scope; unlocks naming this header and line 74.
class QeMutexManager
{
  public:
    QeMutexManager(QeMutex& mutex, const char* file, int line) : m_mutex(mutex) { m_mutex.Lock(file, line); }
    QeMutexManager(const QeMutexManager&) = delete;
    QeMutexManager& operator=(const QeMutexManager&) = delete;
    ~QeMutexManager() { m_mutex.Unlock("QeMutex.h", kUnlockLine); }

  private:
    static constexpr int kUnlockLine = 74;
    QeMutex& m_mutex;
};

// Holds the lock for its scope when it was free at construction; owns() tells whether it does.
class QeMutexTryManager
{
  public:
    QeMutexTryManager(QeMutex& mutex, const char* file, int line)
        : m_mutex(mutex), m_bOwns(mutex.TryLock(file, line))
    {
    }
    QeMutexTryManager(const QeMutexTryManager&) = delete;
    QeMutexTryManager& operator=(const QeMutexTryManager&) = delete;
    ~QeMutexTryManager()
    {
        if (m_bOwns) {
            m_mutex.Unlock("QeMutex.h", __LINE__);
        }
    }
    bool owns() const { return m_bOwns; }

  private:
    QeMutex& m_mutex;
    bool m_bOwns;
};
