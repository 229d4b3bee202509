// The chip's identity, plain access, semaphore and detection.
#include "common/ksro4000.h"

#include <iterator>

using namespace ro4000;

namespace {

constexpr char gkszName[] = "RO4000";
constexpr uint32_t gknSemaphorePollMs = 10;

// The top of the state code, the device id and bit 3.
constexpr uint32_t gknHCtlIdentityMask = 0xF00000F8;

// ReadRevision writes this pattern and looks at whether the series B bit can be read back.
constexpr uint32_t gknWBus8Probe = 0x40000000 | gknWBus8SeriesB;

constexpr struct {
    uint32_t index;
    uint32_t value;
} gkaRevisionTestOperands[] = {{4, 0x7F80817E}, {5, 0x80808080}};

}  // namespace

KSCDeviceRO4000::trMemories::trMemories(KSCDeviceRO4000* chip)
    : a(chip),
      d(chip),
      i(chip),
      p(chip),
      q(chip),
      r(chip),
      s(chip),
      w(chip),
      z(chip),
      vaFIFO(chip),
      vbFIFO(chip),
      gBus(chip),
      wBus(chip) {}

// The chip record starts with the host, letter and id given here. ChipDetect finds out the
// revision later.
KSCDeviceRO4000::KSCDeviceRO4000(CInterface* host, char letter, uint32_t deviceID)
    : KSCDeviceCPU(gkszName), m_rChip{host, letter, deviceID} {
    Init();
}

KSCDeviceRO4000::KSCDeviceRO4000(const KSCDeviceRO4000& other)
    : KSCNameable(other), KSCDeviceCPU(other), m_rChip(other.m_rChip) {
    // The copied record brings along the detected revision, the measured speed and a missing
    // acknowledge that has not yet been reported.
    Init();
}

boolean_t KSCDeviceRO4000::IsA(teKSClassID id) const {
    return kclIsA<KSCDeviceCPU>(*this, id);
}

teKSClassID KSCDeviceRO4000::GetClassID() const {
    return keClassDeviceRO4000;
}

KSCDeviceRO4000Memory* KSCDeviceRO4000::GetMemoryByType(KSCDeviceRO4000Memory::teType type) {
    // The order must match the values of teType, which serve as the index. A type beyond the table
    // gives null.
    KSCDeviceRO4000Memory* const byType[] = {&AMem(),   &DMem(), &IMem(), &PMem(), &QMem(),
                                             &RMem(),   &SMem(), &WMem(), &ZMem(), &VAFIFO(),
                                             &VBFIFO(), &GBus(), &WBus()};
    return type < std::size(byType) ? byType[type] : nullptr;
}

// ---- Acknowledges ----

boolean_t KSCDeviceRO4000::PeekStatus() const {
    // Leaves the flag set, so the same missing acknowledge can still be reported by Status.
    return !m_rChip.noAcknowledge ||
           kclFailPrintf(keErrorHardwareTimeout, "Video chip %c does not acknowledge", GetLetter());
}

boolean_t KSCDeviceRO4000::Status() {
    // The flag is read before it is cleared, so one missing acknowledge fails one call. A caller
    // can make several accesses and ask once at the end, since the flag stays set in between.
    const boolean_t acknowledged = PeekStatus();
    m_rChip.noAcknowledge = false;
    return acknowledged;
}

boolean_t KSCDeviceRO4000::RejectReading(teError code, const char* extra, KSCCallSite site) {
    // Fails either way. If the chip did not acknowledge, that error is reported, because the
    // reading itself then means nothing. Otherwise the caller's code is used.
    return Status() && kclFail(code, extra, site);
}

boolean_t KSCDeviceRO4000::CheckDetected(KSCCallSite site) const {
    // The call site is passed on, so that the error names the caller and not this helper.
    return IsDetected() || kclFail(keErrorDevice, nullptr, site);
}

// ---- Access by host address ----

boolean_t KSCDeviceRO4000::Block32Read(uint32_t address, uint32_t* words, uint32_t count) {
    GetInterface()->BlockRead(this, address, words, count);
    return Status();
}

