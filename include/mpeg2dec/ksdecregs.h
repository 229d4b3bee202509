// The decoder board's register block.
#pragma once

#include "common/ksdeveisa.h"
#include "mpeg2dec/ksdecprotocol.h"

// Each part of the board has a block of its own on the same port. There is only one address
// register, so whoever selects an address keeps the other parts out until it has used it.
class KSCMPEG2DecoderDeviceInterface : public KSCDeviceEISA {
public:
    uint16_t SRA() { return static_cast<uint16_t>(Inpdw(keDecRegSRA)); }
    uint16_t SRB() { return static_cast<uint16_t>(Inpdw(keDecRegSRB)); }
    void SRA(uint16_t value) { Outpdw(value, keDecRegSRA); }
    void SRB(uint16_t value) { Outpdw(value, keDecRegSRB); }

    // Reads the register, clears and sets those bits, and writes it once.
    void ChangeSRA(uint16_t clear, uint16_t set) { SRA((SRA() & ~clear) | set); }
    void ChangeSRB(uint16_t clear, uint16_t set) { SRB((SRB() & ~clear) | set); }

    void Address(uint32_t address) { Outpdw(address, keDecRegAddress); }
};
