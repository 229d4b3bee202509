// The memories of 36-bit words. The hooks here run while the CPU's context is saved.
#include <algorithm>
#include <array>

#include "common/ksro4000.h"
#include "common/ksro4000regions.h"

using namespace ro4000;

namespace {

using PWords = std::array<UINT48, gknPMemWords>;
using QWords = std::array<UINT48, gknQMemWords>;

constexpr uint32_t gknUpperQWords = 4;  // where `PQ4Store` puts P
// `Rewrite` saves this many words from the start of IMem before `BugFix` zeroes them, so both must
// use the same count.
constexpr uint32_t gknQFixWords = 32;

// An entry has 9 bits. A larger value read from the data register cannot be an entry, and
// `EvBlock36Read` of ZMem takes it as a failure.
constexpr uint32_t gknZMemEntryMax = 0x1FF;
// Serves as a mask only while the number of entries is a power of two.
constexpr uint32_t gknZMemSelectBits = (gknZMemEntries - 1) << gknVLCZMemSelectShift;

constexpr uint32_t OpReadQ(uint32_t index) {
    return OpReadRegister(gknFirstPQRegister + index % gknQMemWords);
}

// Into and out of a copy of a whole memory, wrapping at its end.
template <class Word, size_t size>
void Overlay(std::array<Word, size>& memory, uint32_t index, const Word* data, uint32_t count) {
    // In a memory of 8 words, index 6 and count 3 touch words 6, 7 and 0. If `count` exceeds
    // `size`, the later data overwrite the earlier.
    for (uint32_t i = 0; i < count; ++i)
        memory[(index + i) % size] = data[i];
}

// The counterpart of `Overlay`, with the same wrapping. A count above `size` repeats words.
template <size_t size>
void Extract(const std::array<UINT48, size>& memory, uint32_t index, UINT48* data, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        data[i] = memory[(index + i) % size];
}

// Runs `access(i)` for i from 0 until one fails.
template <class Access>
boolean_t ForEachWord(KSCDeviceRO4000& chip, uint32_t count, Access access) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!access(i))
            return FALSE;
    }
    // Catches errors of accesses that do not report them, such as a plain `WordRead`. With a count
    // of 0 this is all that happens.
    return chip.Status();
}

// The instruction moves the word into the host data register, from which the host then fetches it.
// `Data36Read` gives no result here, so the status is asked for afterwards.
boolean_t ReadByInstruction(KSCDeviceRO4000& chip, uint32_t instruction, UINT48* value) {
    if (!chip.CPUSingleInstRun(instruction))
        return FALSE;
    chip.Data36Read(gknRegHostData, value);
    return chip.Status();
}

// The value must be in the host data register before the instruction that takes it from there
// runs. The wait lets that instruction finish before a caller goes on.
boolean_t WriteRegister(KSCDeviceRO4000& chip, uint32_t index, const UINT48& value) {
    chip.Data36Write(gknRegHostData, value);
    return chip.CPUSingleInstRun(OpWriteRegister(index)) && chip.CPUWait();
}

// Overwrites the upper half of Q.
boolean_t ReadPThroughQ(KSCDeviceRO4000& chip, PWords& p) {
    // Register reads give Q while `PQSet` is in force, so P has to be copied to where it can be
    // read. A caller that still needs those words of Q must have saved them.
    return chip.PQ4Store() && chip.QMem().Block36Read(gknUpperQWords, p.data(), p.size());
}

// In each run of 16 entries, the even ones are selected first and then the odd ones.
constexpr uint32_t ZMemSelect(uint32_t entry) {
    // Entries 0, 1, 2 and 3 have the selects 0, 8, 1 and 9. Entry 18 gives 16 + 1 + 0 = 17.
    return entry / 16 * 16 + entry % 16 / 2 + entry % 2 * 8;
}

}  // namespace

// ---- RMem ----

KSCDeviceRO4000RMem::KSCDeviceRO4000RMem(KSCDeviceRO4000* chip)
    : KSCDeviceRO4000MemoryWide(chip, "RMem", keTypeRMem, 1, gknCPURegisters - 1) {}

