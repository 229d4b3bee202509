// Control over the library's file transfers, for tests of what happens while they are in flight.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "platform/kshostio.h"

// Stands in for the host while it lives, and lets everything through until it is told otherwise.
// Declare it before the files, so that it outlives them. A `path` limits a rule to that file, which
// need not exist yet; a new rule replaces the earlier one of its kind.
class IOGate : public KSCHostIO {
public:
    IOGate() : m_pPrevious(Replace(this)) {}
    ~IOGate() override { Replace(m_pPrevious); }

    // Background requests stay in flight. They can be cancelled, but whatever waits for them, such
    // as closing a file that writes, waits until they are released.
    void Hold(const std::string& path = "");
    void Release();

    // Releases a moment from now: for a test that is about to call something that waits.
    void ReleaseSoon();

    // Lets one held request through and returns when its bytes have moved. The file's completion
    // follows at once, but on the other thread: wait for it, or poll.
    void ReleaseOne();

    // Lets requests gather, and carries out the newest first.
    void Reverse();

    // After `good` more transfers all fail, or move only half their bytes. Synchronous ones too.
    void Fail(uint32_t good = 0, const std::string& path = "");
    void Shorten(uint32_t good = 0, const std::string& path = "");

    // The next `count` background requests are refused with this `errno`.
    void Refuse(int error, uint32_t count);

    int Admit(const trIORequest& request) override;
    int64_t Transfer(const trIORequest& request) override;
    std::optional<size_t> ChooseNext(std::span<trIORequest* const> waiting) override;

private:
    using Clock = std::chrono::steady_clock;
    enum class Fault { None, Fail, Shorten };

    void SetFault(Fault fault, uint32_t good, const std::string& path);
    Fault NextFault(const trIORequest& request);

    KSCHostIO* const m_pPrevious;

    std::mutex m_lock;
    std::condition_variable m_changed;

    std::string m_heldPath;
    Clock::time_point m_heldUntil = Clock::time_point::min();
    bool m_bPassOne = false;
    const trIORequest* m_pPassing = nullptr;

    bool m_bReverse = false;
    std::map<int, size_t> m_gathered;  // by descriptor: how many waited when last asked

    Fault m_eFault = Fault::None;
    std::string m_faultPath;
    uint32_t m_uGoodTransfers = 0;

    int m_nRefusal = 0;
    uint32_t m_uRefusals = 0;
};

// While it lives, new asynchronous files carry out each request before the posting call returns.
class SynchronousIO {
public:
    SynchronousIO();
    ~SynchronousIO();

private:
    uint32_t m_uPrevious;
};
