// The simulated encoder boards: an audio DSP and video chips behind two ports.
#pragma once

#include <optional>

#include "sim/kssimboard.h"
#include "sim/kssimdsp.h"
#include "sim/kssimencregs.h"
#include "sim/kssimvideo.h"

// It has no input, and makes silence and flat pictures. Its time passes only when the host asks for
// the next frame or waits for a chip. The files that load it are in the build's `sim/data`.
class KSCSimEncoderBoard : public KSCSimBoard {
public:
    // The product decides the number of video chips; this one has enough for every resolution.
    explicit KSCSimEncoderBoard(uint32_t slot, uint32_t product = simenc::keProductFullAFF)
        : KSCSimEncoderBoard(slot, product, 0) {}

    // A live input does not wait for a host that falls behind, and the FIFOs overrun.
    void SetLiveInput(bool live);

    // The DSP still takes commands, but encodes nothing more and never ends its stream.
    void StallAudio();

    // What the host has written to `keRegInput`, if anything.
    std::optional<uint32_t> GetInput() const;

    // For looking at the chips and giving them faults, between the host's accesses.
    KSCSimVideoHardware& Video() { return m_video; }

protected:
    // With its two ports at that offset in the slot's page.
    KSCSimEncoderBoard(uint32_t slot, uint32_t product, uint32_t base);

    uint32_t ReadRegister(uint32_t offset, teWidth width) override;
    void WriteRegister(uint32_t offset, teWidth width, uint32_t value) override;

private:
    uint32_t ReadWindow();
    void WriteWindow(uint32_t value);
    uint32_t ReadOwn(simenc::teRegister reg);
    void WriteOwn(simenc::teRegister reg, uint32_t value);
    uint32_t Status();
    uint32_t ChipsFitted();
    uint32_t TakeVideo(uint32_t count);
    void NextFrame(uint32_t pictureRate);
    uint32_t NextAddress(uint32_t step);

    const uint32_t m_uBase;
    KSCSimDSP m_dsp;
    KSCSimVideoHardware m_video;

    // What is selected.
    uint32_t m_uSpace = simenc::keSpaceBoard;
    uint32_t m_uChip = 0;
    uint32_t m_uAddress = 0;

    bool m_bNoAcknowledge = false;
    bool m_bLiveInput = false;
    bool m_bAudioStalled = false;
    std::optional<uint32_t> m_input;
    uint64_t m_uFrameTimeRest = 0;  // in microseconds times the numerator of the picture rate
};

// The MPEG-1 board, whose registers lie in the system board's page. It makes SIF video.
class KSCSimISAEncoderBoard : public KSCSimEncoderBoard {
public:
    explicit KSCSimISAEncoderBoard(uint32_t port = 0x300)
        : KSCSimEncoderBoard(0, simenc::keProductSIF, port) {}
};
