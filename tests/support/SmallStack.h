// Runs a piece of work on a thread with a small stack, as a camera application's threads have.
#pragma once

#include <cstddef>
#include <functional>

namespace testsupport
{

// The stack a camera application gives its threads: deep recursion that a desktop's 8 MiB hides
// overflows here.
constexpr size_t kCameraStackBytes = 1 << 20;

// Runs work on a new thread with a stack of this size and waits for it; false when the thread
// cannot be made (the work then has not run).
bool runOnSmallStack(const std::function<void()>& work, size_t stackBytes = kCameraStackBytes);

} // namespace testsupport
