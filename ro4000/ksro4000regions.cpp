// The memories of 32-bit words. Those of 36 bits are in ksro4000wide.cpp.
#include "common/ksro4000regions.h"

#include <algorithm>

#include "common/ksro4000.h"

using namespace ro4000;

namespace {

constexpr uint16_t gknHalfWordBad = 0xFFFF;

// What opens the WMem window in the ME control register, and the bits that it leaves alone.
constexpr uint32_t gknMEWindowOpen = 0x40001000;
constexpr uint32_t gknMEWindowKeep = 0x3FFFFFC0;

constexpr uint32_t gknVideoFIFOIndexBits = (gknVideoFIFOWords - 1) << gknVideoFIFOIndexShift;

constexpr uint32_t AMemAddress(uint32_t index) {
    return gknRegAMem + index % gknAMemWords * gknWordBytes;
}

// One access a word, at the address that `addressOf` gives for its index.
template <class Word>
boolean_t ReadEach(KSCDeviceRO4000& chip, uint32_t (*addressOf)(uint32_t), uint32_t index,
                   Word* data, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        data[i] = static_cast<Word>(chip.WordRead(addressOf(index + i)));
    return chip.Status();
}

template <class Word>
boolean_t WriteEach(KSCDeviceRO4000& chip, uint32_t (*addressOf)(uint32_t), uint32_t index,
                    const Word* data, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        chip.WordWrite(addressOf(index + i), data[i]);
    return chip.Status();
}

}  // namespace

// ---- AMem ----

KSCDeviceRO4000AMem::KSCDeviceRO4000AMem(KSCDeviceRO4000* chip)
    : KSCDeviceRO4000Memory(chip, "AMem", keTypeAMem, 0, gknAMemWords) {}

boolean_t KSCDeviceRO4000AMem::Block32Read(uint32_t index, uint32_t* data, uint32_t count) {
    return ReadEach(Chip(), AMemAddress, index, data, count);
}

boolean_t KSCDeviceRO4000AMem::Block32Write(uint32_t index, const uint32_t* data, uint32_t count) {
    return WriteEach(Chip(), AMemAddress, index, data, count);
}

boolean_t KSCDeviceRO4000AMem::Block16Read(uint32_t index, uint16_t* data, uint32_t count) {
    return ReadEach(Chip(), AMemAddress, index, data, count);
}

boolean_t KSCDeviceRO4000AMem::Block16Write(uint32_t index, const uint16_t* data, uint32_t count) {
    return WriteEach(Chip(), AMemAddress, index, data, count);
}

uint16_t KSCDeviceRO4000AMem::Value16Read(uint32_t index) {
    uint16_t value = 0;
    return Block16Read(index, &value, 1) ? value : gknHalfWordBad;
}

boolean_t KSCDeviceRO4000AMem::Value16Write(uint32_t index, uint16_t value) {
    return Block16Write(index, &value, 1);
}

// ---- DMem, GBus and WBus ----

KSCDeviceRO4000MemoryMapped::KSCDeviceRO4000MemoryMapped(KSCDeviceRO4000* chip, const char* name,
                                                         teType type, uint32_t base, uint32_t size)
    : KSCDeviceRO4000Memory(chip, name, type, 0, size), m_uBase(base) {}

uint32_t KSCDeviceRO4000MemoryMapped::Value32Read(uint32_t index) {
    return Chip().WordRead(Address(index));
}

boolean_t KSCDeviceRO4000MemoryMapped::Value32Write(uint32_t index, uint32_t value) {
    Chip().WordWrite(Address(index), value);
    return Chip().PeekStatus();
}

void KSCDeviceRO4000MemoryMapped::Value32Change(uint32_t index, uint32_t keepMask, uint32_t bits) {
    Chip().Data32Change(Address(index), keepMask, bits);
}

KSCDeviceRO4000DMem::KSCDeviceRO4000DMem(KSCDeviceRO4000* chip)
    : KSCDeviceRO4000MemoryMapped(chip, "DMem", keTypeDMem, DRAMAddress(0), gknDRAMWords) {}

boolean_t KSCDeviceRO4000DMem::Block32Read(uint32_t index, uint32_t* data, uint32_t count) {
    return Chip().Block32Read(Address(index), data, count);
}

boolean_t KSCDeviceRO4000DMem::Block32Write(uint32_t index, const uint32_t* data, uint32_t count) {
    return Chip().Block32Write(Address(index), data, count);
}

KSCDeviceRO4000GBus::KSCDeviceRO4000GBus(KSCDeviceRO4000* chip)
    : KSCDeviceRO4000MemoryMapped(chip, "GBus", keTypeGBus, gknGBusBase, gknGBusWords) {}

boolean_t KSCDeviceRO4000GBus::Block32Read(uint32_t index, uint32_t* data, uint32_t count) {
    return ReadEach(Chip(), GBusAddress, index, data, count);
}

