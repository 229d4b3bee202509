// Test bodies, for checking hardware and the system. A `KSCTester` drives one.
#pragma once

#include <memory>

#include "common/ksbuffer.h"
#include "common/ksfill.h"
#include "common/ksmemdesc.h"
#include "common/ksnameable.h"
#include "common/ksnumber.h"
#include "common/ksstring.h"

// A test runs in iterations. Each has an initialize phase and a process phase, and the hook of a
// phase is called step by step until it answers `gknPhaseComplete` or `gknPhaseFailed`; anything
// between is its progress.
class KSCTestable : public KSCNameable {
public:
    static constexpr int gknPhaseComplete = gknPercentFull;
    static constexpr int gknPhaseFailed = -1;  // with an error recorded

    // Whether the test is ready to run. It is for callers: the tester does not ask.
    virtual boolean_t Init() { return TRUE; }

    boolean_t Initialize() { return EvInitialize(); }
    boolean_t Close() { return EvClose(); }
    int SubInitialize() { return EvSubInitialize(); }

    // Takes the phase's elapsed time first.
    int SubProcess();

    // Begins a phase: no result, no steps, and the time budget from now on.
    void IterationReset();

    // ---- Settings ----

    KSCFill& Fill() { return m_fill; }
    const KSCFill& Fill() const { return m_fill; }

    uint32_t GetIterations() const { return m_uIterations; }
    void SetIterations(uint32_t count) { m_uIterations = count; }

    // For each phase, in tests that run by the clock.
    uint32_t GetBudgetSeconds() const { return m_uBudgetSeconds; }
    void SetBudgetSeconds(uint32_t seconds) { m_uBudgetSeconds = seconds; }

    // Progress is shown every 10 % or second, instead of every 1 % or quarter of a second.
    boolean_t IsProgressCoarse() const { return m_bCoarseProgress; }
    void SetProgressCoarse(boolean_t coarse) { m_bCoarseProgress = coarse; }

    // ---- Where the test stands ----

    // What this iteration does, and what came of its present phase.
    const KSCString& GetStepText() const { return m_stepText; }
    const KSCString& GetResultText() const { return m_resultText; }

    // No tester resets it: to run a test again, set it to 0.
    uint32_t GetIterationsDone() const { return m_uIterationsDone; }
    void SetIterationsDone(uint32_t count) { m_uIterationsDone = count; }

    // Skips what is left of this iteration.
    boolean_t IsSkipping() const { return m_bSkip; }
    void SetSkipping(boolean_t skip) { m_bSkip = skip; }

    // Of the present phase.
    uint32_t GetSteps() const { return m_uSteps; }
    uint32_t GetStartTicks() const { return m_uStartTicks; }
    uint32_t GetElapsedTicks() const { return m_uElapsedTicks; }
    uint32_t GetElapsedSeconds() const { return m_uElapsedSeconds; }
    uint32_t GetBudgetTicks() const { return m_uBudgetTicks; }

protected:
    virtual boolean_t EvInitialize() { return TRUE; }
    virtual boolean_t EvClose() { return TRUE; }
    virtual int EvSubInitialize() = 0;
    virtual int EvSubProcess() = 0;

    // Sets the skip flag, and answers `progress` for the hook to return.
    int Skip(int progress = 0);

    KSCString m_stepText;
    KSCString m_resultText;

private:
    friend class KSCTester;

    KSCFill m_fill;
    boolean_t m_bSkip = FALSE;
    boolean_t m_bCoarseProgress = FALSE;
    uint32_t m_uIterations = 0;
    uint32_t m_uIterationsDone = 0;
    uint32_t m_uBudgetSeconds = 0;
    uint32_t m_uBudgetTicks = 0;
    uint32_t m_uSteps = 0;
    uint32_t m_uStartTicks = 0;
    uint32_t m_uElapsedTicks = 0;
    uint32_t m_uElapsedSeconds = 0;
};

// Calls a function once in each iteration; a function that fails records its own error.
class KSCTestSimple : public KSCTestable {
public:
    using Function = boolean_t (*)(uintptr_t argument);

    KSCTestSimple(Function function, uintptr_t argument)
        : m_pFunction(function), m_uArgument(argument) {}

protected:
    int EvSubInitialize() override;
    int EvSubProcess() override { return gknPhaseComplete; }

private:
    Function m_pFunction;
    uintptr_t m_uArgument;
};

// Skips every iteration.
class KSCTestSkip : public KSCTestable {
public:
    KSCTestSkip() { SetSkipping(TRUE); }

protected:
    int EvSubInitialize() override { return Skip(gknPhaseComplete); }
    int EvSubProcess() override { return Skip(gknPhaseComplete); }
};

// One iteration, or pass, for each of the nine fill types. A pass whose type is in the set that
// `Fill()` holds at `Initialize` writes its pattern over the region and, if the fill's verify
// switch is on, reads it back. Meanwhile `Fill()` holds the type of the pass.
class KSCTestMemory : public KSCTestable {
public:
    using Describer = boolean_t (*)(trKCLMemory* memory, uint32_t index);

    KSCTestMemory() { Reset(); }

    // Where these get no description they record `keErrorTestSetup`, and `Init` fails.
    explicit KSCTestMemory(const trKCLMemory* memory);
    KSCTestMemory(Describer describe, uint32_t index);

    // Nine iterations, and no region.
    void Reset();

    // Copies the record and takes its name.
    boolean_t Memory(const trKCLMemory* memory);
    const trKCLMemory& Memory() const { return m_rMemory; }

    boolean_t Init() override;

protected:
    boolean_t EvInitialize() override;
    boolean_t EvClose() override;
    int EvSubInitialize() override;
    int EvSubProcess() override;

private:
    struct trElement;
    struct trDirection;

    uint32_t SelectPassType();
    bool IsPassIndexed() const;
    boolean_t CheckAccess(const trDirection& direction) const;
    void RewindPass();
    void GeneratePattern(uint32_t start, uint32_t count);
    boolean_t Transfer(const trDirection& direction, KSCBuffer& buffer, uint32_t count) const;
    uint32_t PrepareBlock();
    int FinishBlock(const trDirection& direction, boolean_t succeeded, uint32_t count);

    static const trDirection gkrWriting;
    static const trDirection gkrReading;

    trKCLMemory m_rMemory;
    const trElement* m_pElement = nullptr;
    std::unique_ptr<KSCBuffer> m_pExpected;
    std::unique_ptr<KSCBuffer> m_pReadBack;
    uint32_t m_uFirst = 0;
    uint32_t m_uTotal = 0;
    uint32_t m_uDone = 0;
    uint32_t m_uPerBlock = 0;
    uint32_t m_uPassTypes = 0;
};
