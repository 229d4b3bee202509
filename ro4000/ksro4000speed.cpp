// The clock measurement, which one chip runs for the host.
#include "common/ksro4000speed.h"

#include <cstdio>

#include "common/ksro4000.h"
#include "common/ksro4000prog.h"

using namespace ro4000;

namespace {

constexpr uint32_t gknSpeedTests = 3;
constexpr uint32_t gknSpeedPasses = 3;
constexpr uint32_t gknSameResultsEnough = 2;
constexpr uint32_t gknClosePercent = 5;

boolean_t CountCyclesOfOneSecond(KSCDeviceRO4000& chip, uint32_t& cycles) {
    if (!chip.CPUPCReset())
        return FALSE;
    chip.StateSet(KSCDeviceRO4000::keStateRun);
    chip.MicrosecondsWait(gknSecond);
    chip.StateSet(KSCDeviceRO4000::keStateHalt);
    return chip.Status() && chip.RMem().Block32Read(gknSpeedCountRegister, &cycles, 1);
}

}  // namespace

boolean_t KSCDeviceRO4000Speed::Test(KSCDeviceRO4000& chip) {
    std::array<uint32_t, gkaSpeedProgram.size()> saved;
    if (!chip.IMem().Block32Read(0, saved.data(), saved.size()) ||
        !chip.IMem().Block32Write(0, gkaSpeedProgram.data(), gkaSpeedProgram.size()))
        return FALSE;

    uint32_t best = m_uHertz;
    for (uint32_t pass = 0; pass < gknSpeedPasses; ++pass) {
        uint32_t cycles = 0;
        if (!CountCyclesOfOneSecond(chip, cycles))
            return FALSE;
        if (best == 0 || cycles < best) {
            best = cycles;
            m_uSameResults = 0;
        } else if (cycles > best) {
            if ((cycles - best) * 100 / best < gknClosePercent)
                ++m_uCloseResults;
        } else if (++m_uSameResults >= gknSameResultsEnough) {
            break;
        }
    }

    if (!chip.IMem().Block32Write(0, saved.data(), saved.size()) || !chip.Reset())
        return FALSE;
    m_uHertz = best;
    return TRUE;
}

uint32_t KSCDeviceRO4000Speed::Get(KSCDeviceRO4000& chip, bool safe) {
    if (safe) {
        m_uHertz = gknNominalSpeed;
        std::fputs("(safe)...", stdout);
        return m_uHertz;
    }
    if (m_uTests < gknSpeedTests) {
        if (!chip.WithContextSaved([&] { return Test(chip); }))
            return 0;
        ++m_uTests;
    }
    std::fputs(m_uCloseResults ? "close" : m_uSameResults ? "accurate" : "inaccurate", stdout);
    return m_uHertz;
}

boolean_t KSCDeviceRO4000::CPUSpeedTest() {
    return m_speed.Test(*this);
}

uint32_t KSCDeviceRO4000::CPUSpeedGet() {
    return m_speed.Get(*this, GetOptions().safeSpeed);
}