boolean_t KSCDeviceRO4000::Block32Write(uint32_t address, const uint32_t* words, uint32_t count) {
    GetInterface()->BlockWrite(this, address, words, count);
    return Status();
}

boolean_t KSCDeviceRO4000::Set(uint32_t address, uint32_t value, uint32_t) {
    WordWrite(address, value);
    return Status();
}

void KSCDeviceRO4000::WriteAll(std::initializer_list<trWrite> writes) {
    // No acknowledge is checked here, which leaves one Status for the caller after the whole list.
    for (const trWrite& write : writes)
        WordWrite(write.address, write.value);
}

void KSCDeviceRO4000::Data32Change(uint32_t address, uint32_t keepMask, uint32_t value) {
    // Bits in keepMask survive and the value is added by OR. With 0x12345678 in the register, a
    // mask of 0xFFFFFF00 and a value of 0x9A, the result is 0x1234569A. Bits of the value inside
    // the mask can be set but not cleared.
    WordWrite(address, (WordRead(address) & keepMask) | value);
}

void KSCDeviceRO4000::Data36Read(uint32_t address, UINT48* value) {
    // One register holds the upper bits for all addresses, so they belong to the latest access.
    // The low word must be read first, with no other access before the second read.
    value->lower = WordRead(address);
    value->upper = WordRead(gknRegUpperBits) >> gknUpperBitsReadShift & gknUpperBitsMask;
}

void KSCDeviceRO4000::Data36Write(uint32_t address, const UINT48& value) {
    // The kept bits read as 0, so nothing of an earlier value stays.
    Data32Change(gknRegUpperBits, gknUpperBitsMask, value.upper & gknUpperBitsMask);
    // This write comes second, when the upper bits that go with it are already in their register.
    WordWrite(address, value.lower);
}

void KSCDeviceRO4000::HstCtlSet(uint32_t value) {
    const uint32_t bit3 = GetOptions().hostControlBit3 ? gknHCtlBit3 : 0;
    // Bit 3 follows the chip's option whatever the caller passes, so no change of state can alter
    // it by accident.
    WordWrite(gknRegHCtl, (value & ~gknHCtlBit3) | bit3);
}

boolean_t KSCDeviceRO4000::IsIRClear() {
    return (WordRead(gknRegHCtl) & gknHCtlPCLoad) == 0;
}

KSCDeviceRO4000::teState KSCDeviceRO4000::StateGet() {
    // No mask is needed, because the state code lies at the top of the word and the shift leaves
    // nothing above it.
    return static_cast<teState>(WordRead(gknRegHCtl) >> gknHCtlStateShift);
}

void KSCDeviceRO4000::StateSet(teState state, uint32_t bits) {
    HstCtlSet(state << gknHCtlStateShift | bits);
}

// ---- The semaphore ----

boolean_t KSCDeviceRO4000::SemaphoreGet() {
    return (WordRead(gknRegHCtl) & gknHCtlSemaphore) != 0;
}

boolean_t KSCDeviceRO4000::SemaphoreGetAndClear() {
    // This reads the semaphore's own register, where SemaphoreGet looks at a bit in HCtl. No write
    // follows, so the clearing is left to the read itself.
    return (WordRead(gknRegSemaphore) & 1) != 0;
}

void KSCDeviceRO4000::SemaphoreSet() {
    WordWrite(gknRegSemaphore, 1);
}

void KSCDeviceRO4000::SemaphoreClear() {
    WordWrite(gknRegSemaphore, 0);
}

boolean_t KSCDeviceRO4000::SemaphoreWait(bool wanted, uint32_t milliseconds) {
    for (uint32_t left = milliseconds; static_cast<bool>(SemaphoreGet()) != wanted;
         left -= gknSemaphorePollMs) {
        // A chip that does not acknowledge ends the wait at once, and is not taken for a slow one.
        if (!Status())
            return FALSE;
        // Tested before the loop subtracts, so `left` cannot wrap below zero. With 30 milliseconds
        // it waits twice and gives up at the third look.
        if (left <= gknSemaphorePollMs)
            return kclFail(keErrorHardwareTimeout);
        MicrosecondsWait(gknSemaphorePollMs * 1000);
    }
    return Status();
}

