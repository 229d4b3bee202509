// A board in an EISA slot, and the identifier by which it is recognised.
#pragma once

#include <array>

#include "common/ksdevisa.h"
#include "common/ksproduct.h"
#include "platform/kseisabus.h"

class KSCDeviceEISA : public KSCDeviceISA {
public:
    using teSlot = uint32_t;

    // The slots that are searched for boards. Slot 0 is the system board.
    static constexpr teSlot gknSlotFirst = 1;
    static constexpr teSlot gknSlotLast = 4;
    static constexpr teSlot gknSlotNone = 5;

    class CConfig;

    KSCDeviceEISA() = default;
    explicit KSCDeviceEISA(teSlot slot);

    boolean_t IsA(teKSClassID id) const override;
    tkeBusType GetBusType() const override { return keBusEISA; }

    // Moves to the slot's first port, through the virtual `ISAPort`.
    boolean_t EISASlot(teSlot slot);
    teSlot EISASlot() const { return Slot(); }

    // Takes the board with that compressed identifier as present; `CConfig` is the real test.
    boolean_t DoProbe(uint32_t /*id*/) { return TRUE; }
};

// What the board in a device's slot says of itself. The device must outlive the record.
class KSCDeviceEISA::CConfig {
public:
    explicit CConfig(KSCDeviceEISA& device) : m_device(device) {}

    // The letter for the low five bits; 1 is 'A'.
    static char Decompress(uint8_t code);

    void Reset();

    // Whether a board answered. A valid record is read again only after the device has moved to
    // another slot. Records no error.
    boolean_t Probe();

    boolean_t IsValid() const { return m_bValid; }
    teSlot GetSlot() const { return m_uSlot; }
    const std::array<uint8_t, KSCEISABus::gknIDSize>& GetBytes() const { return m_bytes; }

    // Three letters; empty while the record is invalid.
    const char* GetManufacturer() const { return m_manufacturer.data(); }

    // Whether the manufacturer is ours, which gives the product number its meaning.
    boolean_t IsOwnBoard() const;

    // Both 0 for slot 0 and while the record is invalid.
    KSCProduct::tkeType GetProduct() const { return m_eProduct; }
    uint32_t GetRevision() const { return m_uRevision; }

private:
    [[nodiscard]] bool ReadBytes();
    void DecodeID();

    KSCDeviceEISA& m_device;
    std::array<uint8_t, KSCEISABus::gknIDSize> m_bytes{};
    bool m_bValid = false;
    teSlot m_uSlot = gknSlotNone;
    std::array<char, 4> m_manufacturer{};
    KSCProduct::tkeType m_eProduct{};
    uint32_t m_uRevision = 0;
};
