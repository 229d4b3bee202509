#include "common/kssaa7188a.h"

namespace {

enum teRegister : uint32_t {
    keRegisterStandard = 0x61,
    keRegisterPorts = 0x6C,
    keRegisterHTriggerLow = 0x6E,
    keRegisterHTriggerHigh = 0x6F,
};

constexpr uint8_t gknStandardRTCE = 1 << 3;
constexpr uint8_t gknStandardReset = 1 << 6;
constexpr uint8_t gknStandardUpperHalf = 0xF0;
constexpr uint8_t gknPortsPRCV2 = 1 << 0;
constexpr uint8_t gknWholeRegister = 0xFF;

}  // namespace

void KSCDeviceSAA7188A::CSettings::SetReset() {
    Change(keRegisterStandard, gknStandardReset, gknStandardReset);
}

void KSCDeviceSAA7188A::CSettings::ClearReset() {
    Change(keRegisterStandard, gknStandardUpperHalf, 0);
}

void KSCDeviceSAA7188A::CSettings::SetRTCE(boolean_t on) {
    Change(keRegisterStandard, gknStandardRTCE, on ? gknStandardRTCE : 0);
}

void KSCDeviceSAA7188A::CSettings::TogglePRCV2() {
    Change(keRegisterPorts, gknPortsPRCV2, static_cast<uint8_t>(~(*this)[keRegisterPorts]));
}

void KSCDeviceSAA7188A::CSettings::HTrigger(uint16_t position) {
    Change(keRegisterHTriggerLow, gknWholeRegister, static_cast<uint8_t>(position));
    Change(keRegisterHTriggerHigh, gknWholeRegister, static_cast<uint8_t>(position >> 8));
}

void KSCDeviceSAA7188A::CSettings::Change(uint32_t subaddress, uint8_t mask, uint8_t bits) {
    if (Pointer() && subaddress < Size())
        Pointer()[subaddress] = (Pointer()[subaddress] & ~mask) | (bits & mask);
}
