#include "common/ksthread.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include "platform/ksclock.h"

namespace {

struct trBand {
    int first;
    int last;
    KSCThread::tkePriority priority;
    KSCThread::tkePriorityClass priorityClass;
};

constexpr trBand gkaBands[] = {
    {30, 39, KSCThread::kePriorityHigh, KSCThread::kePriorityClassHigh},
    {40, 127, KSCThread::kePriorityNormal, KSCThread::kePriorityClassNormal},
    {128, 254, KSCThread::kePriorityLow, KSCThread::kePriorityClassLow},
};

trBand BandOf(int priority) {
    for (const trBand& band : gkaBands) {
        if (priority >= band.first && priority <= band.last)
            return band;
    }
    return {priority, priority, KSCThread::kePriorityOutOfBand,
            KSCThread::kePriorityClassOutOfBand};
}

}  // namespace

KSCThread::~KSCThread() {
    KillThread();
}

boolean_t KSCThread::IsA(teKSClassID id) const {
    return kclIsA<KSCCollaborator>(*this, id);
}

teKSClassID KSCThread::GetClassID() const {
    return keClassThread;
}

void KSCThread::DisableThread() {
    if (IsThreadAlive()) {
        RequestThreadTermination();
        WaitForThreadCompletion();
    }
    m_bThreadEnabled = false;
}

// ---- Beginning and ending ----

boolean_t KSCThread::BeginThread() {
    m_bTerminationRequested = false;
    if (IsThreadAlive())
        return TRUE;

    m_threadError.Reset();
    if (m_worker.Begin([](void* object) { StartThread(object); }, this))
        return TRUE;
    return kclFailErrno(keErrorSystemCall, "A worker thread cannot be started", errno);
}

void KSCThread::SetAwaited(bool awaited) {
    const std::lock_guard lock(m_sleepLock);
    m_bAwaited = awaited;
    m_bSleeping = false;
    m_bWakeUpPending = false;
    m_wakeUp.notify_one();
}

void KSCThread::WaitForThreadCompletion() {
    if (!IsThreadAlive() || IsChildThread())
        return;
    SetAwaited(true);
    m_worker.Join();
    SetAwaited(false);
}

boolean_t KSCThread::KillThread() {
    if (!IsThreadAlive())
        return TRUE;
    if (!EvThreadTerminating())
        return FALSE;

    if (IsChildThread()) {
        m_bTerminationRequested = false;
        KSCHostThread::Exit();
    }
    RequestThreadTermination();
    WaitForThreadCompletion();
    m_bTerminationRequested = false;
    return TRUE;
}

void KSCThread::SatisfyThreadTermination() {
    if (IsTerminationRequested())
        KillThread();
}

boolean_t KSCThread::RunThread() {
    const boolean_t succeeded = EvThread();
    m_bTerminationRequested = false;
    if (succeeded)
        return TRUE;
    const KSCError error(*KSCError::GetGlobalError());
    if (error.GetCode() != keErrorNone)
        m_threadError.Copy(error);
    return FALSE;
}

boolean_t StartThread(void* object) {
    if (!object) {
        std::perror("StartThread");
        return FALSE;
    }
    auto& thread = *static_cast<KSCThread*>(object);
    std::printf("Started Thread%u\n", static_cast<uint32_t>(thread.GetThreadID()));
    std::fflush(stdout);
    return thread.RunThread();
}

// ---- Sleeping and waking ----

boolean_t KSCThread::GoToSleep() {
    if (!IsChildThread())
        return FALSE;
    std::unique_lock lock(m_sleepLock);
    m_bSleeping = !std::exchange(m_bWakeUpPending, false) && !m_bAwaited;
    m_wakeUp.wait(lock, [this] { return !m_bSleeping; });
    return TRUE;
}

boolean_t KSCThread::AwakenThread() {
    if (!IsThreadAlive())
        return FALSE;
    const std::lock_guard lock(m_sleepLock);
    const bool wasSleeping = std::exchange(m_bSleeping, false);
    m_bWakeUpPending = !wasSleeping;
    m_wakeUp.notify_one();
    return wasSleeping;
}

void KSCThread::YieldToAnyThread(uint32_t milliseconds) {
    if (!IsThreadEnabled())
        return;
    constexpr auto tick = KSCHostClock::gknSchedulerTick;
    KSCHostClock::Get().Sleep(std::chrono::milliseconds(milliseconds) / tick * tick);
}

boolean_t KSCThread::SuspendThread() {
    m_bSuspended = true;
    return TRUE;
}

boolean_t KSCThread::ResumeThread() {
    if (IsThreadAlive())
        m_bSuspended = false;
    return m_bSuspended;
}

// ---- Priority and stack size ----

KSCThread::tkePriority KSCThread::PriorityFromOS(int priority) {
    return BandOf(priority).priority;
}

KSCThread::tkePriorityClass KSCThread::PriorityClassFromOS(int priority) {
    return BandOf(priority).priorityClass;
}

int KSCThread::PriorityToOS(tkePriority priority) {
    constexpr std::pair<tkePriority, int> gkaOSPriorities[] = {
        {kePriorityLow, 191},
        {kePriorityNormal, KSCHostThread::gknPriorityNormal},
        {kePriorityHigh, 34},
        {kePriorityAboveHigh, 31},
    };
    constexpr int gknLowestNormal = 127;

    for (const auto& [ours, hosts] : gkaOSPriorities) {
        if (ours == priority)
            return hosts;
    }
    return gknLowestNormal;
}

void KSCThread::CopyThreadPriority(int id) {
    const trBand band = BandOf(GetThreadPriority(id));
    m_ePriority = band.priority;
    m_ePriorityClass = band.priorityClass;
}

void KSCThread::SetStackSize(uint32_t size) {
    if (!IsThreadAlive())
        m_uStackSize = size;
}
