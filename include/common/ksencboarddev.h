// The device of both encoder boards.
//
//     ksencboarddev  the board, its bring-up and its settings
//     ksencboardrun  the frame clock, the transport and the data
#pragma once

#include <memory>
#include <vector>

#include "common/ksencdev.h"
#include "common/ksencport.h"
#include "common/ksencsched.h"
#include "common/ksencunit.h"

// It has no thread. Each `Process` passes at most one frame of the input to the encoders, and moves
// what they have made into the application's buffers. An input that can wait is held while the
// application falls behind; with a live one that ends in `keErrorFull`.
//
// Transport commands, even those without a time, take effect in `Process`, so they may be given
// before `Start`. The frame of a start is the first that is encoded, and the frame of a stop the
// first that is not. A command that does not suit the transport's state is dropped.
class KSCMPEGEncoderBoardDevice final : public KSCMPEGEncoderDevice {
public:
    // For a driver's `open` entry: the address of the `KSCDevice` of a new one, or 0 without
    // memory. Borrows `info`.
    static uintptr_t Open(KSCDeviceIOVirtual::tkeBusType bus, const KSCVersionInfo& info);

    KSCMPEGEncoderBoardDevice(KSCDeviceIOVirtual::tkeBusType bus, const KSCVersionInfo& info);
    ~KSCMPEGEncoderBoardDevice() override;

    using KSCMPEGEncoderDevice::Control;
    int32_t Control(int id, uint32_t size, uintptr_t value) override;

    // The board's processor is its DSP. `keErrorNoBoard` without one.
    boolean_t Run() override { return CommandDSP(&KSCDeviceCPU::Run); }
    boolean_t Halt() override { return CommandDSP(&KSCDeviceCPU::Halt); }
    boolean_t Reset() override { return CommandDSP(&KSCDeviceCPU::Reset); }
    boolean_t IsRunning() override { return CommandDSP(&KSCDeviceCPU::IsRunning); }

    boolean_t TransportStart() override { return TransportStart({}); }
    boolean_t TransportStop() override;
    boolean_t TransportPause() override { return TransportPause({}); }
    boolean_t TransportContinue() override { return TransportContinue({}); }
    boolean_t TransportStart(const KSCTimecode& at) override;
    boolean_t TransportStop(const KSCTimecode& at) override;
    boolean_t TransportPause(const KSCTimecode& at) override;
    boolean_t TransportContinue(const KSCTimecode& at) override;

    void Clear() override;

protected:
    boolean_t EvInitialize() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override;
    boolean_t EvStop() override { return ShutDown(); }
    boolean_t EvClose() override { return ShutDown(); }

    // While the device is initialised it stays with its board.
    boolean_t ISAPort(KSCDeviceISAVirtual::tePort port) override;

    boolean_t LoadMap(KSCBuffer& map) override;
    boolean_t LoadImageBlock(KSCBuffer& block) override;
    boolean_t HandleMessages() override;

    // One word, for `encregs::keRegInput`.
    boolean_t LoadVideoInputSettings(KSCBuffer& settings) override;

    boolean_t ChangeVideoSettings() override;
    boolean_t ChangeVideoEncodingWindowOffset() override;
    boolean_t ChangeVideoPreprocessingFilter() override;
    boolean_t ChangeVideoQuantizerScaleCode() override;
    boolean_t ChangeGOP() override;
    boolean_t ChangeAudioSettings() override;
    boolean_t ChangeAudioGain() override;
    boolean_t MuteAudioChannelsAt(const KSCTimecode& at, boolean_t left, boolean_t right) override;
    boolean_t ChangeSceneAt(const KSCTimecode& at) override;

    // Without a board, video is judged as for one that has every chip.
    boolean_t VerifySettings(const KSCMPEGStreamVideoSettings& settings, boolean_t report) override;
    boolean_t VerifySettings(const KSCMPEGStreamAudioSettings& settings, boolean_t report) override;

private:
    using Unit = KSCMPEGEncoderUnit;
    using Schedule = KSCMPEGEncoderSchedule;

    struct trStep {
        tkeInitStep kind;
        Unit* unit;  // null for the wait at the end
    };

    // What `Clear` forgets, besides the schedule.
    struct trRun {
        std::unique_ptr<KSCMPEGEncoderVideoUnit> video;
        std::unique_ptr<KSCMPEGEncoderAudioUnit> audio;
        std::vector<trStep> steps;
        size_t stepsEntered = 0;
        bool stopNow = false;
        bool encodedFrame = false;
        uint32_t postrollSteps = 0;
    };

    // Calls `step` for each unit that there is, video first, until one answers FALSE.
    template <class Step>
    boolean_t ForEachUnit(Step step) {
        return (!m_rRun.video || step(*m_rRun.video)) && (!m_rRun.audio || step(*m_rRun.audio));
    }

    bool FindBoard();
    [[nodiscard]] boolean_t CommandDSP(boolean_t (KSCDeviceCPU::*command)());
    [[nodiscard]] boolean_t CreateUnits();
    [[nodiscard]] boolean_t PlanSteps();
    [[nodiscard]] boolean_t PlanStep(tkeInitStep kind, Unit* unit, uint32_t milliseconds);
    [[nodiscard]] boolean_t EnterNextStep();
    [[nodiscard]] boolean_t FinishStep();
    Unit* UnitOfStep(tkeInitStep kind);
    [[nodiscard]] boolean_t ForwardVideoOption(teMsg code, uint32_t size, uintptr_t value);
    [[nodiscard]] boolean_t CheckSceneCanChange();
    void ApplyMute();
    boolean_t ShutDown();

    KSCMPEGClock::teMPEGPictureRate GetInputRate();
    [[nodiscard]] boolean_t FireDueEvents();
    [[nodiscard]] boolean_t Fire(const Schedule::trEvent& event);
    [[nodiscard]] boolean_t StartEncoding();
    boolean_t StopEncoding();
    bool MayTakeFrame();
    [[nodiscard]] boolean_t TakeFrame();
    [[nodiscard]] boolean_t FetchPictureReport();
    [[nodiscard]] boolean_t Collect(Unit& unit, bool& collected);
    [[nodiscard]] boolean_t WatchPostroll();

    KSCMPEGEncoderPort m_port;
    KSCDeviceISAVirtual::tePort m_uPort = KSCDeviceISAVirtual::gknPortNone;
    std::optional<uint32_t> m_input;
    Schedule m_schedule;
    trRun m_rRun;
};
