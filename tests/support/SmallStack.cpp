// Runs a piece of work on a thread with a small stack, as a camera application's threads have.
#include "SmallStack.h"

#include <pthread.h>

namespace testsupport
{

namespace
{
void* runWork(void* arg)
{
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
}
} // namespace

bool runOnSmallStack(const std::function<void()>& work, size_t stackBytes)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return false;
    }
    pthread_t thread;
    const bool bMade =
        pthread_attr_setstacksize(&attr, stackBytes) == 0 &&
        pthread_create(&thread, &attr, runWork, const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attr);
    if (bMade) {
        pthread_join(thread, nullptr);
    }
    return bMade;
}

} // namespace testsupport
