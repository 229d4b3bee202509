// The library's unit of work, and its life cycle.
#pragma once

#include <atomic>

#include "common/kserror.h"
#include "common/kslist.h"
#include "common/kslockable.h"
#include "common/ksnumber.h"
#include "common/ksthread.h"

class KSCProcessorInitializer;

// Closed -> Initialize -> initialized -> Start -> started -> Process, while `IsMore` -> Stop ->
// initialized -> Close -> closed. Each of these drivers calls one hook, and a concrete processor
// writes only hooks. A driver answers TRUE and does nothing when its state holds already, or when
// it is entered again while it runs.
//
// A processor that depends upon another repeats each of its steps, so a chain is driven through its
// head. Dependents take a step before their provider's hook runs, except for `Process`, where they
// consume what it has just produced. A dependent's failure never fails its provider.
//
// Everything runs on the caller's thread, and callers serialise. With the worker option on, the
// worker calls `IsMore` and `EvProcess` between `Initialize` and `Close`, beside the other hooks.
class KSCProcessor : public KSCLockable, public KSCThread {
public:
    // Progress is counted in hundredths of a percent.
    static constexpr int gknProgressComplete = gknPercentFull;

    // The changes that a processor announces as `keClassProcessor`, with itself as the data.
    enum tkeNotifyProcessor : int32_t {
        keNotifyInitialize = 1,
        keNotifyClose = 2,
        keNotifyStart = 3,
        keNotifyStop = 4,
        keNotifyProcess = 5,
    };

    KSCProcessor() { Init(); }
    explicit KSCProcessor(const char* name);
    KSCProcessor(const KSCProcessor& other);

    // Closes, but can reach only the default hooks: a class whose `EvStop` or `EvClose` does real
    // work calls `Close` in its own destructor.
    ~KSCProcessor() override;

    // Takes the name, the state and the registered initializers.
    void Copy(const KSCProcessor& other);

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    // A failed `EvInitialize` is rolled back by `EvClose`, of which dependents are not told.
    [[nodiscard]] boolean_t Initialize();

    // Initializes first. A failed `EvStart` is rolled back by `EvStop`.
    [[nodiscard]] boolean_t Start();

    // One step, without allocation, lock or system call of its own. Fails with `keErrorWrongState`
    // unless started. With nothing more to do it only passes the step on to the dependents.
    [[nodiscard]] boolean_t Process();

    // Both reach their state even when a hook fails. `Close` stops first. After a failed step, a
    // teardown that fails too leaves that step's failure as the global error: it is the cause.
    // Destructors and clean-ups call them for the state alone, so their answer may be dropped.
    boolean_t Stop();
    boolean_t Close();

    // Start, Process to the end, Stop. A failed step leaves the processor started.
    [[nodiscard]] boolean_t Go();

    // `Go`, and `Close` if that succeeded.
    [[nodiscard]] boolean_t Run();

    // Already TRUE during `EvInitialize`.
    boolean_t IsInitialized() const { return m_bInitialized; }

    // FALSE during both `EvStart` and `EvStop`.
    boolean_t IsStarted() const { return m_bStarted.load(std::memory_order_acquire); }

    virtual boolean_t IsMore() { return IsStarted(); }

    // By default 0 unless started, then 1 until there is no more.
    virtual int GetProgress();

    // A processor, which the caller owns, that prepares this one step by step; null if none is
    // needed.
    virtual KSCProcessorInitializer* CreateInitializer() { return nullptr; }

    // An initializer registers and unregisters itself. Adding null, and removing while none is
    // registered, succeed.
    boolean_t AddInitializer(KSCProcessorInitializer* initializer);
    boolean_t RemoveInitializer(KSCProcessorInitializer* initializer);

    // Null while none is registered.
    const KSCList* GetInitializers() const {
        return m_initializers.IsEmpty() ? nullptr : &m_initializers;
    }

    // By default any message runs `EvProcess` once; FALSE unless started with more to do.
    virtual boolean_t EvMessage(int message, uintptr_t parameter);

    // For a processor with a message queue; by default the message is dropped.
    virtual void PostMessageToProcessor(int message, uintptr_t parameter);

    // Always TRUE.
    boolean_t NotifyDependents(tkeNotifyProcessor kind) {
        return BroadcastChange(keClassProcessor, kind, 0, 0, this);
    }

    boolean_t ProviderChanged(KSCCollaborator* provider, teKSClassID id, int change, uint32_t size,
                              uintptr_t value, void* data) override;

protected:
    // Back to the state after construction, without calling any hook.
    void Init();

    virtual boolean_t EvInitialize() { return TRUE; }
    virtual boolean_t EvStart() { return TRUE; }
    virtual boolean_t EvProcess() = 0;
    virtual boolean_t EvStop() { return TRUE; }
    virtual boolean_t EvClose() { return TRUE; }

    boolean_t EvThread() override;

private:
    // Which drivers are running.
    struct trGuards {
        bool initialize = false;
        bool close = false;
        bool start = false;
        bool stop = false;
        bool process = false;
    };

    boolean_t CheckWorker();
    boolean_t EndTeardown(boolean_t succeeded) const;
    boolean_t Follow(tkeNotifyProcessor kind);
    KSCProcessorInitializer* FirstInitializer() const;
    void RemoveAllInitializers();

    KSCList m_initializers;
    std::atomic<bool> m_bInitialized = false;
    std::atomic<bool> m_bStarted = false;
    trGuards m_rGuards;
    KSCFirstError m_runFailure;  // the first failed step since `Initialize` or `Start`
};

// What `Go` does, for a processor and for whatever drives one in its stead: Start, Process while
// `IsMore`, Stop, and no further after a step that fails.
template <class Processor>
[[nodiscard]] boolean_t kclGo(Processor& processor) {
    if (!processor.Start())
        return FALSE;
    while (processor.IsMore()) {
        if (!processor.Process())
            return FALSE;
    }
    return processor.Stop();
}

// A processor whose work is to prepare another, its target. Either may be destroyed first.
class KSCProcessorInitializer : public KSCProcessor {
public:
    explicit KSCProcessorInitializer(KSCProcessor* target);
    explicit KSCProcessorInitializer(KSCProcessor& target) : KSCProcessorInitializer(&target) {}
    ~KSCProcessorInitializer() override;
    KSCProcessorInitializer(const KSCProcessorInitializer&) = delete;

    // Null once the target has been destroyed, so keep no other pointer to it.
    KSCProcessor* GetTarget() const { return m_pTarget; }

private:
    friend class KSCProcessor;

    KSCProcessor* m_pTarget;
    KSCList m_registeredWith;  // the target, and the processors that were copied from it
};
