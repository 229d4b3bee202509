// The programs that one chip runs for the host: the DRAM copy and the clock measurement.
#include "common/ksro4000prog.h"

#include <cstdio>

#include "common/ksro4000.h"

using namespace ro4000;

namespace {

constexpr uint32_t gknSecond = 1000000;  // in microseconds, like the other times
// With the limit below, CopyDMemFrom looks at the semaphore after one second and then ten times a
// second until two seconds have passed.
constexpr uint32_t gknCopyPoll = gknSecond / 10;
constexpr uint32_t gknCopyLimit = 2 * gknSecond;

constexpr uint32_t gknSpeedTests = 3;
constexpr uint32_t gknSpeedPasses = 3;
// Counted after the best result itself, so three equal counts in a row end a test early.
constexpr uint32_t gknSameResultsEnough = 2;
constexpr uint32_t gknClosePercent = 5;

}  // namespace

boolean_t KSCDeviceRO4000::CopyDMemFrom(KSCDeviceRO4000* source) {
    if (!source)
        return kclFail(keErrorBadArgument);
    // Chips are compared by id and not by pointer, so two objects for the same chip also count as
    // already copied.
    if (source->GetDeviceID() == GetDeviceID())
        return TRUE;
    // This chip does the work: it gets the program and the id of the chip to read from, and then
    // runs. The program takes the place of what was at the start of its IMem.
    if (!Reset() || !IMem().Block32Write(0, gkaCopyProgram.data(), gkaCopyProgram.size()) ||
        !RMem().Value32Write(gknCopySourceRegister, source->GetDeviceID()) || !Run())
        return FALSE;

    MicrosecondsWait(gknSecond);
    for (uint32_t elapsed = gknSecond; !SemaphoreGet(); elapsed += gknCopyPoll) {
        // A chip that has stopped acknowledging is reported as such, and as a timeout otherwise.
        if (elapsed >= gknCopyLimit)
            return RejectReading(keErrorHardwareTimeout);
        MicrosecondsWait(gknCopyPoll);
    }
    return Reset();
}

boolean_t KSCDeviceRO4000::CountCyclesOfOneSecond(uint32_t& cycles) {
    // The program has to start from its beginning, or the count would not cover the whole second.
    if (!CPUPCReset())
        return FALSE;
    StateSet(keStateRun);
    MicrosecondsWait(gknSecond);
    // The chip is halted before the register is read, so that the count no longer moves. Cycles in
    // one second are the speed in hertz.
    StateSet(keStateHalt);
    return Status() && RMem().Block32Read(gknSpeedCountRegister, &cycles, 1);
}

// A wait can only be too long, so the lowest count is the best.
boolean_t KSCDeviceRO4000::CPUSpeedTest() {
    std::array<uint32_t, gkaSpeedProgram.size()> saved;
    // The words are read before the program replaces them, and are put back once the passes are
    // done.
    if (!IMem().Block32Read(0, saved.data(), saved.size()) ||
        !IMem().Block32Write(0, gkaSpeedProgram.data(), gkaSpeedProgram.size()))
        return FALSE;

    trSpeed& speed = m_rChip.speed;
    // Starts from the result of earlier tests, so repeated calls can only lower the speed or
    // confirm it. 0 means that there is none yet.
    uint32_t best = speed.hertz;
    for (uint32_t pass = 0; pass < gknSpeedPasses; ++pass) {
        uint32_t cycles = 0;
        if (!CountCyclesOfOneSecond(cycles))
            return FALSE;
        if (best == 0 || cycles < best) {
            best = cycles;
            speed.sameResults = 0;
        } else if (cycles > best) {
            // With a best of 1000, a count of 1040 gives 40 * 100 / 1000 = 4 and is close, while
            // 1050 gives 5 and is not.
            if ((cycles - best) * 100 / best < gknClosePercent)
                ++speed.closeResults;
        } else if (++speed.sameResults >= gknSameResultsEnough) {
            break;
        }
    }

    if (!IMem().Block32Write(0, saved.data(), saved.size()) || !Reset())
        return FALSE;
    // Stored after the saved words are back and the chip is reset, so a failed test leaves the
    // earlier speed in place.
    speed.hertz = best;
    return TRUE;
}

uint32_t KSCDeviceRO4000::CPUSpeedGet() {
    trSpeed& speed = m_rChip.speed;
    // Takes the nominal speed without running anything on the chip.
    if (GetOptions().safeSpeed) {
        speed.hertz = gknNominalSpeed;
        std::fputs("(safe)...", stdout);
        return speed.hertz;
    }
    // The first three successful calls measure, and later ones return the stored speed. A failed
    // test gives 0 and is not counted, so the next call tries again.
    if (speed.tests < gknSpeedTests) {
        if (!WithContextSaved([this] { return CPUSpeedTest(); }))
            return 0;
        ++speed.tests;
    }
    std::fputs(speed.closeResults  ? "close"
               : speed.sameResults ? "accurate"
                                   : "inaccurate",
               stdout);
    return speed.hertz;
}
