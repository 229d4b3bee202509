// The encoders of the two kinds of board.
//
// Both make Layer II audio, and take video without a picture size as SIF. A slot or a port is for
// the next `Initialize`, which is also when a missing board shows.
#pragma once

#include "api/kstkenc.h"

// The ISA board, which makes MPEG-1 video. It starts at port 0x300, with its own analogue input
// connected.
class KSTKCMPEG1Encoder : public KSTKCMPEGEncoder {
public:
    enum tePort : int32_t { kePortComposite, kePortSVideo };

    enum teStandard : int32_t {
        keStandardNTSC,
        keStandardPAL,
        keStandardSECAM,
        keStandardMonochrome60Hz,
        keStandardMonochrome50Hz,
    };

    // A tape recorder's timing is less steady, and the input follows it faster.
    enum teDevice : int32_t { keDeviceTV, keDeviceVTR };

    KSTKCMPEG1Encoder();

    // Both are the I/O address of the first of the board's eight bytes.
    boolean_t ISAPort(unsigned short port);
    unsigned short GetBoardAddress() const;

    // ---- The analogue input: at first composite NTSC video from a TV ----

    // A value outside its list is `keErrorRange`.
    boolean_t SetInputPort(tePort port);
    boolean_t SetStandard(teStandard standard);
    boolean_t SetDevice(teDevice device);
    boolean_t SetFilm(boolean_t film);

    tePort GetPort() const;
    teStandard GetStandard() const;
    teDevice GetDevice() const;
    boolean_t IsFilm() const;

    // Both are about the standard that is set.
    boolean_t Is50Hz() const;
    boolean_t IsBlackAndWhite() const;

    // Sends the four values now. `Initialize` does so too, while this input is connected.
    boolean_t LoadSettings();
};

// "ISA Addresses [0x 300 - 0x 307]", as a line on standard output; nothing for null.
void ShowDeviceAddress(KSTKCMPEG1Encoder* encoder);

// The EISA boards, whose product decides which video they can make. It starts with the last such
// board in slots 1 to 4.
class KSTKCMPEG2Encoder : public KSTKCMPEGEncoder {
public:
    KSTKCMPEG2Encoder();

    boolean_t EISASlot(unsigned int slot);

    // The I/O address of the slot.
    unsigned short GetBoardAddress() const;
};
