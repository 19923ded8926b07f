// The controller's lock: host operations exclude each other and the scheduler, and the scheduler's
// try-lock never waits for a host.
#include "ControllerLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{

struct Lock {
    QeMutex mutex;
    std::atomic<u8> state{0};
};

bool tryFromOtherThread(Lock& lock)
{
    bool owned = true;
    std::thread other([&] {
        ControllerTryLock attempt(lock.mutex, lock.state, "scheduler", 3);
        owned = attempt.owns();
    });
    other.join();
    return owned;
}

} // namespace

TEST(ControllerLockTest, TryLockRefusesEveryHolderAndTakesAFreeLock)
{
    Lock lock;
    {
        ControllerLock host(lock.mutex, lock.state, "ISensorController", 10);
        EXPECT_STREQ(lock.mutex.lockedAtFile(), "ISensorController");
        // The holding thread itself (init's own cycle inside a reset) is refused, not deadlocked.
        ControllerTryLock sameThread(lock.mutex, lock.state, "scheduler", 11);
        EXPECT_FALSE(sameThread.owns());
        EXPECT_FALSE(tryFromOtherThread(lock));
        EXPECT_EQ(lock.mutex.lockedAtLine(), 10) << "a refused try must not touch the holder's lock";
    }
    {
        ControllerTryLock first(lock.mutex, lock.state, "scheduler", 20);
        ASSERT_TRUE(first.owns());
        EXPECT_EQ(lock.mutex.lockedAtLine(), 20);
        ControllerTryLock again(lock.mutex, lock.state, "scheduler", 21);
        EXPECT_FALSE(again.owns());
        EXPECT_FALSE(tryFromOtherThread(lock));
    }
    EXPECT_EQ(lock.mutex.lockedAtFile(), nullptr);
    EXPECT_EQ(lock.state.load(), 0);
    EXPECT_TRUE(tryFromOtherThread(lock));
}

// A host that gets the mutex between the scheduler's claim and its lock gives way, so the
// scheduler is never left waiting for that host's operation.
TEST(ControllerLockTest, HostGivesWayToAClaimMadeBeforeItGotTheMutex)
{
    Lock lock;
    lock.state = controllerlock::kClaimed; // claimed, mutex not yet taken
    std::atomic<bool> hostInside{false};
    std::thread host([&] {
        ControllerLock guard(lock.mutex, lock.state, "ISensorController", 30);
        hostInside = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(hostInside.load()) << "the host went in while the scheduler had claimed the lock";
    lock.mutex.Lock("scheduler", 31); // the scheduler's own lock step: must not wait for the host
    lock.state = 0;
    lock.mutex.Unlock("scheduler", 32);
    host.join();
    EXPECT_TRUE(hostInside.load());
    EXPECT_EQ(lock.state.load(), 0);
}

// Hosts on two threads and a scheduler trying all the time are never inside together.
TEST(ControllerLockTest, HostsAndSchedulerExcludeEachOther)
{
    Lock lock;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<bool> hostsDone{false};
    auto enter = [&] {
        if (inside.fetch_add(1) != 0) {
            ++overlaps;
        }
        inside.fetch_sub(1);
    };
    auto host = [&] {
        for (int i = 0; i < 3000; ++i) {
            ControllerLock guard(lock.mutex, lock.state, "ISensorController", 40);
            enter();
        }
    };
    std::thread scheduler([&] {
        while (!hostsDone) {
            ControllerTryLock attempt(lock.mutex, lock.state, "scheduler", 41);
            if (attempt.owns()) {
                enter();
            }
        }
    });
    std::thread a(host);
    std::thread b(host);
    a.join();
    b.join();
    hostsDone = true;
    scheduler.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(lock.state.load(), 0);
    EXPECT_TRUE(tryFromOtherThread(lock));
}

// The scheduler's turn: while a host holds the lock, hosts that come later give way to the waiting
// scheduler, which goes in as soon as the holder leaves; a wait its caller ends takes nothing and
// leaves no mark behind.
TEST(ControllerLockTest, WaitingSchedulerGoesInBeforeLaterHosts)
{
    Lock lock;
    std::atomic<int> order{0};
    std::atomic<int> schedulerAt{-1};
    std::atomic<int> laterHostAt{-1};
    auto holder = std::make_unique<ControllerLock>(lock.mutex, lock.state, "ISensorController", 50);
    std::thread scheduler([&] {
        ControllerTryLock turn(lock.mutex, lock.state, "scheduler", 51, [] { return true; });
        EXPECT_TRUE(turn.owns());
        schedulerAt = order++;
    });
    while ((lock.state.load() & controllerlock::kWanted) == 0) {
        std::this_thread::yield();
    }
    std::thread later([&] {
        ControllerLock guard(lock.mutex, lock.state, "ISensorController", 52);
        laterHostAt = order++;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(order.load(), 0) << "someone went in while the lock was held";
    holder.reset();
    scheduler.join();
    later.join();
    EXPECT_EQ(schedulerAt.load(), 0);
    EXPECT_EQ(laterHostAt.load(), 1);
    EXPECT_EQ(lock.state.load(), 0);

    // Ended by its caller: the holder, here the calling thread itself, keeps the lock alone.
    ControllerLock host(lock.mutex, lock.state, "ISensorController", 53);
    int asked = 0;
    ControllerTryLock given(lock.mutex, lock.state, "scheduler", 54, [&asked] { return ++asked < 3; });
    EXPECT_FALSE(given.owns());
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(lock.state.load(), controllerlock::kHeld);
    EXPECT_EQ(lock.mutex.lockedAtLine(), 53);
}
