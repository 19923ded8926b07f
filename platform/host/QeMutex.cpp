// Host mutex with the call site of the current holder kept for lock diagnostics.
#include "QeMutex.h"

void QeMutex::Lock(const char* file, int line)
{
    m_mutex.lock();
    m_owner = std::this_thread::get_id();
    m_pszFile = file;
    m_nLine = line;
}

// file and line name the unlocking site; only the locking site is kept.
void QeMutex::Unlock(const char* /*file*/, int /*line*/)
{
    m_owner = std::thread::id();
    m_pszFile = nullptr;
    m_nLine = 0;
    m_mutex.unlock();
}

bool QeMutex::TryLock(const char* file, int line)
{
    if (m_owner.load() == std::this_thread::get_id() || !m_mutex.try_lock()) {
        return false;
    }
    m_owner = std::this_thread::get_id();
    m_pszFile = file;
    m_nLine = line;
    return true;
}
