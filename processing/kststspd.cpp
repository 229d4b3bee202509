/*
 * Measures how fast a file can be written and read by moving one buffer repeatedly until a time
 * budget is used up. Two iterations serve as the passes, and IsReadPass tells which one is
 * current. In each, EvSubInitialize names the pass and opens the file in two steps, then
 * EvSubProcess moves a buffer per call and adds to the byte count from which ReportRate works out
 * the result.
 */
#include "common/kststspd.h"

#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/ksfilbin.h"
#include "common/kssrt.h"

namespace {

constexpr uint32_t gknPasses = 2;
constexpr uint32_t gknBudgetSecondsMin = 10;
constexpr uint32_t gknBudgetSecondsMax = 300;
constexpr uint32_t gknBufferSizeMin = 1024;
constexpr uint32_t gknStepTextSize = 40;
constexpr uint32_t gknResultTextSize = 128;

constexpr int gknTextWritePass = 0xF700;
constexpr int gknTextReadPass = 0xF701;
constexpr int gknTextRate = 0xF702;

}  // namespace

KSCTestDiskSpeed::KSCTestDiskSpeed(KSCFileBinary* file, uint32_t size, boolean_t readPass,
                                   boolean_t writePass)
    : m_pFile(file), m_uSize(size), m_bReadPass(readPass), m_bWritePass(writePass) {
    SetProgressCoarse(TRUE);
    SetIterations(gknPasses);
}

boolean_t KSCTestDiskSpeed::EvInitialize() {
    if (GetBudgetSeconds() < gknBudgetSecondsMin || GetBudgetSeconds() > gknBudgetSecondsMax)
        return kclFail(keErrorRange);
    if (m_uSize < gknBufferSizeMin)
        return kclFail(keErrorNoMemory);
    if (!m_pFile)
        return kclFail(keErrorBadArgument);

    m_pBuffer = kclNew<KSCBuffer>(m_uSize);
    if (!m_pBuffer || !m_pBuffer->Pointer())
        return kclFail(keErrorNoMemory);
    // What the heap held before must not end up on the disk.
    m_pBuffer->Clear();
    return TRUE;
}

boolean_t KSCTestDiskSpeed::EvClose() {
    m_pBuffer.reset();
    return TRUE;
}

int KSCTestDiskSpeed::EvSubInitialize() {
    if (GetSteps() == 0) {
        // A read pass needs an existing file as well as the caller's wish, a write pass just the
        // wish.
        if (IsReadPass() ? !m_bReadPass || !m_pFile->Exists() : !m_bWritePass)
            return Skip();
        char name[gknStepTextSize];
        grKCLSRTable.Load(name, sizeof name, IsReadPass() ? gknTextReadPass : gknTextWritePass);
        m_stepText = name;
        // Returning 0 ends the first step, so the tester can show the name before the second step
        // opens the file.
        return 0;
    }

    m_uBytes = 0;
    // The file may still be open from the write pass, so it is closed before it is opened for
    // reading.
    const boolean_t opened = IsReadPass()
                                 ? m_pFile->EvClose() && m_pFile->OpenFor(KSCFile::keAccessRead)
                                 : m_pFile->OpenFor(KSCFile::keAccessWrite);
    return opened ? gknPhaseComplete : gknPhaseFailed;
}

int KSCTestDiskSpeed::EvSubProcess() {
    if (GetElapsedSeconds() < GetBudgetSeconds()) {
        if (!(IsReadPass() ? ReadRound() : WriteBuffer()))
            return gknPhaseFailed;
        const uint32_t moved = IsReadPass() ? m_pBuffer->GetFullness() : m_uSize;
        m_uBytes += moved;
        // A short read falls through and ends the pass early, with its bytes already counted.
        if (moved == m_uSize)
            return static_cast<int>(kclProgressGet(GetElapsedTicks(), GetBudgetTicks()));
    }
    ReportRate();
    return gknPhaseComplete;
}

// There is only one buffer, so an asynchronous file has to finish with it first.
boolean_t KSCTestDiskSpeed::Settle(boolean_t posted) {
    // The wait comes before the error check, because a posted request may fail only while it
    // completes.
    m_pFile->WaitForAllRequests();
    return posted && !m_pFile->HasError();
}

boolean_t KSCTestDiskSpeed::WriteBuffer() {
    m_pBuffer->Full(m_uSize);
    m_pBuffer->MarkReady();
    return Settle(m_pFile->Write(m_pBuffer.get()));
}

boolean_t KSCTestDiskSpeed::ReadBuffer() {
    m_pBuffer->MarkEmpty();
    return Settle(m_pFile->Read(m_pBuffer.get()));
}

// At the end of the file it starts over, so only a file shorter than the buffer reads short.
boolean_t KSCTestDiskSpeed::ReadRound() {
    if (!ReadBuffer())
        return FALSE;
    // With a 1024-byte buffer and a 2500-byte file, the third read gets 452 bytes, so the file is
    // rewound and a full 1024 are read.
    return m_pBuffer->GetFullness() == m_uSize || (m_pFile->Rewind() && ReadBuffer());
}

// Bits per microsecond are megabits per second.
void KSCTestDiskSpeed::ReportRate() {
    const uint32_t ticks = GetElapsedTicks();
    // 50,000,000 bytes in 10,000,000 ticks give 40 megabits per second. Converting first keeps the
    // multiplication out of integer range limits, and zero ticks give 0 instead of a division by
    // zero.
    const double rate = ticks > 0 ? static_cast<double>(m_uBytes) * 8.0 / ticks : 0.0;
    char text[gknResultTextSize];
    kclSRSPrintf(text, sizeof text, gknTextRate, rate);
    m_resultText = text;
}
