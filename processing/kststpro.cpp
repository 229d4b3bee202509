/*
 * Runs a test one iteration at a time, calling its two hooks again and again until they report
 * completion. EvProcess clears the progress, asks whether to go on, then drives the initialize
 * phase and the process phase, which share the test's step counter and skip flag. Step turns a
 * stop request or a failed hook into FALSE, and the iteration then stays uncounted. The free
 * functions at the end wrap a memory test in a temporary tester.
 */
#include "common/kststpro.h"

#include <algorithm>

#include "common/kserror.h"
#include "common/kstime.h"

namespace {

// Progress is shown when it has grown by `step`, or after `interval` ticks.
struct trCadence {
    int step;
    uint32_t interval;
};

// After a show at 30 percent, this one waits for 31 percent or a quarter of a second, the coarse
// one for 40 percent or a full second.
constexpr trCadence gkrFine = {gknPercentFull / 100, gknTicksPerSecond / 4};
constexpr trCadence gkrCoarse = {gknPercentFull / 10, gknTicksPerSecond};

}  // namespace

boolean_t KSCTester::IsMore() {
    return m_pTestable && m_pTestable->GetIterationsDone() < m_pTestable->GetIterations();
}

boolean_t KSCTester::EvInitialize() {
    return m_pTestable ? m_pTestable->Initialize() : kclFail(keErrorUnsupported);
}

boolean_t KSCTester::EvClose() {
    return !m_pTestable || m_pTestable->Close();
}

boolean_t KSCTester::EvProcess() {
    if (!m_pTestable)
        return kclFail(keErrorUnsupported);
    KSCTestable& test = *m_pTestable;

    m_nInitializeProgress = 0;
    m_nProcessProgress = 0;
    test.m_stepText.Init();
    if (!EvMoreAsk())
        return kclFail(keErrorTestFailed);

    if (!test.IsSkipping() && !RunInitializePhase())
        return FALSE;
    // The initialize phase may have set the skip flag, so it is tested again. A skipped iteration
    // still counts as done, and the flag is cleared below so that it does not carry over.
    if (!test.IsSkipping()) {
        if (!RunProcessPhase())
            return FALSE;
        EvStopShow();
    }
    ++test.m_uIterationsDone;
    test.SetSkipping(FALSE);
    return TRUE;
}

void KSCTester::BeginPhase(bool initializePhase) {
    m_bInitializePhase = initializePhase;
    m_nLastShown = 0;
    m_pTestable->IterationReset();
}

boolean_t KSCTester::Step(int (KSCTestable::*hook)(), int& progress) {
    if (EvIsStop())
        return kclFail(keErrorTestFailed);
    // The cap lets the process loop recognise completion by equality even when a hook overshoots.
    progress = std::min((m_pTestable->*hook)(), KSCTestable::gknPhaseComplete);
    return progress != KSCTestable::gknPhaseFailed;
}

void KSCTester::ShowProgress(int progress) {
    EvProgressShow();
    m_nLastShown = progress;
}

boolean_t KSCTester::RunInitializePhase() {
    KSCTestable& test = *m_pTestable;
    int& progress = m_nInitializeProgress;

    BeginPhase(true);
    for (; progress < KSCTestable::gknPhaseComplete; ++test.m_uSteps) {
        if (!Step(&KSCTestable::SubInitialize, progress))
            return FALSE;
        if (test.IsSkipping())
            break;
        // The hook has already run once here, so a step text it sets is in place when the display
        // starts.
        if (test.GetSteps() == 0)
            EvStartShow();
        if (progress != m_nLastShown)
            ShowProgress(progress);
    }
    return TRUE;
}

boolean_t KSCTester::RunProcessPhase() {
    KSCTestable& test = *m_pTestable;
    int& progress = m_nProcessProgress;
    const trCadence cadence = test.IsProgressCoarse() ? gkrCoarse : gkrFine;
    // Zero makes the first step show, whatever its progress.
    uint32_t nextShowTicks = 0;

    BeginPhase(false);
    for (; progress < KSCTestable::gknPhaseComplete; ++test.m_uSteps) {
        if (!Step(&KSCTestable::SubProcess, progress))
            return FALSE;
        if (test.IsSkipping())
            break;
        if (progress == KSCTestable::gknPhaseComplete || progress >= m_nLastShown + cadence.step ||
            test.GetElapsedTicks() >= nextShowTicks) {
            ShowProgress(progress);
            nextShowTicks = test.GetElapsedTicks() + cadence.interval;
        }
    }
    return TRUE;
}

// ---- The memory test in one call ----

boolean_t kclMemoryFill(const trKCLMemory* memory, const KSCFill* fill) {
    if (!fill)
        return kclFail(keErrorBadArgument);
    KSCTestMemory test(memory);
    test.Fill() = *fill;
    return KSCTester(&test).Run();
}

boolean_t kclMemoryClear(const trKCLMemory* memory, boolean_t verify) {
    KSCFill zeros;
    zeros.SetType(keFill00);
    zeros.SetVerify(verify);
    return kclMemoryFill(memory, &zeros);
}

boolean_t kclMemoryDependencyTest(const trKCLMemory*, const trKCLMemory*) {
    return kclFail(keErrorUnsupported);
}
