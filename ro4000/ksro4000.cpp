// The chip's identity, host control, semaphore and detection.
#include "common/ksro4000.h"

using namespace ro4000;

namespace {

constexpr char gkszName[] = "RO4000";
constexpr uint32_t gknSemaphorePollMs = 10;

// The top of the state code, the device id and bit 3.
constexpr uint32_t gknHCtlIdentityMask = 0xF00000F8;

constexpr uint32_t gknWBus8Probe = 0x40000000 | gknWBus8SeriesB;

constexpr struct {
    uint32_t index;
    uint32_t value;
} gkaRevisionTestOperands[] = {{4, 0x7F80817E}, {5, 0x80808080}};

// Polls the semaphore bit until it has the wanted value. It is read at least once, so a limit of 0
// still succeeds if the bit is already right.
boolean_t SemaphoreWait(KSCDeviceRO4000& chip, bool wanted, uint32_t milliseconds) {
    for (uint32_t left = milliseconds; static_cast<bool>(chip.SemaphoreGet()) != wanted;
         left -= gknSemaphorePollMs) {
        if (!chip.Status())
            return FALSE;
        // Tested before the subtraction, so the unsigned count cannot wrap. A limit of 25 goes to
        // 15 and then 5, and times out after two waits of 10 ms.
        if (left <= gknSemaphorePollMs)
            return kclFail(keErrorHardwareTimeout);
        chip.MicrosecondsWait(gknSemaphorePollMs * 1000);
    }
    // The wanted value may have come from a read that was not acknowledged, so the status has the
    // last word.
    return chip.Status();
}

}  // namespace

KSCDeviceRO4000::KSCDeviceRO4000(CInterface* host, char letter, uint32_t deviceID)
    : KSCDeviceCPU(gkszName), m_rChip{host, letter, deviceID} {}

KSCDeviceRO4000::KSCDeviceRO4000(const KSCDeviceRO4000& other)
    : KSCNameable(other), KSCDeviceCPU(other) {
    Copy(other);
}

void KSCDeviceRO4000::Copy(const KSCDeviceRO4000& other) {
    m_rChip = other.m_rChip;
    // A bus reaches its chip through a pointer, so the mark is copied by itself and the bus object
    // is not assigned.
    m_bus.CopyMark(other.m_bus);
    m_speed = other.m_speed;
}

boolean_t KSCDeviceRO4000::IsA(teKSClassID id) const {
    return kclIsA<KSCDeviceCPU>(*this, id);
}

teKSClassID KSCDeviceRO4000::GetClassID() const {
    return keClassDeviceRO4000;
}

// ---- Detection and host control ----

boolean_t KSCDeviceRO4000::CheckDetected(KSCCallSite site) const {
    return IsDetected() || kclFail(keErrorDevice, nullptr, site);
}

void KSCDeviceRO4000::HstCtlSet(uint32_t value) {
    // The board option decides bit 3 in every write made here. A caller can therefore write back a
    // value it has read, or a bare state code, without disturbing that bit.
    const uint32_t bit3 = GetOptions().hostControlBit3 ? gknHCtlBit3 : 0;
    WordWrite(gknRegHCtl, (value & ~gknHCtlBit3) | bit3);
}

boolean_t KSCDeviceRO4000::IsIRClear() {
    return (WordRead(gknRegHCtl) & gknHCtlPCLoad) == 0;
}

KSCDeviceRO4000::teState KSCDeviceRO4000::StateGet() {
    return static_cast<teState>(WordRead(gknRegHCtl) >> gknHCtlStateShift);
}

void KSCDeviceRO4000::StateSet(teState state, uint32_t bits) {
    // Control bits not passed in `bits` are written as 0, apart from bit 3, which HstCtlSet
    // supplies. A caller that wants to keep a mode must pass it again.
    HstCtlSet(state << gknHCtlStateShift | bits);
}

// ---- The semaphore ----

boolean_t KSCDeviceRO4000::SemaphoreGet() {
    return (WordRead(gknRegHCtl) & gknHCtlSemaphore) != 0;
}

boolean_t KSCDeviceRO4000::SemaphoreGetAndClear() {
    return (WordRead(gknRegSemaphore) & 1) != 0;
}