boolean_t KSCDeviceRO4000RMem::EvValue36Read(uint32_t index, UINT48* value) {
    index %= gknCPURegisters;
    // From `gknFirstPQRegister` on, the same register numbers reach P and Q after `PQSet`, so
    // `PQClear` must come first. For lower registers the mode is left as it is.
    return (index < gknFirstPQRegister || Chip().PQClear()) &&
           ReadByInstruction(Chip(), OpReadRegister(index), value);
}

boolean_t KSCDeviceRO4000RMem::EvValue36Write(uint32_t index, const UINT48& value) {
    index %= gknCPURegisters;
    return (index < gknFirstPQRegister || Chip().PQClear()) && WriteRegister(Chip(), index, value);
}

boolean_t KSCDeviceRO4000RMem::EvBlock36Read(uint32_t index, UINT48* data, uint32_t count) {
    // Going word by word lets a block cross `gknFirstPQRegister` or wrap, as the mode is chosen
    // anew for each register.
    return ForEachWord(Chip(), count,
                       [&](uint32_t i) { return EvValue36Read(index + i, &data[i]); });
}

boolean_t KSCDeviceRO4000RMem::EvBlock36Write(uint32_t index, const UINT48* data, uint32_t count) {
    return ForEachWord(Chip(), count,
                       [&](uint32_t i) { return EvValue36Write(index + i, data[i]); });
}

// ---- PMem ----

KSCDeviceRO4000PMem::KSCDeviceRO4000PMem(KSCDeviceRO4000* chip)
    : KSCDeviceRO4000MemoryWide(chip, "PMem", keTypePMem, 0, gknPMemWords) {}

// After `PQSet`, a write to these register numbers lands in P, while a read from them gives Q.
boolean_t KSCDeviceRO4000PMem::EvValue36Write(uint32_t index, const UINT48& value) {
    return Chip().PQSet() &&
           WriteRegister(Chip(), gknFirstPQRegister + index % gknPMemWords, value);
}

boolean_t KSCDeviceRO4000PMem::EvBlock36Write(uint32_t index, const UINT48* data, uint32_t count) {
    return Chip().PQSet() && ForEachWord(Chip(), count, [&](uint32_t i) {
               return EvValue36Write(index + i, data[i]);
           });
}

boolean_t KSCDeviceRO4000PMem::EvBlock36Read(uint32_t index, UINT48* data, uint32_t count) {
    KSCDeviceRO4000& chip = Chip();
    // Holds the words of Q from 4 on, which `ReadPThroughQ` is about to overwrite. They are as
    // many as P has.
    PWords savedQ;
    PWords p;
    if (!chip.PQSet() || !chip.QMem().Block36Read(gknUpperQWords, savedQ.data(), savedQ.size()) ||
        !ReadPThroughQ(chip, p))
        return FALSE;
    Extract(p, index, data, count);
    // Q can only be refilled by way of P: the saved words go into P, `PQ4Store` moves them to Q,
    // and only then does P get its own words back. If this fails the result is FALSE, although
    // `data` is already filled.
    return EvBlock36Write(0, savedQ.data(), savedQ.size()) && chip.PQ4Store() &&
           EvBlock36Write(0, p.data(), p.size());
}

// ---- QMem ----

KSCDeviceRO4000QMem::KSCDeviceRO4000QMem(KSCDeviceRO4000* chip)
    : KSCDeviceRO4000MemoryWide(chip, "QMem", keTypeQMem, 0, gknQMemWords) {}

// Destroys the first words of IMem and the PC. `Rewrite` saves and restores the code around it.
boolean_t KSCDeviceRO4000QMem::BugFix() {
    const std::array<uint32_t, gknQFixWords> zeros{};
    return Chip().IMem().Block32Write(0, zeros.data(), zeros.size()) && Chip().CPUPCReset();
}

boolean_t KSCDeviceRO4000QMem::EvBlock36Read(uint32_t index, UINT48* data, uint32_t count) {
    const auto read = [&](uint32_t i) {
        return ReadByInstruction(Chip(), OpReadQ(index + i), &data[i]);
    };
    return Chip().PQSet() && ForEachWord(Chip(), count, read);
}

