// An object with a worker thread of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "common/kscollab.h"
#include "common/kserror.h"
#include "common/ksshareable.h"
#include "common/kssysinfo.h"
#include "platform/kshostthread.h"

// The worker runs `EvThread`, and ends when that returns: a body has to look at
// `IsTerminationRequested` now and then. One thread, the owner, begins and ends workers. A class
// whose body uses its own members ends the worker in its own destructor.
//
// The worker option is off throughout the library; only a derived class can switch it on.
class KSCThread : public KSCShareable, public virtual KSCCollaborator, public virtual KSCObject {
public:
    static constexpr int kNoThreadID = KSCHostThread::gknNoID;

    enum tkePriority : int32_t {
        kePriorityLow = 2,
        kePriorityNormal = 4,
        kePriorityHigh = 6,
        kePriorityAboveHigh = 7,
        kePriorityOutOfBand = 8,
    };

    enum tkePriorityClass : int32_t {
        kePriorityClassNormal = 2,
        kePriorityClassHigh = 4,
        kePriorityClassLow = 5,
        kePriorityClassOutOfBand = 6,
    };

    KSCThread() { EnableThread(); }
    ~KSCThread() override;
    KSCThread(const KSCThread&) = delete;
    KSCThread& operator=(const KSCThread&) = delete;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    // ---- The option ----

    // Takes the setting from the system information.
    void EnableThread() { m_bThreadEnabled = m_systemInfo.AreWorkersEnabled(); }

    // Ends the worker first.
    void DisableThread();

    boolean_t IsThreadEnabled() const { return m_bThreadEnabled; }

    // ---- Beginning and ending ----

    // TRUE as well when the worker is alive already. Fails with `keErrorSystemCall`.
    boolean_t BeginThread();

    void RequestThreadTermination() { m_bTerminationRequested = true; }
    boolean_t IsTerminationRequested() const { return m_bTerminationRequested; }

    // Keeps the worker awake until it has ended.
    void WaitForThreadCompletion();

    // Requests the end and waits for it; FALSE when `EvThreadTerminating` vetoes. On the worker
    // itself it does not return, unless vetoed.
    boolean_t KillThread();

    // For the body: `KillThread` when termination has been requested.
    void SatisfyThreadTermination();

    // The worker's side. A body that fails leaves the global error in `GetThreadError`.
    boolean_t RunThread();

    // Empty again when the next worker begins.
    const KSCError& GetThreadError() const { return m_threadError; }

    // ---- Sleeping and waking ----

    // FALSE at once on any thread but the worker. A wake-up that came while the worker was awake
    // ends its next sleep at once, so none is lost.
    boolean_t GoToSleep();

    // Answers whether the worker was asleep. Any thread may call it.
    boolean_t AwakenThread();

    // Sleeps for whole scheduler ticks, rounding down; does nothing while the option is off.
    void YieldToAnyThread(uint32_t milliseconds);

    // Only a flag, which `ResumeThread` clears while a worker is alive, and then answers.
    boolean_t SuspendThread();
    boolean_t ResumeThread();

    boolean_t IsThreadAlive() const { return m_worker.IsRunning(); }
    int GetThreadID() const { return m_worker.GetID(); }

    // Whether the caller is the thread that built the object, or its worker.
    boolean_t IsParentThread() const { return KSCHostThread::CurrentID() == m_nCreatorID; }
    boolean_t IsChildThread() const { return m_worker.IsCurrent(); }

    // ---- Priority and stack size: kept, but never handed to the host ----

    static tkePriority PriorityFromOS(int priority);
    static tkePriorityClass PriorityClassFromOS(int priority);
    static int PriorityToOS(tkePriority priority);

    void SetThreadPriority(tkePriority priority) { m_ePriority = priority; }
    void SetThreadPriorityClass(tkePriorityClass value) { m_ePriorityClass = value; }
    tkePriority GetThreadPriority() const { return m_ePriority; }
    tkePriorityClass GetThreadPriorityClass() const { return m_ePriorityClass; }

    // The host's priority of the thread with that id.
    int GetThreadPriority(int id) const { return KSCHostThread::GetPriority(id); }
    void CopyThreadPriority(int id);

    // Ignored while a worker is alive.
    void SetStackSize(uint32_t size);
    uint32_t GetStackSize() const { return m_uStackSize; }

protected:
    virtual boolean_t EvThread() = 0;

    // FALSE vetoes `KillThread`.
    virtual boolean_t EvThreadTerminating() { return TRUE; }

    std::atomic<bool> m_bThreadEnabled = false;

private:
    void SetAwaited(bool awaited);

    const KSCSystemInfo m_systemInfo;
    const int m_nCreatorID = KSCHostThread::CurrentID();
    tkePriority m_ePriority = kePriorityNormal;
    tkePriorityClass m_ePriorityClass = kePriorityClassNormal;
    uint32_t m_uStackSize = 0;
    std::atomic<bool> m_bSuspended = false;
    std::atomic<bool> m_bTerminationRequested = false;
    KSCError m_threadError;

    std::mutex m_sleepLock;  // guards the three flags below
    std::condition_variable m_wakeUp;
    bool m_bSleeping = false;
    bool m_bWakeUpPending = false;
    bool m_bAwaited = false;

    KSCHostThread m_worker;
};

// A worker's entry; `object` is its `KSCThread`. Announces the worker on standard output.
boolean_t StartThread(void* object);
