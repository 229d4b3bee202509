// The encoder for the EISA encoder boards.
#pragma once

#include "common/ksencboard.h"

// Which video it can make depends on the chips of the product. `EISASlot` chooses the board for the
// next `Initialize`, which is also when an empty slot shows.
class KSCMPEG2Encoder : public KSCMPEGBoardEncoder {
public:
    // Takes the last encoder board in slots 1 to 4, if there is one.
    KSCMPEG2Encoder();
};
