// The SAA7152 digital comb filter.
#pragma once

#include "common/ksbitarray.h"

class KSCDeviceSAA7152 {
public:
    // The image of its one register, at first 0.
    class CSettings : public KSCBitArray {
    public:
        CSettings() : KSCBitArray(8) {}
    };
};
