// The SAA7188A digital video encoder.
#pragma once

#include "common/ksbitarray.h"

class KSCDeviceSAA7188A {
public:
    // The image of registers 0x00 to 0x7D, a byte each and at first all 0. An image that found no
    // memory ignores every change.
    class CSettings : public KSCBitArray {
    public:
        static constexpr uint32_t gknRegisters = 0x7E;

        CSettings() : KSCBitArray(8 * gknRegisters) {}

        void SetReset();

        // Clears the whole upper half of the reset bit's register.
        void ClearReset();

        void SetRTCE(boolean_t on);
        void TogglePRCV2();
        void HTrigger(uint16_t position);

    private:
        void Change(uint32_t subaddress, uint8_t mask, uint8_t bits);
    };
};
