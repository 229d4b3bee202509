// The processor that drives a test body.
#pragma once

#include "common/kspro.h"
#include "common/kstst.h"

// Each `Process` runs one whole iteration. A derived class shows progress through the hooks, and
// lets the user stop, which fails the step with `keErrorTestFailed`.
class KSCTester : public KSCProcessor {
public:
    // Borrows the test; without one `Initialize` fails with `keErrorUnsupported`.
    explicit KSCTester(KSCTestable* testable) : m_pTestable(testable) {}

    boolean_t IsMore() override;

    KSCTestable* GetTestable() const { return m_pTestable; }

    // Which phase is running, and how far each has come in this iteration.
    boolean_t IsInInitializePhase() const { return m_bInitializePhase; }
    int GetInitializeProgress() const { return m_nInitializeProgress; }
    int GetProcessProgress() const { return m_nProcessProgress; }

    // During `EvProgressShow`, the progress that was shown before.
    int GetLastShownProgress() const { return m_nLastShown; }

protected:
    boolean_t EvInitialize() override;
    boolean_t EvProcess() override;
    boolean_t EvClose() override;

    // An iteration that is skipped in its first step shows nothing.
    virtual void EvStartShow() {}
    virtual void EvProgressShow() {}
    virtual void EvStopShow() {}

    // Asked before each iteration, and before each step.
    virtual boolean_t EvMoreAsk() { return TRUE; }
    virtual boolean_t EvIsStop() { return FALSE; }

private:
    void BeginPhase(bool initializePhase);
    boolean_t Step(int (KSCTestable::*hook)(), int& progress);
    void ShowProgress(int progress);
    boolean_t RunInitializePhase();
    boolean_t RunProcessPhase();

    KSCTestable* m_pTestable;
    bool m_bInitializePhase = false;
    int m_nInitializeProgress = 0;
    int m_nProcessProgress = 0;
    int m_nLastShown = 0;
};

// Runs the memory test with every type in the fill's set, so the last pattern stays in the memory.
boolean_t kclMemoryFill(const trKCLMemory* memory, const KSCFill* fill);

// Writes zeros.
boolean_t kclMemoryClear(const trKCLMemory* memory, boolean_t verify);

// Whether writing to one memory disturbs another. Always fails with `keErrorUnsupported`.
boolean_t kclMemoryDependencyTest(const trKCLMemory* first = nullptr,
                                  const trKCLMemory* second = nullptr);
