/*
 * Checks the counting of KSCSemaphore with a real waiting thread, and that KSCMutex holds at most
 * one unit after any Clear.
 */
#include "common/kssemaphore.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Semaphore, CountsUnitsAndWaiters) {
    KSCSemaphore semaphore(2);
    EXPECT_TRUE(semaphore.Acquire());
    EXPECT_EQ(semaphore.CondAcquire(), 1);
    EXPECT_EQ(semaphore.CondAcquire(), 0);
    EXPECT_FALSE(semaphore.CanAcquire());

    std::thread waiter([&] { semaphore.Acquire(); });
    // A count of -1 means that the thread has registered as a waiter. Releasing earlier would not
    // test the wake-up.
    while (semaphore.NumAvailable() != -1)
        std::this_thread::yield();
    semaphore.Release();
    waiter.join();
    EXPECT_EQ(semaphore.NumAvailable(), 0);

    semaphore.Init();
    EXPECT_EQ(semaphore.NumAvailable(), 2);
}

TEST(Mutex, HasOneWinnerEvenAfterBeingClearedWhileFree) {
    KSCMutex mutex;
    EXPECT_TRUE(mutex.Clear());
    std::atomic<int> winners = 0;
    {
        std::jthread threads[4];
        // TestAndSet answers FALSE to the caller that takes the mutex. The jthreads join at the
        // end of this block, so `winners` is final when compared.
        for (std::jthread& thread : threads)
            thread = std::jthread([&] { winners += !mutex.TestAndSet(); });
    }
    EXPECT_EQ(winners, 1);
    EXPECT_TRUE(mutex.Clear());
    EXPECT_FALSE(mutex.TestAndSet());
}

TEST(Mutex, ClearingLeavesOneUnitHoweverItWasTakenOrGivenBack) {
    KSCMutex mutex;
    mutex.Acquire();
    mutex.Clear();
    ASSERT_FALSE(mutex.TestAndSet());

    mutex.Release();
    // The mutex is already free, and clearing it must not add a second unit.
    mutex.Clear();
    EXPECT_EQ(mutex.NumAvailable(), 1);
}

}  // namespace
