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

class WatchedDSP : public KSCSimDSP {
public:
    WatchedDSP() : KSCSimDSP([](const std::string& what) { ADD_FAILURE() << what; }) {}

    // The command bytes since the last call.
    Bytes TakeSent() { return std::exchange(m_sent, {}); }

    void MessageFIFOWrite(uint8_t byte) override {
        m_sent.push_back(byte);
        KSCSimDSP::MessageFIFOWrite(byte);
    }
    void ControlSet(uint32_t value) override {
        controls.push_back(value);
        if (value != ignoredControl)
            KSCSimDSP::ControlSet(value);
    }
    boolean_t IsAudioHoldAck() override { return acknowledgesHold; }
    boolean_t IsMessageFIFOFull() override { return jammed || KSCSimDSP::IsMessageFIFOFull(); }

    std::vector<uint32_t> controls;
    std::optional<uint32_t> ignoredControl;
    bool acknowledgesHold = true;
    bool jammed = false;

private:
    Bytes m_sent;
};

template <class DSP = WatchedDSP>
struct AudioRig {
    static constexpr uint32_t gknCountAddress = KSCSimDSP::gknRAMWords - 2;
    static constexpr uint32_t gknBitsAddress = KSCSimDSP::gknRAMWords - 1;

    AudioRig() {
        EXPECT_OK(device.I_KSCMPEGAudioEncoderDevice());
        EXPECT_OK(device.Initialize() && Encoder().Initialize());
    }

    KSCMPEGAudioEncoder& Encoder() { return *device.GetAudioEncoder(); }

    // As a board does it.
    void Download(uint32_t options = 0) {
        const uint32_t map[] = {gknCountAddress, gknBitsAddress, options};
        Encoder().SetMap(map, 3);

        const TempDir dir;
        ASSERT_OK(KSCSimDSP::WriteDataFiles(dir.Path(), 100));
        KSCFileBinaryData file(dir.Path("audio.dat").c_str(), Encoder().GetDownloadImageKey());
        KSCBuffer block(4096);
        ASSERT_OK(file.BlockFetch(block));
        ASSERT_OK(Encoder().WriteImageBlock(file.GetBlockTag(), block));
    }

    KSCSimClock clock;
    DSP dsp;
    KSCMPEGAudioEncoderDevice device{&dsp, nullptr};
};
