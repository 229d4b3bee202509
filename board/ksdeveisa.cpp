#include "common/ksdeveisa.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "common/ksbyteorder.h"
#include "common/ksobject.h"

namespace {

// An identifier's first bit is 0. An empty slot leaves the bus as it was precharged, all ones.
constexpr uint8_t gknPrecharge = 0xFF;
constexpr uint8_t gknNoIdentifier = 0x80;

constexpr KSCDeviceEISA::teSlot gknSlotSystemBoard = 0;

// Saturates, so that a wild slot number cannot wrap round to a real slot.
KSCDeviceEISA::tePort FirstPort(KSCDeviceEISA::teSlot slot) {
    constexpr uint32_t highest = std::numeric_limits<uint32_t>::max() / KSCEISABus::gknPageSize;
    return std::min(slot, highest) * KSCEISABus::gknPageSize;
}

}  // namespace

KSCDeviceEISA::KSCDeviceEISA(teSlot slot) : KSCDeviceISA(FirstPort(slot)) {}

boolean_t KSCDeviceEISA::IsA(teKSClassID id) const {
    return kclIsA<KSCDeviceISA>(*this, keClassDeviceEISA, id);
}

boolean_t KSCDeviceEISA::EISASlot(teSlot slot) {
    return ISAPort(FirstPort(slot));
}

// ---- CConfig ----

char KSCDeviceEISA::CConfig::Decompress(uint8_t code) {
    return static_cast<char>('A' - 1 + (code & 0x1F));
}

void KSCDeviceEISA::CConfig::Reset() {
    m_bValid = false;
    m_uSlot = gknSlotNone;
    m_manufacturer = {};
    m_eProduct = {};
    m_uRevision = 0;
}

boolean_t KSCDeviceEISA::CConfig::Probe() {
    if (m_bValid && m_uSlot == m_device.Slot())
        return TRUE;
    Reset();
    if (!ReadBytes())
        return FALSE;
    m_bValid = true;
    m_uSlot = m_device.Slot();
    DecodeID();
    return TRUE;
}

boolean_t KSCDeviceEISA::CConfig::IsOwnBoard() const {
    return std::string_view(GetManufacturer()) == KSCProduct::gkszManufacturer;
}

bool KSCDeviceEISA::CConfig::ReadBytes() {
    m_device.Outpb(gknPrecharge, KSCEISABus::gknIDOffset);
    const uint8_t first = m_device.Inpb(KSCEISABus::gknIDOffset);
    if (first & gknNoIdentifier)
        return false;
    for (uint32_t at = 0; at < m_bytes.size(); at += sizeof(uint32_t))
        kclStoreLE32(&m_bytes[at], m_device.Inpdw(KSCEISABus::gknIDOffset + at));
    return m_bytes[0] == first;
}

// Most significant first: a zero bit, three letters of 5 bits, 12 of product and 4 of revision.
void KSCDeviceEISA::CConfig::DecodeID() {
    const uint16_t letters = kclLoadBE16(&m_bytes[0]);
    m_manufacturer = {Decompress(static_cast<uint8_t>(letters >> 10)),
                      Decompress(static_cast<uint8_t>(letters >> 5)),
                      Decompress(static_cast<uint8_t>(letters))};
    if (m_uSlot == gknSlotSystemBoard)
        return;
    const uint16_t model = kclLoadBE16(&m_bytes[2]);
    m_eProduct = static_cast<KSCProduct::tkeType>(model >> 4);
    m_uRevision = model & 0xF;
}