boolean_t KSCDeviceRO4000GBus::Block32Write(uint32_t index, const uint32_t* data, uint32_t count) {
    return WriteEach(Chip(), GBusAddress, index, data, count);
}

KSCDeviceRO4000WBus::KSCDeviceRO4000WBus(KSCDeviceRO4000* chip)
    : KSCDeviceRO4000MemoryMapped(chip, "WBus", keTypeWBus, gknWBusBase, gknWBusWords) {}

boolean_t KSCDeviceRO4000WBus::Block32Read(uint32_t index, uint32_t* data, uint32_t count) {
    for (uint32_t i = 0; i < count && !Chip().IsNoAcknowledge(); ++i)
        data[i] = Chip().WordRead(Address(index + i));
    return Chip().Status();
}

boolean_t KSCDeviceRO4000WBus::Block32Write(uint32_t index, const uint32_t* data, uint32_t count) {
    for (uint32_t i = 0; i < count && !Chip().IsNoAcknowledge(); ++i)
        Chip().WordWrite(Address(index + i), data[i]);
    return Chip().Status();
}

// ---- IMem: the low bits of the PC port point into it ----

KSCDeviceRO4000IMem::KSCDeviceRO4000IMem(KSCDeviceRO4000* chip)
    : KSCDeviceRO4000Memory(chip, "IMem", keTypeIMem, 0, gknIMemWords) {}

boolean_t KSCDeviceRO4000IMem::Value32Write(uint32_t index, uint32_t value) {
    KSCDeviceRO4000& chip = Chip();
    const uint32_t pointer = chip.WordRead(gknRegPC) & gknPCMask;
    chip.WordWrite(gknRegPC, index & gknPCMask);
    chip.WordWrite(gknRegIMemData, value);
    chip.WordWrite(gknRegPC, pointer);
    return chip.PeekStatus();
}

boolean_t KSCDeviceRO4000IMem::Block32Write(uint32_t index, const uint32_t* data, uint32_t count) {
    KSCDeviceRO4000& chip = Chip();
    const uint32_t pointer = chip.WordRead(gknRegPC) & gknPCMask;
    if (!chip.IsIRClear())
        return chip.RejectReading(keErrorVerify);
    chip.WordWrite(gknRegPC, index & gknPCMask);
    for (uint32_t i = 0; i < count && !chip.IsNoAcknowledge(); ++i)
        chip.WordWrite(gknRegIMemData, data[i]);
    return chip.Set(gknRegPC, pointer);
}

boolean_t KSCDeviceRO4000IMem::Block32Read(uint32_t index, uint32_t* data, uint32_t count) {
    return Chip().WithContextSaved([&] { return Fetch(index, data, count); }) && BugFix();
}

boolean_t KSCDeviceRO4000IMem::Fetch(uint32_t index, uint32_t* data, uint32_t count) {
    KSCDeviceRO4000& chip = Chip();
    const KSCDeviceRO4000::teState state = chip.StateGet();
    chip.StateSet(KSCDeviceRO4000::keStateHalt, gknHCtlPCLoad);
    chip.StateSet(KSCDeviceRO4000::keStateHalt, gknHCtlPCLoad | gknHCtlFetch);
    for (uint32_t i = 0; i < count; ++i) {
        if (chip.IsIRClear())
            return chip.RejectReading(keErrorVerify);
        const uint32_t address = (index + i) & gknPCMask;
        const uint32_t stage = address & 1 ? gknPCLoadEnable : gknPCLoadSelect;
        chip.WordWrite(gknRegPC, gknPCLoadSecond | stage | address);
        data[i] = chip.WordRead(gknRegIR);
    }
    chip.StateSet(state);
    return chip.Status();
}

boolean_t KSCDeviceRO4000IMem::BugFix() {
    KSCDeviceRO4000& chip = Chip();
    return chip.WithContextSaved([&] {
        const KSCDeviceRO4000::teState state = chip.StateGet();
        chip.StateSet(state, gknHCtlFetch);
        chip.StateSet(state, gknHCtlFetch | gknHCtlPCLoad);
        chip.StateSet(state);
        return chip.Status();
    });
}

// ---- WMem: read as a whole, written in groups of four from SMem ----

KSCDeviceRO4000WMem::KSCDeviceRO4000WMem(KSCDeviceRO4000* chip)
    : KSCDeviceRO4000Memory(chip, "WMem", keTypeWMem, 0, gknWMemWords) {}

boolean_t KSCDeviceRO4000WMem::Block32Read(uint32_t index, uint32_t* data, uint32_t count) {
    KSCDeviceRO4000& chip = Chip();
    const uint32_t control = chip.WordRead(gknRegMEControl);
    chip.WordWrite(gknRegMEControl, (control & gknMEWindowKeep) | gknMEWindowOpen);
    std::array<uint32_t, gknWMemWindowWords> window;
    for (uint32_t& word : window)
        word = chip.WordRead(gknRegWMemData);
    for (uint32_t i = 0; i < count; ++i)
        data[i] = window[(uint64_t{index} + i) % gknWMemWords];
    return chip.Set(gknRegMEControl, control);
}

