// The life cycle that every toolkit processor shares.
#pragma once

#include <memory>

#include "api/kstkerror.h"

class KSCProcessor;
class KSCProcessorInitializer;
class KSCProcessorMgr;
class KSTKCProcessorInitializer;

// Attach streams or open files, then: `Initialize` (optional), `Start`, `Process` while `IsMore`,
// `Stop`, `Close`. `Run` does it all. A call whose state holds already answers TRUE, and one that
// answers FALSE has recorded why. All work is done inside these calls, on the caller's thread.
class KSTKCProcessor : public KSTKCError {
public:
    // Owns `primary`. With null, as after a failed allocation, the steps fail with
    // `keErrorNoMemory`.
    explicit KSTKCProcessor(KSCProcessor* primary);
    ~KSTKCProcessor() override;
    KSTKCProcessor(const KSTKCProcessor&) = delete;
    KSTKCProcessor& operator=(const KSTKCProcessor&) = delete;

    // `Go`, and `Close` only if that succeeded.
    virtual boolean_t Run();

    // `Start`, `Process` to the end, `Stop`. A failed step leaves the processor started. To go
    // through the same files again, `Close` first. It waits for as long as a stream does, so each
    // needs a writer and a reader that these steps drive.
    virtual boolean_t Go();

    virtual boolean_t Initialize();

    // Stops first, and does not close when that fails.
    virtual boolean_t Close();

    // Initializes first.
    virtual boolean_t Start();
    virtual boolean_t Stop();

    // One step, which never waits. Fails with `keErrorWrongState` unless started.
    virtual boolean_t Process();

    virtual boolean_t IsMore();
    virtual boolean_t IsStarted() const;
    virtual boolean_t IsInitialized() const;

    // For initializing step by step while showing progress; null when this processor needs no such
    // thing. The caller deletes it, and does so before this processor.
    virtual KSTKCProcessorInitializer* CreateInitializer();

protected:
    // What the life cycle drives: the first processor alone, or the manager of the whole pipeline.
    KSCProcessor* GetPrimary() const { return m_pPrimary; }

    boolean_t IsInitializerActive() const;
    boolean_t IsProcessorManager() const;

    // Puts it last in the pipeline, unstarted, and owns it unless it answers FALSE.
    boolean_t AddSecondaryProcessor(KSCProcessor* processor);

    // The processor is the caller's again. FALSE, without an error, when it is not in the pipeline.
    boolean_t RemoveSecondaryProcessor(KSCProcessor* processor);

    // The replacement goes last in a pipeline. Unless it is deleted, the other is the caller's
    // again. Fails with `keErrorInternal` when either is null or there is no primary.
    boolean_t ReplaceProcessor(KSCProcessor* replaced, KSCProcessor* replacement,
                               boolean_t deleteReplaced);

private:
    friend class KSTKCProcessorManager;

    // Adds what this object drives at the moment, unless it is there already.
    virtual boolean_t AddPrimaryTo(KSCProcessorMgr& manager) const;

    boolean_t CheckPrimary() const;
    boolean_t HandOverToManager();

    KSCProcessor* m_pPrimary;  // owned, unless it is the manager
    std::unique_ptr<KSCProcessorMgr> m_pManager;
};

// Run it like any processor, and ask for the progress between the steps.
class KSTKCProcessorInitializer : public KSTKCProcessor {
public:
    // Owns the initializer and borrows its owner.
    KSTKCProcessorInitializer(KSCProcessorInitializer* initializer, KSTKCProcessor* owner);

    // Initializes the owner first; `keErrorInternal` without one.
    boolean_t Initialize() override;

    // Hundredths of a percent, from 0 to `GetProgressMax`.
    int GetProgress();
    int GetProgressMax();

private:
    KSTKCProcessor* m_pOwner;
};
