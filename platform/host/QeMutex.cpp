// Host mutex with the call site of the current holder kept for lock diagnostics.
#include "QeMutex.h"

void QeMutex::Lock(const char* file, int line)
{
    m_mutex.lock();
    m_pszFile = file;
    m_nLine = line;
}

// file and line name the unlocking site; only the locking site is kept.
void QeMutex::Unlock(const char* /*file*/, int /*line*/)
{
    m_pszFile = nullptr;
    m_nLine = 0;
    m_mutex.unlock();
}
