// The host interface's traffic with one chip, and the chip's access by host address through it.
#include "common/ksro4000bus.h"

#include "common/ksro4000.h"

using namespace ro4000;

// The value comes back without a verdict. A caller that must know whether the chip answered asks
// Status afterwards.
uint32_t KSCDeviceRO4000Bus::WordRead(uint32_t address) {
    return m_pChip->GetInterface()->WordRead(m_pChip, address);
}

void KSCDeviceRO4000Bus::WordWrite(uint32_t address, uint32_t value) {
    m_pChip->GetInterface()->WordWrite(m_pChip, address, value);
}

// Writes in list order, which matters where one register is written twice in a row, as CPUPCReset
// does. Nothing is checked in between; the caller asks for the status at the end.
void KSCDeviceRO4000Bus::WriteAll(std::initializer_list<trWrite> writes) {
    for (const trWrite& write : writes)
        WordWrite(write.address, write.value);
}

boolean_t KSCDeviceRO4000Bus::Block32Read(uint32_t address, uint32_t* words, uint32_t count) {
    m_pChip->GetInterface()->BlockRead(m_pChip, address, words, count);
    // This also reports a missing acknowledge from earlier accesses, since the mark stays until
    // Status takes it.
    return Status();
}

boolean_t KSCDeviceRO4000Bus::Block32Write(uint32_t address, const uint32_t* words,
                                           uint32_t count) {
    m_pChip->GetInterface()->BlockWrite(m_pChip, address, words, count);
    return Status();
}

boolean_t KSCDeviceRO4000Bus::Set(uint32_t address, uint32_t value) {
    WordWrite(address, value);
    return Status();
}

void KSCDeviceRO4000Bus::Data32Change(uint32_t address, uint32_t keepMask, uint32_t value) {
    // With 0xABCD in the register, a keep mask of 0xFF00 and a value of 0x12, the result is
    // 0xAB12. The value is not masked, so bits outside its field would be merged in too.
    WordWrite(address, (WordRead(address) & keepMask) | value);
}

void KSCDeviceRO4000Bus::Data36Read(uint32_t address, UINT48* value) {
    // One register holds the upper bits whatever the address, so it is read straight after the
    // word it belongs to.
    value->lower = WordRead(address);
    value->upper = WordRead(gknRegUpperBits) >> gknUpperBitsReadShift & gknUpperBitsMask;
}

void KSCDeviceRO4000Bus::Data36Write(uint32_t address, const UINT48& value) {
    // The kept bits read as 0, so nothing of an earlier value stays.
    Data32Change(gknRegUpperBits, gknUpperBitsMask, value.upper & gknUpperBitsMask);
    // The lower word goes last, when its upper bits are already waiting in their register.
    WordWrite(address, value.lower);
}

// Reports a missing acknowledge but keeps the mark, so a later Status still fails.
boolean_t KSCDeviceRO4000Bus::PeekStatus() const {
    return !m_bNoAcknowledge ||
           kclFailPrintf(keErrorHardwareTimeout, "Video chip %c does not acknowledge",
                         m_pChip->GetLetter());
}

// Takes the mark away as it reports it. One missing acknowledge thus fails one call, and a second
// call in a row succeeds, so the result must be used at once.
boolean_t KSCDeviceRO4000Bus::Status() {
    const boolean_t acknowledged = PeekStatus();
    m_bNoAcknowledge = false;
    return acknowledged;
}

boolean_t KSCDeviceRO4000Bus::RejectReading(teError code, const char* extra, KSCCallSite site) {
    // A wrong value from a chip that did not answer means nothing, so the missing acknowledge is
    // reported in its place. Both ways give FALSE.
    return Status() && kclFail(code, extra, site);
}

// ---- The chip's own access, which is this bus ----

void KSCDeviceRO4000::SetNoAcknowledge() {
    m_bus.SetNoAcknowledge();
}

boolean_t KSCDeviceRO4000::IsNoAcknowledge() const {
    return m_bus.IsNoAcknowledge();
}

boolean_t KSCDeviceRO4000::Status() {
    // The chip and its bus share a single mark, so calling this also settles accesses made
    // directly through the bus.
    return m_bus.Status();
}

boolean_t KSCDeviceRO4000::PeekStatus() const {
    return m_bus.PeekStatus();
}

boolean_t KSCDeviceRO4000::RejectReading(teError code, const char* extra, KSCCallSite site) {
    return m_bus.RejectReading(code, extra, site);
}

uint32_t KSCDeviceRO4000::WordRead(uint32_t address) {
    return m_bus.WordRead(address);
}

void KSCDeviceRO4000::WordWrite(uint32_t address, uint32_t value) {
    m_bus.WordWrite(address, value);
}

boolean_t KSCDeviceRO4000::Block32Read(uint32_t address, uint32_t* words, uint32_t count) {
    return m_bus.Block32Read(address, words, count);
}

boolean_t KSCDeviceRO4000::Block32Write(uint32_t address, const uint32_t* words, uint32_t count) {
    return m_bus.Block32Write(address, words, count);
}

// The third argument is accepted but has no effect here.
boolean_t KSCDeviceRO4000::Set(uint32_t address, uint32_t value, uint32_t) {
    return m_bus.Set(address, value);
}

void KSCDeviceRO4000::Data32Change(uint32_t address, uint32_t keepMask, uint32_t value) {
    m_bus.Data32Change(address, keepMask, value);
}

void KSCDeviceRO4000::Data36Read(uint32_t address, UINT48* value) {
    m_bus.Data36Read(address, value);
}

void KSCDeviceRO4000::Data36Write(uint32_t address, const UINT48& value) {
    m_bus.Data36Write(address, value);
}
