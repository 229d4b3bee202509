#include "common/ksdevi2c.h"

#include "common/ksbuffer.h"
#include "common/ksmem.h"

namespace {

constexpr uint32_t gknRegisterOffset = 0;
constexpr uint32_t gknReadyPolls = 10001;
constexpr uint16_t gknLineBits =
    KSCDeviceI2C::keLineData | KSCDeviceI2C::keLineClock | KSCDeviceI2C::keLinesDriven;
constexpr uint16_t gknLow = 0;

// Sent first and followed by a repeated start, to wake slaves that poll the bus.
constexpr uint8_t gknStartByte = 0x01;
constexpr uint8_t gknDirectionRead = 0x01;

}  // namespace

uint32_t KSCDeviceI2C::MapPorts() {
    return m_uRegister = DriverMap(gknRegisterOffset);
}

boolean_t KSCDeviceI2C::IsBusy() {
    for (uint32_t poll = 0; poll < gknReadyPolls; ++poll) {
        if (Inpw(gknRegisterOffset) & m_uReadyMask)
            return FALSE;
    }
    return TRUE;
}

boolean_t KSCDeviceI2C::Start() {
    const uint16_t otherBits = ReadOtherBits();
    if (!DriveClockHigh(otherBits, keLineData) || !DriveClockHigh(otherBits, gknLow))
        return FALSE;
    Drive(otherBits, gknLow);
    return TRUE;
}

boolean_t KSCDeviceI2C::Send(uint8_t byte) {
    const uint16_t otherBits = ReadOtherBits();

    // The ninth bit leaves the data line high, for the slave to pull down.
    const uint32_t bits = uint32_t{byte} << 1 | 1;
    for (uint32_t mask = 1 << 8; mask != 0; mask >>= 1) {
        const uint16_t data = bits & mask ? uint16_t{keLineData} : gknLow;
        Drive(otherBits, data);
        if (!DriveClockHigh(otherBits, data))
            return FALSE;
        Drive(otherBits, data);
    }
    return TRUE;
}

boolean_t KSCDeviceI2C::Stop() {
    const uint16_t otherBits = ReadOtherBits();
    if (!DriveClockHigh(otherBits, gknLow) || !DriveClockHigh(otherBits, keLineData))
        return FALSE;
    Outpw(otherBits, gknRegisterOffset);
    return TRUE;
}

boolean_t KSCDeviceI2C::Write(KSCBuffer* buffer) {
    if (!buffer || !kclMemIsDataReadable(buffer->Pointer(), buffer->GetFullness()))
        return FALSE;
    if (!Start() || !Send(gknStartByte) || !Start())
        return FALSE;
    if (!Send(static_cast<uint8_t>(m_uSlaveAddress & ~gknDirectionRead)) ||
        !Send(static_cast<uint8_t>(buffer->Address())))
        return FALSE;
    for (const uint8_t byte : buffer->Content()) {
        if (!Send(byte))
            return FALSE;
    }
    return Stop();
}

uint16_t KSCDeviceI2C::ReadOtherBits() {
    return Inpw(gknRegisterOffset) & ~gknLineBits;
}

void KSCDeviceI2C::Drive(uint16_t otherBits, uint16_t lines) {
    Outpw(otherBits | keLinesDriven | lines, gknRegisterOffset);
}

bool KSCDeviceI2C::DriveClockHigh(uint16_t otherBits, uint16_t data) {
    Drive(otherBits, keLineClock | data);
    return !IsBusy();
}
