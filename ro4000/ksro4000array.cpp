/*
 * Creates a set of chips on one host interface and resets or clears them together. ClearMemory
 * resets the chips, starts a clearing program on each, and only then waits, so that they work at
 * the same time. The program signals its end through the semaphore, and one time limit covers the
 * whole set. Slots may be null, and the loops pass over them.
 */
#include "common/ksro4000array.h"

#include <algorithm>

#include "common/ksalloc.h"
#include "common/ksro4000prog.h"

using namespace ro4000;

namespace {

// In microseconds.
constexpr uint32_t gknClearFirstWait = 100000;
constexpr uint32_t gknClearPoll = 10000;
constexpr uint32_t gknClearLimit = 1000000;

boolean_t StartClearing(KSCDeviceRO4000& chip) {
    return chip.IMem().Block32Write(0, gkaClearProgram.data(), gkaClearProgram.size()) &&
           chip.Run();
}

// `elapsed` is shared by all the chips, which clear side by side.
boolean_t AwaitClearing(KSCDeviceRO4000& chip, uint32_t& elapsed) {
    // The count starts at 100000 and grows by 10000, so all chips together get at most 90 polls
    // before the limit.
    for (; !chip.SemaphoreGet(); elapsed += gknClearPoll) {
        if (elapsed >= gknClearLimit) {
            return chip.Status() &&
                   kclFailPrintf(keErrorHardwareTimeout, "VRP #%u failed to clear DMEM",
                                 chip.GetDeviceID() & gknDeviceIDMask);
        }
        chip.MicrosecondsWait(gknClearPoll);
    }
    // A chip that has gone may read as all ones, semaphore included.
    return chip.Status();
}

}  // namespace

KSCDeviceRO4000::CArray::CArray(uint32_t count, CInterface* host, const uint32_t* deviceIDs)
    : m_pHost(host) {
    // If this fails the array stays empty, and Reset and ClearMemory then succeed with nothing to
    // do.
    if (!kclTryAlloc([&] { m_chips.resize(count); }))
        return;
    for (uint32_t index = 0; index < count; ++index) {
        const char letter = static_cast<char>('A' + index);
        m_chips[index] = kclNew<KSCDeviceRO4000>(host, letter, deviceIDs[index]);
    }
}

void KSCDeviceRO4000::CArray::GetDeviceIDs(uint32_t* ids, uint32_t count) const {
    if (!ids)
        return;
    for (uint32_t index = 0; index < count; ++index) {
        const KSCDeviceRO4000* chip = (*this)[index];
        ids[index] = chip ? chip->GetDeviceID() : 0;
    }
}

boolean_t KSCDeviceRO4000::CArray::Reset() {
    for (const auto& chip : m_chips) {
        // A chip not found earlier gets another chance. If it is still missing, that is no
        // failure: the loop below passes over it.
        if (chip && !chip->IsDetected()) {
            const KSCErrorProbe probe;
            chip->ChipDetect();
        }
    }
    return std::all_of(m_chips.begin(), m_chips.end(), [](const auto& chip) {
        return !chip || !chip->IsDetected() || chip->Reset();
    });
}

boolean_t KSCDeviceRO4000::CArray::ClearMemory() {
    if (m_chips.empty())
        return TRUE;
    if (!Reset())
        return FALSE;
    for (const auto& chip : m_chips) {
        // An undetected chip gets through Reset but fails here, because Run refuses it.
        if (chip && !StartClearing(*chip))
            return FALSE;
    }
    m_pHost->MicrosecondsWait(gknClearFirstWait);
    uint32_t elapsed = gknClearFirstWait;
    for (const auto& chip : m_chips) {
        if (chip && !AwaitClearing(*chip, elapsed))
            return FALSE;
    }
    return TRUE;
}
