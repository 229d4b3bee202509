// The audio device on a simulated DSP whose hardware a test can watch and break.
#pragma once

#include <optional>

#include "common/ksauddsp.h"
#include "common/ksaudenc.h"
#include "common/ksaudfifo.h"
#include "common/ksbuffer.h"
#include "common/ksfildata.h"
#include "sim/kssimclock.h"
#include "sim/kssimdsp.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/strictboards.h"

// The library's view of the DSP's board, over the simulated DSP.
class WatchedDSP : public KSCSimDSP, public KSCMPEGAudioEncoderDevice::CAudioDeviceInterface {
public:
    // Whatever the simulated DSP considers misuse is recorded as a board violation, which a test
    // can announce with ExpectBoardViolation().
    WatchedDSP() : KSCSimDSP(RecordBoardViolation) {}

    // The command bytes since the last call.
    Bytes TakeSent() { return std::exchange(m_sent, {}); }

    // The byte is noted and then passed on, so the program in the DSP still follows the command.
    void MessageFIFOWrite(uint8_t byte) override {
        m_sent.push_back(byte);
        KSCSimDSP::MessageFIFOWrite(byte);
    }
    uint32_t ControlGet() override { return KSCSimDSP::ControlGet(); }
    void ControlSet(uint32_t value) override {
        controls.push_back(value);
        // An empty optional differs from any value, so everything gets through until a test names
        // one value to be swallowed. The swallowed value still appears in controls.
        if (value != ignoredControl)
            KSCSimDSP::ControlSet(value);
    }
    // Clearing acknowledgesHold hides an acknowledge that the DSP has given, which looks to the
    // library like a DSP that does not let go.
    boolean_t IsAudioHoldAck() override { return acknowledgesHold && IsHoldAcknowledged(); }

    uint32_t FIFOSizeGet() override { return KSCSimDSP::FIFOSizeGet(); }
    boolean_t IsEncodeFIFOEmpty() override { return KSCSimDSP::IsEncodeFIFOEmpty(); }
    boolean_t IsEncodeFIFOHalf() override { return KSCSimDSP::IsEncodeFIFOHalf(); }
    boolean_t IsEncodeFIFOFull() override { return KSCSimDSP::IsEncodeFIFOFull(); }
    boolean_t IsMessageFIFOEmpty() override { return KSCSimDSP::IsMessageFIFOEmpty(); }
    boolean_t IsMessageFIFOHalf() override { return KSCSimDSP::IsMessageFIFOHalf(); }
    // A jammed FIFO claims to be full whatever it holds, so the library cannot get a byte in.
    boolean_t IsMessageFIFOFull() override { return jammed || KSCSimDSP::IsMessageFIFOFull(); }
    void EncodeFIFORead(uint8_t* data, uint32_t words) override {
        KSCSimDSP::EncodeFIFORead(data, words);
    }
    void FIFOReset() override { KSCSimDSP::FIFOReset(); }

    uint32_t RAMSizeGet() override { return KSCSimDSP::RAMSizeGet(); }
    void RAMRead(uint32_t address, uint32_t* words, uint32_t count) override {
        KSCSimDSP::RAMRead(address, words, count);
    }
    void RAMWrite(uint32_t address, const uint32_t* words, uint32_t count) override {
        KSCSimDSP::RAMWrite(address, words, count);
    }
    uint32_t RAMValueGet(uint32_t address) override { return KSCSimDSP::RAMValueGet(address); }
    void RAMValueSet(uint32_t address, uint32_t value) override {
        KSCSimDSP::RAMValueSet(address, value);
    }

    // The list only grows, so a test that compares all of it has to clear what the setup has
    // written.
    std::vector<uint32_t> controls;
    std::optional<uint32_t> ignoredControl;
    bool acknowledgesHold = true;
    bool jammed = false;

private:
    Bytes m_sent;
};

// A test can pass its own class derived from WatchedDSP to replace parts of the hardware.
template <class DSP = WatchedDSP>
struct AudioRig {
    // The last two words of the RAM hold what the program leaves at its end: the number of
    // trailing bits, and the bits themselves.
    static constexpr uint32_t gknCountAddress = KSCSimDSP::gknRAMWords - 2;
    static constexpr uint32_t gknBitsAddress = KSCSimDSP::gknRAMWords - 1;

    AudioRig() {
        // A constructor cannot use the ASSERT macros, as they return from the function, so a
        // failure here is noted and the test goes on.
        EXPECT_OK(device.I_KSCMPEGAudioEncoderDevice());
        EXPECT_OK(device.Initialize() && Encoder().Initialize());
    }

    KSCMPEGAudioEncoder& Encoder() { return *device.GetAudioEncoder(); }

    // As a board does it.
    void Download(uint32_t options = 0) {
        // The order is fixed: the address of the count, the address of the bits, then the options.
        const uint32_t map[] = {gknCountAddress, gknBitsAddress, options};
        Encoder().SetMap(map, 3);

        const TempDir dir;
        ASSERT_OK(KSCSimDSP::WriteDataFiles(dir.Path(), 100));
        KSCFileBinaryData file(dir.Path("audio.dat").c_str(), Encoder().GetDownloadImageKey());
        KSCBuffer block(4096);
        ASSERT_OK(file.BlockFetch(block));
        // Only one block is fetched and written, so the image has to be small enough for a single
        // block. A failed ASSERT leaves just this method, and the caller continues.
        ASSERT_OK(Encoder().WriteImageBlock(file.GetBlockTag(), block));
    }

    // The clock and the DSP come before the device, which keeps a pointer to the DSP, so they are
    // built earlier and destroyed later.
    KSCSimClock clock;
    DSP dsp;
    KSCMPEGAudioEncoderDevice device{&dsp, nullptr};
};
