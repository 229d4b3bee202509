// An I2C bus master that drives the two lines by hand, through one 16-bit register of a board.
#pragma once

#include "common/ksdevisa.h"

class KSCBuffer;

// It only writes, and never reads the slave's acknowledgement. A step fails when the bus does not
// follow a rising clock; that records no error and sends no stop condition. The caller keeps
// transfers from overlapping.
class KSCDeviceI2C : public KSCDeviceISA {
public:
    // The register, which is the port's first. Its upper twelve bits are written back as read.
    enum teLines : uint16_t {
        keLineData = 1 << 0,
        keLineClock = 1 << 1,
        keLinesDriven = 3 << 2,
    };

    // `address` has the direction in bit 0, which is ignored. Any bit of `readyMask` in the
    // register shows that the bus has followed.
    KSCDeviceI2C(uint32_t address, uint16_t readyMask)
        : m_uSlaveAddress(address), m_uReadyMask(readyMask) {}

    uint32_t MapPorts() override;

    // The register's address on the bus, once a port is mapped.
    uint32_t GetRegisterAddress() const { return m_uRegister; }

    // Polls the register 10001 times at most.
    boolean_t IsBusy();

    [[nodiscard]] boolean_t Start();
    [[nodiscard]] boolean_t Send(uint8_t byte);
    boolean_t Stop();

    // One transfer of the buffer's valid bytes, from the subaddress in its address tag.
    [[nodiscard]] virtual boolean_t Write(KSCBuffer* buffer);
    [[nodiscard]] virtual boolean_t Write(KSCBuffer& buffer) { return Write(&buffer); }

private:
    uint16_t ReadOtherBits();
    void Drive(uint16_t otherBits, uint16_t lines);
    bool DriveClockHigh(uint16_t otherBits, uint16_t data);

    uint32_t m_uRegister = gkpMapNull;
    uint32_t m_uSlaveAddress;
    uint16_t m_uReadyMask;
};