boolean_t KSCDeviceRO4000QMem::EvBlock32Read(uint32_t index, uint32_t* data, uint32_t count) {
    const auto read = [&](uint32_t i) {
        if (!Chip().CPUSingleInstRun(OpReadQ(index + i)))
            return FALSE;
        data[i] = Chip().WordRead(gknRegHostData);
        // A failed `WordRead` goes unnoticed here; `ForEachWord` asks for the status at the end.
        return TRUE;
    };
    return Chip().PQSet() && ForEachWord(Chip(), count, read);
}

// Q is stored as a whole. `compose` fills in its new words, while the fix is in place.
template <class Compose>
boolean_t KSCDeviceRO4000QMem::Rewrite(Compose compose) {
    KSCDeviceRO4000& chip = Chip();
    const auto loadP = [&](const UINT48* p) {
        return chip.PMem().Block36Write(0, p, gknPMemWords);
    };
    std::array<uint32_t, gknQFixWords> savedCode;
    QWords q;
    PWords savedP;
    // The order matters. The code is saved before `BugFix` zeroes it, and `compose` reads Q before
    // `ReadPThroughQ` overwrites its upper half. `compose` must fill all of `q`, since all of it
    // is stored.
    if (!chip.PQSet() || !chip.IMem().Block32Read(0, savedCode.data(), savedCode.size()) ||
        !BugFix() || !compose(q) || !ReadPThroughQ(chip, savedP))
        return FALSE;
    // P is the only way into Q, so the new words pass through it in two loads, each stored before
    // the next replaces it.
    if (!loadP(q.data()) || !chip.PQ0Store() || !loadP(q.data() + gknUpperQWords) ||
        !chip.PQ4Store())
        return FALSE;
    // P is restored after its last use as a carrier, and the code goes back last, so that the
    // stores above run with the zeros in place.
    return loadP(savedP.data()) && chip.CPUWait() &&
           chip.IMem().Block32Write(0, savedCode.data(), savedCode.size());
}

boolean_t KSCDeviceRO4000QMem::EvBlock36Write(uint32_t index, const UINT48* data, uint32_t count) {
    return Rewrite([&](QWords& q) {
        if (!EvBlock36Read(0, q.data(), q.size()))
            return FALSE;
        // The words outside the block keep what was just read.
        Overlay(q, index, data, count);
        return TRUE;
    });
}

boolean_t KSCDeviceRO4000QMem::EvBlock32Write(uint32_t index, const uint32_t* data,
                                              uint32_t count) {
    // Only the lower 32 bits are read and then widened, so the upper bits that Q held are not
    // carried over, even in words outside the block.
    return Rewrite([&](QWords& q) {
        std::array<uint32_t, gknQMemWords> lower;
        if (!EvBlock32Read(0, lower.data(), lower.size()))
            return FALSE;
        Overlay(lower, index, data, count);
        std::transform(lower.begin(), lower.end(), q.begin(), UINT48::From);
        return TRUE;
    });
}

// ---- SMem ----

KSCDeviceRO4000SMem::KSCDeviceRO4000SMem(KSCDeviceRO4000* chip)
    : KSCDeviceRO4000MemoryWide(chip, "SMem", keTypeSMem, 0, gknSMemWords) {}

// Runs `access(i)` with the address register pointing at each word in turn.
template <class Access>
boolean_t KSCDeviceRO4000SMem::ForEachAddress(uint32_t index, uint32_t count, Access access) {
    // The words are reached through two CPU registers, which are saved here and put back at the
    // end.
    KSCDeviceRO4000RMem& registers = Chip().RMem();
    UINT48 savedAddress;
    UINT48 savedValue;
    if (!Chip().PQSet() || !registers.Value36Read(gknSMemAddressRegister, &savedAddress) ||
        !registers.Value36Read(gknSMemValueRegister, &savedValue))
        return FALSE;

    KSCFirstError steps;
    steps.Check(ForEachWord(Chip(), count, [&](uint32_t i) {
        // The index wraps by the mask before it becomes a byte offset: word 3 lies 3 *
        // `gknWordBytes` past `gknSMemBase`.
        const uint32_t address = gknSMemBase + ((index + i) & gknSMemIndexMask) * gknWordBytes;
        return registers.Value36Write(gknSMemAddressRegister, UINT48::From(address)) && access(i);
    }));
    // Not chained with `&&`, so both registers are written back even when a word has failed.
    steps.Check(registers.Value36Write(gknSMemAddressRegister, savedAddress));
    steps.Check(registers.Value36Write(gknSMemValueRegister, savedValue));
    return steps.Finish();
}

