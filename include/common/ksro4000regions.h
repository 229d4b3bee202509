// The thirteen memories of an RO4000, each with its own way in. The chip owns one of each and
// knows them as `KSCDeviceRO4000::CAMem` and so on.
#pragma once

#include <array>

#include "common/ksro4000mem.h"
#include "common/ksro4000reg.h"

// ---- Reached through host registers ----

// Eight host registers, which also hold 16-bit values in their lower halves.
class KSCDeviceRO4000AMem : public KSCDeviceRO4000Memory {
public:
    explicit KSCDeviceRO4000AMem(KSCDeviceRO4000* chip);

    [[nodiscard]] boolean_t Block32Read(uint32_t index, uint32_t* data, uint32_t count) override;
    [[nodiscard]] boolean_t Block32Write(uint32_t index, const uint32_t* data,
                                         uint32_t count) override;

    [[nodiscard]] boolean_t Block16Read(uint32_t index, uint16_t* data, uint32_t count);
    [[nodiscard]] boolean_t Block16Write(uint32_t index, const uint16_t* data, uint32_t count);

    // All ones when it fails.
    uint16_t Value16Read(uint32_t index);
    [[nodiscard]] boolean_t Value16Write(uint32_t index, uint16_t value);
};

// A memory whose words have host addresses. A single value costs one access, and leaves a missing
// acknowledge for the chip's next `Status`, so that one check can follow many of them.
class KSCDeviceRO4000MemoryMapped : public KSCDeviceRO4000Memory {
public:
    uint32_t Value32Read(uint32_t index) override;
    [[nodiscard]] boolean_t Value32Write(uint32_t index, uint32_t value) override;

    // The word becomes (word & keepMask) | bits.
    void Value32Change(uint32_t index, uint32_t keepMask, uint32_t bits);

protected:
    KSCDeviceRO4000MemoryMapped(KSCDeviceRO4000* chip, const char* name, teType type, uint32_t base,
                                uint32_t size);

    uint32_t Address(uint32_t index) const {
        return m_uBase + index % Size() * ro4000::gknWordBytes;
    }

private:
    uint32_t m_uBase;
};

// The DRAM. A block is one transfer, which must end inside the DRAM.
class KSCDeviceRO4000DMem : public KSCDeviceRO4000MemoryMapped {
public:
    explicit KSCDeviceRO4000DMem(KSCDeviceRO4000* chip);

    [[nodiscard]] boolean_t Block32Read(uint32_t index, uint32_t* data, uint32_t count) override;
    [[nodiscard]] boolean_t Block32Write(uint32_t index, const uint32_t* data,
                                         uint32_t count) override;
};

// The host interface registers.
class KSCDeviceRO4000GBus : public KSCDeviceRO4000MemoryMapped {
public:
    explicit KSCDeviceRO4000GBus(KSCDeviceRO4000* chip);

    [[nodiscard]] boolean_t Block32Read(uint32_t index, uint32_t* data, uint32_t count) override;
    [[nodiscard]] boolean_t Block32Write(uint32_t index, const uint32_t* data,
                                         uint32_t count) override;
};

// The second register block. A block stops at the first word that is not acknowledged.
class KSCDeviceRO4000WBus : public KSCDeviceRO4000MemoryMapped {
public:
    explicit KSCDeviceRO4000WBus(KSCDeviceRO4000* chip);

    [[nodiscard]] boolean_t Block32Read(uint32_t index, uint32_t* data, uint32_t count) override;
    [[nodiscard]] boolean_t Block32Write(uint32_t index, const uint32_t* data,
                                         uint32_t count) override;
};

// The instruction memory. Reading halts the CPU for a moment; writing does not. Error 36 when the
// instruction register is not in the state that a block needs.
class KSCDeviceRO4000IMem : public KSCDeviceRO4000Memory {
public:
    explicit KSCDeviceRO4000IMem(KSCDeviceRO4000* chip);

    [[nodiscard]] boolean_t Block32Read(uint32_t index, uint32_t* data, uint32_t count) override;
    [[nodiscard]] boolean_t Block32Write(uint32_t index, const uint32_t* data,
                                         uint32_t count) override;

    // Leaves a missing acknowledge for the chip's next `Status`.
    [[nodiscard]] boolean_t Value32Write(uint32_t index, uint32_t value) override;

    // Cycles the fetch logic, which the chip needs after a read and after a stop is placed.
    boolean_t BugFix();

private:
    [[nodiscard]] boolean_t Fetch(uint32_t index, uint32_t* data, uint32_t count);
};

// The motion estimator's window. Writing halts the CPU for a moment.
class KSCDeviceRO4000WMem : public KSCDeviceRO4000Memory {
public:
    explicit KSCDeviceRO4000WMem(KSCDeviceRO4000* chip);

    [[nodiscard]] boolean_t Block32Read(uint32_t index, uint32_t* data, uint32_t count) override;
    [[nodiscard]] boolean_t Block32Write(uint32_t index, const uint32_t* data,
                                         uint32_t count) override;

private:
    using Group = std::array<uint32_t, ro4000::gknWMemGroupWords>;

