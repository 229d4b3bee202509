// A board's I/O registers, reached from a port on the bus.
#pragma once

#include "common/ksclassid.h"
#include "common/kstypes.h"

class KSCDeviceIOVirtual {
public:
    enum tkeBusType : int32_t { keBusISA = 1, keBusEISA = 2 };

    // A static text, or null for another number.
    static const char* BusTypeToStr(tkeBusType type);

    virtual ~KSCDeviceIOVirtual() = default;
};

// Register access without a bus behind it. Offsets count bytes from the port, values are as the
// bus presents them, and a block transfer moves all its items through the one register.
class KSCDeviceISAVirtual : public KSCDeviceIOVirtual {
public:
    // The slot times 4096, plus the offset of the first register in the slot's page.
    using tePort = uint32_t;
    static constexpr tePort gknPortNone = 1024;

    virtual tkeBusType GetBusType() const { return keBusISA; }

    virtual boolean_t ISAPort(tePort port);
    tePort GetISAPort() const { return m_uPort; }

    virtual uint32_t Inpdw(uint32_t offset) = 0;
    virtual uint16_t Inpw(uint32_t offset) = 0;
    virtual uint8_t Inpb(uint32_t offset) = 0;

    virtual void Outpdw(uint32_t value, uint32_t offset) = 0;
    virtual void Outpw(uint16_t value, uint32_t offset) = 0;
    virtual void Outpb(uint8_t value, uint32_t offset) = 0;

    virtual void BlockOutp(const uint8_t* data, uint32_t count, uint32_t offset);
    virtual void BlockOutpw(const uint16_t* data, uint32_t count, uint32_t offset);
    virtual void BlockOutpdw(const uint32_t* data, uint32_t count, uint32_t offset);

    virtual void BlockInpb(uint8_t* data, uint32_t count, uint32_t offset);
    virtual void BlockInpw(uint16_t* data, uint32_t count, uint32_t offset);
    virtual void BlockInpdw(uint32_t* data, uint32_t count, uint32_t offset);

    // Exchanges the two bytes of every item read.
    virtual void BlockInpwSwap(uint16_t* data, uint32_t count, uint32_t offset);

private:
    tePort m_uPort = gknPortNone;
};

// What `DriverMap` answers for a register that cannot be reached.
inline constexpr uint32_t gkpMapNull = 0xFFFFFFFF;

// The bus's name among the host's devices. It is a label: `KSCEISABus` needs no node opened.
inline constexpr char gkszFNDeviceEISA[] = "/dev/eisa/eisa0io";

// Registers on the host's bus. The devices of one slot share its mapping, and four slots can be
// mapped at a time. Without a mapping, or beyond the slot's page, registers read all ones and
// writes are dropped. Nothing here records an error.
//
// Any thread may use the registers, but not while the same device changes its port.
class KSCDeviceISA : public KSCDeviceISAVirtual {
public:
    static constexpr uint32_t gknMaxMappedSlots = 4;

    // The slots that some device has mapped.
    static uint32_t GetMappedSlotCount();

    KSCDeviceISA() = default;

    // A derived class's `MapPorts` is not reached from here.
    explicit KSCDeviceISA(tePort port);

    ~KSCDeviceISA() override;
    KSCDeviceISA(const KSCDeviceISA&) = delete;
    KSCDeviceISA& operator=(const KSCDeviceISA&) = delete;

    virtual boolean_t IsA(teKSClassID id) const;

    // Whether the board may be used. Boards are taken as present until their identifier is read.
    virtual boolean_t Probe() { return TRUE; }

    // Runs once a new port is mapped, and answers the address of its first register.
    virtual uint32_t MapPorts() { return DriverMap(0); }

    // Gives up the old slot and maps the new one; FALSE when that cannot be mapped. `gknPortNone`
    // and the port already mapped change nothing and answer TRUE.
    boolean_t ISAPort(tePort port) override;

    uint32_t Slot() const;

    // Maps the port's slot, whether or not a board sits in it. FALSE without a port, for a slot
    // that the bus lacks, and while four other slots are mapped.
    boolean_t DriverOpen();

    // Gives up the mapping, and with it the port. Always TRUE.
    boolean_t DriverClose();

    boolean_t IsMapped() const { return m_bMapped; }

    // A register's address on the bus, which is not an address in memory.
    uint32_t DriverMap(uint32_t offset) const;

    uint32_t Inpdw(uint32_t offset) override;
    uint16_t Inpw(uint32_t offset) override;
    uint8_t Inpb(uint32_t offset) override;

    void Outpdw(uint32_t value, uint32_t offset) override;
    void Outpw(uint16_t value, uint32_t offset) override;
    void Outpb(uint8_t value, uint32_t offset) override;

    // Each reaches the board as a single burst.
    void BlockOutpw(const uint16_t* data, uint32_t count, uint32_t offset) override;
    void BlockOutpdw(const uint32_t* data, uint32_t count, uint32_t offset) override;

private:
    // This slot's entry in the table of mappings, else a free one, else `gknMaxMappedSlots`. The
    // caller holds the table's lock.
    uint32_t SlotIndex() const;

    // Beyond the page while there is no mapping.
    uint64_t PageOffset(uint32_t offset) const;

    bool m_bMapped = false;
};