boolean_t KSCDeviceRO4000SMem::EvBlock36Read(uint32_t index, UINT48* data, uint32_t count) {
    return ForEachAddress(index, count, [&](uint32_t i) {
        // The wait comes before the register is read, so that the load has delivered its word.
        return Chip().CPUSingleInstRun(gknOpLoad) && Chip().CPUWait() &&
               Chip().RMem().Value36Read(gknSMemValueRegister, &data[i]);
    });
}

boolean_t KSCDeviceRO4000SMem::EvBlock36Write(uint32_t index, const UINT48* data, uint32_t count) {
    // `ForEachAddress` has already set the address; the value must follow before the store runs.
    return ForEachAddress(index, count, [&](uint32_t i) {
        return Chip().RMem().Value36Write(gknSMemValueRegister, data[i]) &&
               Chip().CPUSingleInstRun(gknOpStore) && Chip().CPUWait();
    });
}

// ---- ZMem: read entry by entry, written as a whole ----

KSCDeviceRO4000ZMem::KSCDeviceRO4000ZMem(KSCDeviceRO4000* chip)
    : KSCDeviceRO4000MemoryWide(chip, "ZMem", keTypeZMem, 0, gknZMemWords) {}

boolean_t KSCDeviceRO4000ZMem::EvBlock36Read(uint32_t index, UINT48* data, uint32_t count) {
    KSCDeviceRO4000& chip = Chip();
    const uint32_t control = chip.WordRead(gknRegVLCControl);
    std::array<UINT48, gknZMemWords> words;
    uint32_t value = 0;
    // A value out of range ends the loop and stays in `value` for the test below.
    for (uint32_t entry = 0; entry < gknZMemEntries && value <= gknZMemEntryMax; ++entry) {
        chip.WordWrite(gknRegVLCControl,
                       (control & ~gknZMemSelectBits) | ZMemSelect(entry) << gknVLCZMemSelectShift);
        value = chip.WordRead(gknRegZMemData);
        UINT48& word = words[entry / gknZMemWordEntries];
        // The first entry ends up most significant. Entries 0x101, 0x002, 0x103 and 0x004 give the
        // lower part 0x01020304, and their ninth bits append 1010 to the upper part.
        word.lower = word.lower << 8 | (value & 0xFF);
        word.upper = static_cast<uint16_t>(word.upper << 1 | value >> 8);
    }
    // Comes before the test of `value`, so that the control register is restored on a bad entry
    // too.
    if (!chip.Set(gknRegVLCControl, control))
        return FALSE;
    if (value > gknZMemEntryMax)
        return kclFail(keErrorVerify);
    Extract(words, index, data, count);
    return TRUE;
}

boolean_t KSCDeviceRO4000ZMem::EvBlock36Write(uint32_t index, const UINT48* data, uint32_t count) {
    KSCDeviceRO4000& chip = Chip();
    const uint32_t control = chip.WordRead(gknRegVLCControl);
    std::array<UINT48, gknZMemWords> words;
    // Writing starts at word 0 and runs through the whole memory, so the words outside the block
    // must be known first.
    if (!Block36Read(0, words.data(), words.size()))
        return FALSE;
    Overlay(words, index, data, count);

    // It is the rising edge that starts the writing at word 0.
    if (control & gknVLCZMemWrite)
        chip.WordWrite(gknRegVLCControl, control & ~gknVLCZMemWrite);
    chip.WordWrite(gknRegVLCControl, control | gknVLCZMemWrite);
    for (const UINT48& word : words)
        chip.Data36Write(gknRegZMemData, word);
    // Puts back the entry selection and the write bit as they were found.
    return chip.Set(gknRegVLCControl, control);
}