    [[nodiscard]] boolean_t WriteGroups(uint32_t index, const uint32_t* data, uint32_t count);
    [[nodiscard]] boolean_t WriteGroup(uint32_t first, const Group& words);
};

// The FIFO of a video port, indexed through the port's control register.
class KSCDeviceRO4000VideoFIFO : public KSCDeviceRO4000Memory {
public:
    [[nodiscard]] boolean_t Block32Read(uint32_t index, uint32_t* data, uint32_t count) override;
    [[nodiscard]] boolean_t Block32Write(uint32_t index, const uint32_t* data,
                                         uint32_t count) override;

protected:
    KSCDeviceRO4000VideoFIFO(KSCDeviceRO4000* chip, const char* name, teType type,
                             uint32_t controlRegister, uint32_t dataRegister);

private:
    void Select(uint32_t control, uint32_t index);

    uint32_t m_uControlRegister;
    uint32_t m_uDataRegister;
};

class KSCDeviceRO4000VAFIFO : public KSCDeviceRO4000VideoFIFO {
public:
    explicit KSCDeviceRO4000VAFIFO(KSCDeviceRO4000* chip);
};

class KSCDeviceRO4000VBFIFO : public KSCDeviceRO4000VideoFIFO {
public:
    explicit KSCDeviceRO4000VBFIFO(KSCDeviceRO4000* chip);
};

// ---- 36 bits wide ----

// The CPU's registers 1 to 31. Register 0 can be read, and is zero.
class KSCDeviceRO4000RMem : public KSCDeviceRO4000MemoryWide {
public:
    explicit KSCDeviceRO4000RMem(KSCDeviceRO4000* chip);

protected:
    [[nodiscard]] boolean_t EvBlock36Read(uint32_t index, UINT48* data, uint32_t count) override;
    [[nodiscard]] boolean_t EvBlock36Write(uint32_t index, const UINT48* data,
                                           uint32_t count) override;
    [[nodiscard]] boolean_t EvValue36Read(uint32_t index, UINT48* value) override;
    [[nodiscard]] boolean_t EvValue36Write(uint32_t index, const UINT48& value) override;
};

// The CPU can only write P, so it is read by way of Q, which keeps its values.
class KSCDeviceRO4000PMem : public KSCDeviceRO4000MemoryWide {
public:
    explicit KSCDeviceRO4000PMem(KSCDeviceRO4000* chip);

protected:
    [[nodiscard]] boolean_t EvBlock36Read(uint32_t index, UINT48* data, uint32_t count) override;
    [[nodiscard]] boolean_t EvBlock36Write(uint32_t index, const UINT48* data,
                                           uint32_t count) override;
    [[nodiscard]] boolean_t EvValue36Write(uint32_t index, const UINT48& value) override;
};

// The CPU can only read Q, so it is written by way of P, which keeps its values. A 32-bit write
// clears the upper bits of all eight words.
class KSCDeviceRO4000QMem : public KSCDeviceRO4000MemoryWide {
public:
    explicit KSCDeviceRO4000QMem(KSCDeviceRO4000* chip);

    // Zeroes the first 32 words of IMem and the PC, which the chip needs before Q is stored.
    boolean_t BugFix();

protected:
    [[nodiscard]] boolean_t EvBlock36Read(uint32_t index, UINT48* data, uint32_t count) override;
    [[nodiscard]] boolean_t EvBlock36Write(uint32_t index, const UINT48* data,
                                           uint32_t count) override;
    [[nodiscard]] boolean_t EvBlock32Read(uint32_t index, uint32_t* data, uint32_t count) override;
    [[nodiscard]] boolean_t EvBlock32Write(uint32_t index, const uint32_t* data,
                                           uint32_t count) override;

private:
    template <class Compose>
    [[nodiscard]] boolean_t Rewrite(Compose compose);
};

// The CPU's scratch memory, reached through CPU registers 1 and 2, which keep their values.
class KSCDeviceRO4000SMem : public KSCDeviceRO4000MemoryWide {
public:
    explicit KSCDeviceRO4000SMem(KSCDeviceRO4000* chip);

protected:
    [[nodiscard]] boolean_t EvBlock36Read(uint32_t index, UINT48* data, uint32_t count) override;
    [[nodiscard]] boolean_t EvBlock36Write(uint32_t index, const UINT48* data,
                                           uint32_t count) override;

private:
    template <class Access>
    [[nodiscard]] boolean_t ForEachAddress(uint32_t index, uint32_t count, Access access);
};

// The coder's table: four 9-bit entries a word, their ninth bits in the word's upper bits. An entry
// that reads as more than 9 bits is error 36.
class KSCDeviceRO4000ZMem : public KSCDeviceRO4000MemoryWide {
public:
    explicit KSCDeviceRO4000ZMem(KSCDeviceRO4000* chip);

protected:
    [[nodiscard]] boolean_t EvBlock36Read(uint32_t index, UINT48* data, uint32_t count) override;
    [[nodiscard]] boolean_t EvBlock36Write(uint32_t index, const UINT48* data,
                                           uint32_t count) override;
};
