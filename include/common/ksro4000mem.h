// What the thirteen memories of an RO4000 have in common.
#pragma once

#include "common/ksmemory.h"
#include "common/kstypes.h"

class KSCDeviceRO4000;

// Sizes, indexes and the position of `Seek` count words; only the counts of `Read`, `Write` and
// `Verify` are bytes, of words in the host's order. An index beyond the memory wraps around. A
// failure carries the chip's error.
class KSCDeviceRO4000Memory : public KSCMemory {
public:
    // Download images name their target by these numbers.
    enum teType : uint32_t {
        keTypeAMem = 0,
        keTypeDMem = 1,
        keTypeIMem = 2,
        keTypePMem = 3,
        keTypeQMem = 4,
        keTypeRMem = 5,
        keTypeSMem = 6,
        keTypeWMem = 7,
        keTypeZMem = 8,
        keTypeVAFIFO = 9,
        keTypeVBFIFO = 10,
        keTypeGBus = 11,
        keTypeWBus = 12,
    };

    // What `Value32Read` answers when it fails. A stored word may have this value too.
    static constexpr uint32_t gknWordBad = 0xFFFFFFFF;

    // The chip must outlive the memory.
    KSCDeviceRO4000Memory(KSCDeviceRO4000* chip, const char* name, teType type, uint32_t firstIndex,
                          uint32_t size);
    KSCDeviceRO4000Memory(const KSCDeviceRO4000Memory&) = delete;
    KSCDeviceRO4000Memory& operator=(const KSCDeviceRO4000Memory&) = delete;

    teType GetType() const { return m_eType; }
    uint32_t GetFirstIndex() const { return m_uFirstIndex; }
    uint32_t Size() const override { return m_uSize; }

    boolean_t Clear() override;

    [[nodiscard]] virtual boolean_t Block32Read(uint32_t index, uint32_t* data, uint32_t count) = 0;
    [[nodiscard]] virtual boolean_t Block32Write(uint32_t index, const uint32_t* data,
                                                 uint32_t count) = 0;

    // The first difference is error 36, with its index and both values.
    [[nodiscard]] virtual boolean_t Block32Verify(uint32_t index, const uint32_t* data,
                                                  uint32_t count);

    virtual uint32_t Value32Read(uint32_t index);
    [[nodiscard]] virtual boolean_t Value32Write(uint32_t index, uint32_t value);

protected:
    boolean_t EvRead(void* data, uint32_t count) override;
    boolean_t EvWrite(const void* data, uint32_t count) override;
    boolean_t EvVerify(const void* data, uint32_t count) override;

    KSCDeviceRO4000& Chip() const { return *m_pChip; }

private:
    KSCDeviceRO4000* m_pChip;
    teType m_eType;
    uint32_t m_uFirstIndex;
    uint32_t m_uSize;
};

// A memory of 36-bit words. Every access halts the CPU and gives it its context back afterwards.
// The 32-bit operations read the lower word, and write it with zeros above.
class KSCDeviceRO4000MemoryWide : public KSCDeviceRO4000Memory {
public:
    using KSCDeviceRO4000Memory::KSCDeviceRO4000Memory;

    [[nodiscard]] boolean_t Block32Read(uint32_t index, uint32_t* data, uint32_t count) override;
    [[nodiscard]] boolean_t Block32Write(uint32_t index, const uint32_t* data,
                                         uint32_t count) override;

    [[nodiscard]] virtual boolean_t Block36Read(uint32_t index, UINT48* data, uint32_t count);
    [[nodiscard]] virtual boolean_t Block36Write(uint32_t index, const UINT48* data,
                                                 uint32_t count);
    [[nodiscard]] virtual boolean_t Value36Read(uint32_t index, UINT48* value);
    [[nodiscard]] virtual boolean_t Value36Write(uint32_t index, const UINT48& value);

protected:
    // Called while the context is saved. All default to the 36-bit block hooks.
    [[nodiscard]] virtual boolean_t EvBlock36Read(uint32_t index, UINT48* data, uint32_t count) = 0;
    [[nodiscard]] virtual boolean_t EvBlock36Write(uint32_t index, const UINT48* data,
                                                   uint32_t count) = 0;
    [[nodiscard]] virtual boolean_t EvBlock32Read(uint32_t index, uint32_t* data, uint32_t count);
    [[nodiscard]] virtual boolean_t EvBlock32Write(uint32_t index, const uint32_t* data,
                                                   uint32_t count);
    [[nodiscard]] virtual boolean_t EvValue36Read(uint32_t index, UINT48* value);
    [[nodiscard]] virtual boolean_t EvValue36Write(uint32_t index, const UINT48& value);
};