void KSCDeviceRO4000::SemaphoreSet() {
    WordWrite(gknRegSemaphore, 1);
}

void KSCDeviceRO4000::SemaphoreClear() {
    WordWrite(gknRegSemaphore, 0);
}

boolean_t KSCDeviceRO4000::SemaphoreSetWait(uint32_t milliseconds) {
    return SemaphoreWait(*this, true, milliseconds);
}

boolean_t KSCDeviceRO4000::SemaphoreClearWait(uint32_t milliseconds) {
    return SemaphoreWait(*this, false, milliseconds);
}

// ---- Detection ----

uint32_t KSCDeviceRO4000::ChipIDGet() {
    const bool inChip = GetOptions().deviceIDEnable;
    // Without the option the number given at construction stands in for the one in the chip.
    return (inChip ? WordRead(gknRegHCtl) >> gknHCtlIDShift : GetDeviceID()) & gknDeviceIDMask;
}

// Writes a halt state with the expected identity and checks that it reads back, so the chip is
// left halted. A missing acknowledge stays marked for the caller to collect with Status.
boolean_t KSCDeviceRO4000::IsRespondingToDeviceID() {
    const trOptions& options = GetOptions();
    uint32_t expected = keStateHalt << gknHCtlStateShift;
    if (options.deviceIDEnable)
        expected |= (GetDeviceID() & gknDeviceIDMask) << gknHCtlIDShift;
    if (options.hostControlBit3)
        expected |= gknHCtlBit3;

    HstCtlSet(expected | (options.deviceIDEnable ? gknHCtlIDEnable : 0));
    return !IsNoAcknowledge() && (WordRead(gknRegHCtl) & gknHCtlIdentityMask) == expected;
}

boolean_t KSCDeviceRO4000::DeviceIDSet() {
    // RejectReading looks at the acknowledge first, so an absent chip is reported as such and not
    // as a mismatch.
    return IsRespondingToDeviceID() ? Status() : RejectReading(keErrorDevice, "HCtl mismatch");
}

boolean_t KSCDeviceRO4000::ChipDetect() {
    m_rChip.revision = keRevisionUndetected;
    m_bus.ForgetMark();  // a chip that was missing last time may be there now
    GetInterface()->ResetLineSet(TRUE);
    if (!IsRespondingToDeviceID())
        return FALSE;
    const teRevision revision = ReadRevision();
    // ReadRevision may have left a provisional revision in the chip. This line replaces it, and a
    // read that was not acknowledged makes the chip undetected again.
    m_rChip.revision = Status() ? revision : keRevisionUndetected;
    return IsDetected();
}

KSCDeviceRO4000::teRevision KSCDeviceRO4000::ReadRevision() {
    // A nonzero step counts on from B1, so 1 gives the revision code right after B1. Zero is
    // shared by A2, B0 and B1, which the probe below separates.
    const uint32_t step = WordRead(gknRegVBControl) >> gknVBStepShift & gknVBStepMask;
    if (step != 0)
        return static_cast<teRevision>(keRevisionB1 + step);
    // If the series B bit does not stay set after this write, the chip is an A2.
    WordWrite(gknRegWBus8, gknWBus8Probe);
    return WordRead(gknRegWBus8) & gknWBus8SeriesB ? RunRevisionTest() : keRevisionA2;
}

// B0 and B1 differ only in the result of one instruction.
KSCDeviceRO4000::teRevision KSCDeviceRO4000::RunRevisionTest() {
    m_rChip.revision = keRevisionB0;  // the CPU of an undetected chip would refuse the test
    if (!ChipReset(TRUE))
        return keRevisionUndetected;
    for (const auto& operand : gkaRevisionTestOperands) {
        if (!RMem().Value32Write(operand.index, operand.value))
            return keRevisionUndetected;
    }
    // The operands are in place, so one instruction is run and its result fetched from a register.
    // A failure on the way gives undetected, not a guess between B0 and B1.
    uint32_t result = 0;
    if (!CPUSingleInstRun(gknOpRevisionTest) || !CPUWait() ||
        !RMem().Block32Read(gknRevisionTestRegister, &result, 1))
        return keRevisionUndetected;
    return result == gknRevisionTestB1 ? keRevisionB1 : keRevisionB0;
}