boolean_t KSCDeviceRO4000WMem::Block32Write(uint32_t index, const uint32_t* data, uint32_t count) {
    KSCDeviceRO4000& chip = Chip();
    return chip.WithContextSaved([&]() -> boolean_t {
        const uint32_t aMem0 = chip.WordRead(gknRegAMem);
        std::array<UINT48, gknWMemGroupWords> sMem;
        if (!chip.SMem().Block36Read(0, sMem.data(), sMem.size()))
            return FALSE;
        const uint32_t control = chip.WordRead(gknRegMEControl);
        chip.WordWrite(gknRegAMem, 0);

        KSCFirstError steps;
        steps.Check(WriteGroups(index, data, count));
        chip.WordWrite(gknRegMEControl, control);
        steps.Check(chip.SMem().Block36Write(0, sMem.data(), sMem.size()));
        steps.Check(chip.Set(gknRegAMem, aMem0));
        return steps.Finish();
    });
}

boolean_t KSCDeviceRO4000WMem::WriteGroups(uint32_t index, const uint32_t* data, uint32_t count) {
    while (count > 0) {
        index %= gknWMemWords;
        const uint32_t offset = index % gknWMemGroupWords;
        const uint32_t taken = std::min(count, gknWMemGroupWords - offset);
        Group words;
        if (!Block32Read(index - offset, words.data(), words.size()))
            return FALSE;
        std::copy_n(data, taken, words.begin() + offset);
        if (!WriteGroup(index - offset, words))
            return FALSE;
        index += taken;
        data += taken;
        count -= taken;
    }
    return TRUE;
}

boolean_t KSCDeviceRO4000WMem::WriteGroup(uint32_t first, const Group& words) {
    const uint32_t swap = (first & gknWMemSwapBits) == gknWMemSwapBits ? 1 : 0;
    std::array<UINT48, gknWMemGroupWords> staged;
    for (uint32_t i = 0; i < staged.size(); ++i)
        staged[i] = UINT48::From(words[i ^ swap]);
    if (!Chip().SMem().Block36Write(0, staged.data(), staged.size()))
        return FALSE;
    Chip().Data32Change(gknRegMEControl, ~gknMEGroupMask, first / gknWMemGroupWords);
    return Chip().CPUSingleInstRun(gknOpWMemTransfer);
}

// ---- The video FIFOs ----

KSCDeviceRO4000VideoFIFO::KSCDeviceRO4000VideoFIFO(KSCDeviceRO4000* chip, const char* name,
                                                   teType type, uint32_t controlRegister,
                                                   uint32_t dataRegister)
    : KSCDeviceRO4000Memory(chip, name, type, 0, gknVideoFIFOWords),
      m_uControlRegister(controlRegister),
      m_uDataRegister(dataRegister) {}

void KSCDeviceRO4000VideoFIFO::Select(uint32_t control, uint32_t index) {
    const uint32_t indexBits = index % gknVideoFIFOWords << gknVideoFIFOIndexShift;
    Chip().WordWrite(m_uControlRegister, (control & ~gknVideoFIFOIndexBits) | indexBits);
}

boolean_t KSCDeviceRO4000VideoFIFO::Block32Read(uint32_t index, uint32_t* data, uint32_t count) {
    const uint32_t control = Chip().WordRead(m_uControlRegister);
    for (uint32_t i = 0; i < count; ++i) {
        Select(control & ~gknVideoFIFOWrite, index + i);
        data[i] = Chip().WordRead(m_uDataRegister);
    }
    return Chip().Set(m_uControlRegister, control);
}

boolean_t KSCDeviceRO4000VideoFIFO::Block32Write(uint32_t index, const uint32_t* data,
                                                 uint32_t count) {
    const uint32_t control = Chip().WordRead(m_uControlRegister);
    for (uint32_t i = 0; i < count; ++i) {
        Select(control | gknVideoFIFOWrite, index + i);
        Chip().WordWrite(m_uDataRegister, data[i]);
    }
    return Chip().Set(m_uControlRegister, control);
}

KSCDeviceRO4000VAFIFO::KSCDeviceRO4000VAFIFO(KSCDeviceRO4000* chip)
    : KSCDeviceRO4000VideoFIFO(chip, "VAFIFO", keTypeVAFIFO, gknRegVAControl, gknRegVAData) {}

KSCDeviceRO4000VBFIFO::KSCDeviceRO4000VBFIFO(KSCDeviceRO4000* chip)
    : KSCDeviceRO4000VideoFIFO(chip, "VBFIFO", keTypeVBFIFO, gknRegVBControl, gknRegVBData) {}
