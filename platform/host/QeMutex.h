// Host mutex with call-site diagnostics, and its scope guard.
#pragma once

#include <atomic>
#include <mutex>

class QeMutex
{
  public:
    QeMutex() = default;
    QeMutex(const QeMutex&) = delete;
    QeMutex& operator=(const QeMutex&) = delete;

    void Lock(const char* file, int line);
    void Unlock(const char* file, int line);
    // Where the current holder locked, for the host's lock diagnostics (null and 0 when free);
    // atomic so that a diagnostic reader on another thread does not race the holder.
    const char* lockedAtFile() const { return m_pszFile.load(); }
    int lockedAtLine() const { return m_nLine.load(); }

  private:
    std::mutex m_mutex;
    std::atomic<const char*> m_pszFile{nullptr};
    std::atomic<int> m_nLine{0};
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
