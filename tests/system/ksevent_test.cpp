/*
 * Checks the order, locking and failure handling of an event queue. The fixture is itself the
 * event manager, so its overrides see the idle moments, errors and locks of a run. Events and
 * fixture write to one shared log, where a single string shows what was processed, refused and
 * deleted, and in which order.
 */
#include "common/ksevent.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Logs its letter when it is processed, and "~" and its letter when it is deleted.
class Event : public KSCEvent {
public:
    Event(char letter, std::string& log) : m_letter(letter), m_log(log) {}
    ~Event() override { m_log += {'~', m_letter}; }

    boolean_t CanProcess() override { return waits-- <= 0; }
    boolean_t Process() override {
        m_log += m_letter;
        --turns;
        return succeeds;
    }
    boolean_t Repost() const override { return turns > 0; }

    int waits = 0;
    int turns = 1;
    bool succeeds = true;

private:
    char m_letter;
    std::string& m_log;
};

// Stops when it runs out of events.
class Events : public KSCEventMgr, public testing::Test {
protected:
    Event& Post(char letter) {
        auto* event = new Event(letter, log);
        PostEvent(event);
        return *event;
    }
    boolean_t Dispatch() { return KSCEventMgr::Run(); }

    boolean_t EvIdle() override {
        SetStop(TRUE);
        return TRUE;
    }
    boolean_t EvError(KSCEvent*) override {
        log += '!';
        return forgiving;
    }
    uintptr_t EvLock() override {
        EXPECT_EQ(m_uHeld, 0u);
        // Keys count up from 1, so 0 can stand for "not held", and a nested lock or a wrong key
        // fails the test.
        return m_uHeld = ++locks;
    }
    void EvUnlock(uintptr_t key) override {
        EXPECT_EQ(key, m_uHeld);
        m_uHeld = 0;
    }

    std::string log;
    bool forgiving = true;
    uintptr_t locks = 0;

private:
    uintptr_t m_uHeld = 0;
};

TEST_F(Events, RunInOrderWithWaitingAndRepostedOnesGoingToTheBack) {
    Event& a = Post('a');
    a.waits = 1;
    Post('b').turns = 2;
    Event& c = Post('c');
    PostEvent(&a);
    PostEvent(&c);
    PostEvent(nullptr);
    // Six posts take five locks, as the null one needs none. Posting a and c twice does not run
    // them twice.
    EXPECT_EQ(locks, 5u);
    EXPECT_TRUE(Dispatch());
    EXPECT_EQ(log, "bc~ca~ab~b");
}

TEST_F(Events, AFailureEndsTheRunUnlessForgiven) {
    Event& a = Post('a');
    a.succeeds = false;
    a.turns = 3;
    EXPECT_TRUE(DispatchNextEvent());
    Post('b');
    Post('c');
    forgiving = false;
    EXPECT_FALSE(Dispatch());
    // The forgiven failure puts a back ahead of b and c. The unforgiven one deletes it although it
    // has a turn left.
    EXPECT_EQ(log, "a!a!~a");

    EXPECT_FALSE(IsIdle());
    ClearEvents();
    EXPECT_TRUE(IsIdle());
    EXPECT_EQ(log, "a!a!~a~b~c");
}

}  // namespace
