#include "common/ksdevisa.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "common/ksnumber.h"
#include "platform/kseisabus.h"

namespace {

// An entry without users is free.
struct trMapping {
    uint32_t slot = 0;
    uint32_t users = 0;
};

constinit std::mutex gMappingsLock;
constinit std::array<trMapping, KSCDeviceISA::gknMaxMappedSlots> gaMappings{};

}  // namespace

const char* KSCDeviceIOVirtual::BusTypeToStr(tkeBusType type) {
    switch (type) {
    case keBusISA:
        return "ISA";
    case keBusEISA:
        return "EISA";
    }
    return nullptr;
}

// ---- KSCDeviceISAVirtual ----

boolean_t KSCDeviceISAVirtual::ISAPort(tePort port) {
    m_uPort = port;
    return TRUE;
}

void KSCDeviceISAVirtual::BlockOutp(const uint8_t* data, uint32_t count, uint32_t offset) {
    std::for_each_n(data, count, [&](uint8_t item) { Outpb(item, offset); });
}

void KSCDeviceISAVirtual::BlockOutpw(const uint16_t* data, uint32_t count, uint32_t offset) {
    std::for_each_n(data, count, [&](uint16_t item) { Outpw(item, offset); });
}

void KSCDeviceISAVirtual::BlockOutpdw(const uint32_t* data, uint32_t count, uint32_t offset) {
    std::for_each_n(data, count, [&](uint32_t item) { Outpdw(item, offset); });
}

void KSCDeviceISAVirtual::BlockInpb(uint8_t* data, uint32_t count, uint32_t offset) {
    std::generate_n(data, count, [&] { return Inpb(offset); });
}

void KSCDeviceISAVirtual::BlockInpw(uint16_t* data, uint32_t count, uint32_t offset) {
    std::generate_n(data, count, [&] { return Inpw(offset); });
}

void KSCDeviceISAVirtual::BlockInpdw(uint32_t* data, uint32_t count, uint32_t offset) {
    std::generate_n(data, count, [&] { return Inpdw(offset); });
}

void KSCDeviceISAVirtual::BlockInpwSwap(uint16_t* data, uint32_t count, uint32_t offset) {
    BlockInpw(data, count, offset);
    kclValues16Swap(data, count);
}

// ---- KSCDeviceISA: the mapping ----

uint32_t KSCDeviceISA::GetMappedSlotCount() {
    const std::lock_guard lock(gMappingsLock);
    return static_cast<uint32_t>(std::count_if(gaMappings.begin(), gaMappings.end(),
                                               [](const trMapping& m) { return m.users > 0; }));
}

KSCDeviceISA::KSCDeviceISA(tePort port) {
    KSCDeviceISA::ISAPort(port);
}

KSCDeviceISA::~KSCDeviceISA() {
    DriverClose();
}

boolean_t KSCDeviceISA::IsA(teKSClassID id) const {
    return id == keClassDeviceISA;
}

boolean_t KSCDeviceISA::ISAPort(tePort port) {
    if (port == gknPortNone || (m_bMapped && port == GetISAPort()))
        return TRUE;
    DriverClose();
    KSCDeviceISAVirtual::ISAPort(port);
    if (!DriverOpen())
        return FALSE;
    MapPorts();
    return TRUE;
}

uint32_t KSCDeviceISA::Slot() const {
    return GetISAPort() / KSCEISABus::gknPageSize;
}

uint32_t KSCDeviceISA::SlotIndex() const {
    uint32_t free = gknMaxMappedSlots;
    for (uint32_t index = 0; index < gknMaxMappedSlots; ++index) {
        if (gaMappings[index].users == 0)
            free = std::min(free, index);
        else if (gaMappings[index].slot == Slot())
            return index;
    }
    return free;
}

boolean_t KSCDeviceISA::DriverOpen() {
    if (m_bMapped)
        return TRUE;
    if (GetISAPort() == gknPortNone || Slot() >= KSCEISABus::gknSlots)
        return FALSE;

    const std::lock_guard lock(gMappingsLock);
    const uint32_t index = SlotIndex();
    if (index == gknMaxMappedSlots)
        return FALSE;
    gaMappings[index].slot = Slot();
    ++gaMappings[index].users;
    m_bMapped = true;
    return TRUE;
}

boolean_t KSCDeviceISA::DriverClose() {
    if (!m_bMapped)
        return TRUE;
    const std::lock_guard lock(gMappingsLock);
    --gaMappings[SlotIndex()].users;
    m_bMapped = false;
    return KSCDeviceISAVirtual::ISAPort(gknPortNone);
}

uint64_t KSCDeviceISA::PageOffset(uint32_t offset) const {
    if (!m_bMapped)
        return KSCEISABus::gknPageSize;
    return uint64_t{GetISAPort() % KSCEISABus::gknPageSize} + offset;
}

uint32_t KSCDeviceISA::DriverMap(uint32_t offset) const {
    return PageOffset(offset) < KSCEISABus::gknPageSize ? GetISAPort() + offset : gkpMapNull;
}

// ---- KSCDeviceISA: the registers ----

uint32_t KSCDeviceISA::Inpdw(uint32_t offset) {
    return KSCEISABus::Read(Slot(), PageOffset(offset), KSCEISABoard::keWidth32);
}

uint16_t KSCDeviceISA::Inpw(uint32_t offset) {
    return static_cast<uint16_t>(
        KSCEISABus::Read(Slot(), PageOffset(offset), KSCEISABoard::keWidth16));
}

uint8_t KSCDeviceISA::Inpb(uint32_t offset) {
    return static_cast<uint8_t>(
        KSCEISABus::Read(Slot(), PageOffset(offset), KSCEISABoard::keWidth8));
}

void KSCDeviceISA::Outpdw(uint32_t value, uint32_t offset) {
    KSCEISABus::Write(Slot(), PageOffset(offset), KSCEISABoard::keWidth32, value);
}

void KSCDeviceISA::Outpw(uint16_t value, uint32_t offset) {
    KSCEISABus::Write(Slot(), PageOffset(offset), KSCEISABoard::keWidth16, value);
}

void KSCDeviceISA::Outpb(uint8_t value, uint32_t offset) {
    KSCEISABus::Write(Slot(), PageOffset(offset), KSCEISABoard::keWidth8, value);
}

void KSCDeviceISA::BlockOutpw(const uint16_t* data, uint32_t count, uint32_t offset) {
    KSCEISABus::WriteBlock(Slot(), PageOffset(offset), KSCEISABoard::keWidth16, data, count);
}

void KSCDeviceISA::BlockOutpdw(const uint32_t* data, uint32_t count, uint32_t offset) {
    KSCEISABus::WriteBlock(Slot(), PageOffset(offset), KSCEISABoard::keWidth32, data, count);
}