// ---- Detection ----

uint32_t KSCDeviceRO4000::ChipIDGet() {
    const bool inChip = GetOptions().deviceIDEnable;
    // The shift binds tighter than the mask. Without ids in the chips there is nothing to read,
    // and the configured id stands in for it.
    return (inChip ? WordRead(gknRegHCtl) >> gknHCtlIDShift : GetDeviceID()) & gknDeviceIDMask;
}

boolean_t KSCDeviceRO4000::IsRespondingToDeviceID() {
    const trOptions& options = GetOptions();
    // Builds what HCtl should read back in the bits of the identity mask: the halt state, the id
    // if the chip keeps one, and bit 3 if the option asks for it.
    uint32_t expected = keStateHalt << gknHCtlStateShift;
    if (options.deviceIDEnable)
        expected |= (GetDeviceID() & gknDeviceIDMask) << gknHCtlIDShift;
    if (options.hostControlBit3)
        expected |= gknHCtlBit3;

    // The write also halts the chip. The bit that enables the id is sent but left out of
    // `expected`, so the identity mask must not cover it. The missing acknowledge is tested
    // without being cleared, which leaves it for Status to report.
    HstCtlSet(expected | (options.deviceIDEnable ? gknHCtlIDEnable : 0));
    return !IsNoAcknowledge() && (WordRead(gknRegHCtl) & gknHCtlIdentityMask) == expected;
}

boolean_t KSCDeviceRO4000::DeviceIDSet() {
    return IsRespondingToDeviceID() ? Status() : RejectReading(keErrorDevice, "HCtl mismatch");
}

boolean_t KSCDeviceRO4000::ChipDetect() {
    // Undetected until proven otherwise, so an early return does not leave the revision of an
    // earlier detection.
    m_rChip.revision = keRevisionUndetected;
    m_rChip.noAcknowledge = false;  // a chip that was missing last time may be there now
    GetInterface()->ResetLineSet(TRUE);
    if (!IsRespondingToDeviceID())
        return FALSE;
    const teRevision revision = ReadRevision();
    // This one check covers all the accesses of ReadRevision. The assignment also replaces the
    // provisional revision that RunRevisionTest may have set.
    m_rChip.revision = Status() ? revision : keRevisionUndetected;
    return IsDetected();
}

KSCDeviceRO4000::teRevision KSCDeviceRO4000::ReadRevision() {
    // Chips after B1 carry a step number: a step of 1 gives the revision that follows B1. A step
    // of 0 leaves A2, B0 and B1 to be told apart below.
    const uint32_t step = WordRead(gknRegVBControl) >> gknVBStepShift & gknVBStepMask;
    if (step != 0)
        return static_cast<teRevision>(keRevisionB1 + step);
    WordWrite(gknRegWBus8, gknWBus8Probe);
    // A bit that does not hold what was written means A2.
    return WordRead(gknRegWBus8) & gknWBus8SeriesB ? RunRevisionTest() : keRevisionA2;
}

// B0 and B1 differ only in the result of one instruction.
KSCDeviceRO4000::teRevision KSCDeviceRO4000::RunRevisionTest() {
    m_rChip.revision = keRevisionB0;  // the CPU of an undetected chip would refuse the test
    // The chip is reset before the operands go in, so that they are still there when the
    // instruction runs.
    if (!ChipReset(TRUE))
        return keRevisionUndetected;
    for (const auto& operand : gkaRevisionTestOperands) {
        if (!RMem().Value32Write(operand.index, operand.value))
            return keRevisionUndetected;
    }
    uint32_t result = 0;
    // The result is read after CPUWait has seen the instruction through. A failure at any step
    // gives the undetected revision and not a guess between the two.
    if (!CPUSingleInstRun(gknOpRevisionTest) || !CPUWait() ||
        !RMem().Block32Read(gknRevisionTestRegister, &result, 1))
        return keRevisionUndetected;
    return result == gknRevisionTestB1 ? keRevisionB1 : keRevisionB0;
}
