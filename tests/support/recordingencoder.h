// An encoder and its device without a board: the device notes what it is asked, refuses what it is
// told to, and "encodes" by handing out bytes that the test gives it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/ksencdev.h"
#include "common/ksencoder.h"
#include "support/files.h"
#include "support/recordingdriver.h"

class RecordingDevice : public KSCMPEGEncoderDevice {
public:
    struct Step {
        tkeInitStep kind;
        uint32_t milliseconds;
    };

    struct Source {
        Bytes bytes;
        size_t perStep = 0;
        size_t sent = 0;
    };

    struct Block {
        uint32_t memory;
        uint32_t address;
        Bytes bytes;
    };

    static constexpr uint32_t gknImageID = 0x54455354;

    // Makes video and audio, in blocks of 2048 bytes.
    RecordingDevice();

    using KSCMPEGEncoderDevice::BeginPostroll;
    using KSCMPEGEncoderDevice::Control;
    using KSCMPEGEncoderDevice::GetPictureQueue;
    using KSCMPEGEncoderDevice::GetPostrollTimer;
    using KSCMPEGEncoderDevice::SetBufferSize;
    using KSCMPEGEncoderDevice::SetFinished;
    using KSCMPEGEncoderDevice::SetTypeSupported;
    using KSCMPEGEncoderDevice::SetVideoFramesEncoded;
    using KSCMPEGEncoderDevice::SetVideoProcessorsAvailable;
    using KSCMPEGEncoderDevice::TakeMultiplexerInput;

    int32_t Control(int id, uint32_t size, uintptr_t value) override;

    // The hooks that ran since the last time, each followed by a blank.
    std::string TakeHooks() { return std::exchange(m_hooks, {}); }

    // These hooks fail with `keErrorRange`.
    std::set<std::string> refusedHooks;

    // The map is "MapA", of three words, and the image "ImageA".
    std::vector<Step> steps;
    bool waitEnds = false;
    std::vector<uint32_t> map;
    std::vector<Block> blocks;

    // The run ends when all have been sent. Like a board, it holds them all up while one lacks
    // room; when it runs free, that is `keErrorFull`.
    std::map<teType, Source> sources;
    bool runsFree = false;

    boolean_t Run() override { return TRUE; }
    boolean_t Halt() override { return TRUE; }
    boolean_t Reset() override { return Hook("Reset"); }
    boolean_t IsRunning() override { return TRUE; }

    boolean_t TransportStart() override { return Hook("Start"); }
    boolean_t TransportStop() override { return Hook("Stop"); }
    boolean_t TransportPause() override { return Hook("Pause"); }
    boolean_t TransportContinue() override { return Hook("Continue"); }
    boolean_t TransportStart(const KSCTimecode& at) override { return Hook("Start", at); }
    boolean_t TransportStop(const KSCTimecode& at) override { return Hook("Stop", at); }
    boolean_t TransportPause(const KSCTimecode& at) override { return Hook("Pause", at); }
    boolean_t TransportContinue(const KSCTimecode& at) override { return Hook("Continue", at); }

protected:
    boolean_t EvInitialize() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override;

    boolean_t HandleMessages() override;
    boolean_t LoadMap(KSCBuffer& words) override;
    boolean_t LoadImageBlock(KSCBuffer& block) override;

    boolean_t ChangeVideoSettings() override { return Hook("Video"); }
    boolean_t ChangeVideoEncodingWindowOffset() override { return Hook("Window"); }
    boolean_t ChangeVideoPreprocessingFilter() override { return Hook("Filter"); }
    boolean_t ChangeVideoQuantizerScaleCode() override { return Hook("Scale"); }
    boolean_t ChangeGOP() override { return Hook("GOP"); }
    boolean_t ChangeAudioSettings() override { return Hook("Audio"); }
    boolean_t ChangeAudioGain() override { return Hook("Gain"); }
    boolean_t ChangeAudioMute() override { return Hook("Mute"); }
    boolean_t ChangeVideoPictureReport() override { return Hook("Reports"); }
    boolean_t ChangeSceneAt(const KSCTimecode& at) override { return Hook("Scene", at); }
    boolean_t BeginFadeAt(const KSCTimecode& at) override { return Hook("BeginFade", at); }
    boolean_t EndFadeAt(const KSCTimecode& at) override { return Hook("EndFade", at); }
    boolean_t MuteAudioChannelsAt(const KSCTimecode& at, boolean_t left, boolean_t right) override {
        return Hook("Mute" + std::to_string(left) + std::to_string(right), at);
    }

private:
    boolean_t Hook(const std::string& name);

    // Noted as "Start@250/25000": the frame and the rate.
    boolean_t Hook(const std::string& name, const KSCTimecode& at);

    boolean_t EnterNextStep();
    void Send(teType type, Source& source);

    std::string m_hooks;
    size_t m_uNextStep = 0;
};

class RecordingEncoder : public KSCMPEGEncoder {
public:
    boolean_t IsA(teKSClassID id) const override {
        return (isExternal && id == keClassExternalEncoder) || KSCMPEGEncoder::IsA(id);
    }

    bool isExternal = false;
};

// The two, linked. One at a time.
struct EncoderRig {
    EncoderRig();

    // The controls so far, as "55(1,1) ": each code with its size and its value, or "*" for a value
    // that is an address. Empties the record.
    std::string TakeControls();

    // These never reach the device; the controls fail with `keErrorUnsupported`.
    std::set<int> refusedControls;
    std::set<int> refusedQueries;

    RecordingDevice device;
    RecordingDriver driver;
    RecordingEncoder encoder;
};
