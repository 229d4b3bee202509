// The board's side of an encoder: it answers the codes of ksenccodes.h.
//
//     ksencdev       the buffer rings, the initialisation steps and the default hooks
//     ksencdevctl    `Control`
//     ksencdevquery  `Query` and `IsSupported`
#pragma once

#include <array>

#include "common/ksbuffer.h"
#include "common/ksdevcpu.h"
#include "common/ksdevice.h"
#include "common/ksdevisa.h"
#include "common/ksencoptions.h"
#include "common/ksmpgstream.h"
#include "common/kspicture.h"
#include "common/ksquant.h"
#include "common/kstimer.h"
#include "common/kstransportctl.h"
#include "mpegmux/ksmuxconfig.h"

// It stores what the application sends and calls a hook for what the board must act on. A board
// class supplies the rest:
//     constructor    `SetTypeSupported` and `SetBufferSize`, which are asked before `Initialize`
//     EvInitialize   `AddInitStep` for every step, then `SetInitStep` for the first
//     EvProcess      fills `GetBuffer`, marks it ready and calls `NextBuffer`; in the end `Flush`,
//                    then `SetFinished`
//
// Codes arrive on the application's thread. A board class that uses the rings on another holds the
// critical section meanwhile; nothing else is locked.
class KSCMPEGEncoderDevice : public KSCDevice,
                             public KSCDeviceCPU,
                             public KSCTransportControllable {
public:
    using teMsg = teEncoderCode;
    using tkeInitStep = teEncoderInitStep;
    using teType = KSCMPEGStream::teType;
    using KSCDeviceCPU::Run;

    static constexpr uint32_t gknMaxQueuedBuffers = 7;  // of each type
    static constexpr uint32_t gknMaxInitSteps = 63;

    // The multiplex type while no system stream is enabled.
    static constexpr auto gknTypeNotMultiplexed = static_cast<teType>(gknEncoderStreamTypes);

    // All that the application has sent. It outlasts `Clear`. A value stays although its hook
    // refuses it, except for the quantiser scale code, the picture reports and the mute flags.
    struct trSettings : trEncoderOptions {
        KSCMPEGStreamVideoSettings video;
        boolean_t outputTimecodeSet = FALSE;  // else it is zero, at the video's frame rate
        boolean_t videoPTSInUserData = FALSE;
        uint32_t videoProcessorLimit = gknNotSet;

        // Each counts only while it is marked as loaded.
        KSCMPEGVideoQuantMatrix intraMatrix{KSCMPEGVideoQuantMatrix::keTypeIntra,
                                            KSCMPEGVideoQuantMatrix::keStandardMPEG};
        KSCMPEGVideoQuantMatrix nonIntraMatrix{KSCMPEGVideoQuantMatrix::keTypeNonIntra,
                                               KSCMPEGVideoQuantMatrix::keStandardMPEG};

        KSCMPEGStreamAudioSettings audio;
        boolean_t audioPTSInAncillaryData = FALSE;

        // Whoever multiplexes it.
        boolean_t hasSystemOutput = FALSE;

        // For a board that multiplexes.
        KSCMPEGMultiplexerConfig multiplexer;
        KSCMPEGStreamMPEG1SystemSettings mpeg1System;
        KSCMPEGStreamMPEG2ProgramSettings mpeg2Program;
        KSCMPEGStreamMPEG2TransportSettings mpeg2Transport;
        boolean_t usesInputPool = FALSE;
        KSCBuffer::trBuffer* multiplexerOutput = nullptr;
    };

    // Borrows `info`.
    KSCMPEGEncoderDevice(const char* name, const KSCVersionInfo& info);
    KSCMPEGEncoderDevice(const KSCMPEGEncoderDevice&) = delete;
    ~KSCMPEGEncoderDevice() override = 0;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    boolean_t IsMore() override { return !IsFinished(); }

    boolean_t ProviderChanged(KSCCollaborator* provider, teKSClassID id, int change, uint32_t size,
                              uintptr_t value, void* data) override;

    // ---- The codes ----

    // `keEncoderInitStep` has no effect here: a board class that has steps overrides this.
    int32_t Control(int id, uint32_t size, uintptr_t value) override;
    int32_t Query(int id, uint32_t size, uintptr_t value) override;
    int32_t IsSupported(int id, uint32_t size, uintptr_t value) override;

    // The codes that carry a buffer or an object. Every failure goes through `HandleError`.
    [[nodiscard]] boolean_t Control(teMsg code, KSCBuffer& buffer);
    [[nodiscard]] boolean_t Control(teMsg code, KSCBuffer::trBuffer* descriptor);

    const trSettings& GetSettings() const { return m_settings; }

    // ---- Transport ----

    boolean_t TransportStart() override = 0;
    boolean_t TransportStop() override = 0;
    boolean_t TransportPause() override = 0;
    boolean_t TransportContinue() override = 0;
    boolean_t TransportStart(const KSCTimecode& at) override = 0;
    boolean_t TransportStop(const KSCTimecode& at) override = 0;
    boolean_t TransportPause(const KSCTimecode& at) override = 0;
    boolean_t TransportContinue(const KSCTimecode& at) override = 0;

    boolean_t CanTransportStart() override { return TRUE; }
    boolean_t CanTransportStop() override { return TRUE; }
    boolean_t CanTransportPause() override { return TRUE; }
    boolean_t CanTransportContinue() override { return TRUE; }

    // The video frame, at the rate of the last transport time code or else at the video's.
    boolean_t SetCurrentTimeCode(const KSCTimecode& timecode) override;
    KSCTimecode GetCurrentTimeCode() override;

    virtual boolean_t SetVideoFrame(uint32_t frame);
    virtual uint32_t GetVideoFrame() { return m_run.videoFrame; }
    virtual uint32_t GetVideoFramesEncoded() { return m_run.framesEncoded; }

    boolean_t IsInPostroll() const { return m_run.postroll; }
    boolean_t IsFinished() const { return m_run.finished; }

    // ---- Stream types; one beyond the table is neither supported nor enabled ----

    boolean_t IsTypeSupported(teType type) const { return IsType(type) && Port(type).supported; }
    boolean_t IsTypeEnabled(teType type) const { return IsType(type) && Port(type).enabled; }

    // The lowest system stream type that is enabled.
    teType GetMultiplexType() const;
    boolean_t IsMultiplexing() const { return GetMultiplexType() != gknTypeNotMultiplexed; }
    boolean_t IsVideoRecording() const;
    boolean_t IsAudioRecording() const;

    // ---- The application's empty buffers, first in, first out for each supported type ----

    [[nodiscard]] boolean_t AddBuffer(teType type, KSCBuffer::trBuffer* descriptor);
    boolean_t CanAddBuffer(teType type) const;

    // The oldest, or null. Marking it ready gives it back, after which `NextBuffer` forgets it.
    // Only `Flush` may give one back empty: the pool would send it again, out of its turn.
    KSCBuffer::trBuffer* GetBuffer(teType type) const;
    void NextBuffer(teType type);

    // Gives every buffer back, filled or not. Not for `EvStop` or `EvClose`, by when the
    // application may have freed them.
    void Flush();

    // ---- Initialisation ----

    // The step's share of all the durations is its share of the progress, so add every step before
    // entering the first. Fails with `keErrorFull` beyond `gknMaxInitSteps`.
    boolean_t AddInitStep(uint32_t milliseconds);

    // Enters the next step that was added, as one of this kind; `keInitStepDone` follows the last.
    // Out of turn it fails with `keErrorDevice`, and `keInitStepError` always answers FALSE.
    virtual boolean_t SetInitStep(tkeInitStep step);
    tkeInitStep GetInitStep() const { return m_run.step; }

    // Forgets the run: buffers (untouched), steps, names, reports, counters and end flags.
    virtual void Clear();

protected:
    boolean_t EvInitialize() override = 0;
    boolean_t EvStart() override = 0;
    boolean_t EvProcess() override = 0;

    // Both `Clear`, so a new run needs a new initialisation.
    boolean_t EvStop() override;
    boolean_t EvClose() override;

    virtual boolean_t ISAPort(KSCDeviceISAVirtual::tePort) { return TRUE; }

    // ---- Hooks that find their new value in the settings; FALSE refuses the code ----

    [[nodiscard]] virtual boolean_t ChangeVideoSettings() { return TRUE; }
    [[nodiscard]] virtual boolean_t ChangeVideoEncodingWindowOffset() { return TRUE; }
    [[nodiscard]] virtual boolean_t ChangeVideoPreprocessingFilter() { return TRUE; }
    [[nodiscard]] virtual boolean_t ChangeGOP() { return TRUE; }
    [[nodiscard]] virtual boolean_t ChangeAudioSettings() { return TRUE; }
    [[nodiscard]] virtual boolean_t ChangeAudioGain() { return TRUE; }

    // These three are called only for a value that differs.
    [[nodiscard]] virtual boolean_t ChangeVideoQuantizerScaleCode() { return TRUE; }
    [[nodiscard]] virtual boolean_t ChangeAudioMute() { return TRUE; }
    [[nodiscard]] virtual boolean_t ChangeVideoPictureReport() { return TRUE; }

    // ---- Downloads; the buffer lives only during the call ----

    // Words in the host's byte order.
    [[nodiscard]] virtual boolean_t LoadMap(KSCBuffer& map) = 0;

    // Bytes as the file has them, for the word address in the buffer and the memory that
    // `GetImageMemory` names. An empty block ends the image.
    [[nodiscard]] virtual boolean_t LoadImageBlock(KSCBuffer& block) = 0;

    // ---- Hooks that fail with `keErrorUnsupported` unless overridden ----

    [[nodiscard]] virtual boolean_t MuteAudioChannelsAt(const KSCTimecode& at, boolean_t left,
                                                        boolean_t right);
    [[nodiscard]] virtual boolean_t ChangeSceneAt(const KSCTimecode& at);
    [[nodiscard]] virtual boolean_t BeginFadeAt(const KSCTimecode& at);
    [[nodiscard]] virtual boolean_t EndFadeAt(const KSCTimecode& at);
    [[nodiscard]] virtual boolean_t LoadMicrocodeData(KSCBuffer& data);
    [[nodiscard]] virtual boolean_t LoadMicrocodeInstructions(KSCBuffer& instructions);
    [[nodiscard]] virtual boolean_t LoadVideoInputSettings(KSCBuffer& settings);
    [[nodiscard]] virtual boolean_t VerifyMicrocodeData(KSCBuffer& data);

    // Runs whenever the application asks for the step during a wait, and ends the wait by entering
    // the next. FALSE fails the initialisation.
    [[nodiscard]] virtual boolean_t HandleMessages() { return TRUE; }

    // Turns the current step, even the last, into `keInitStepError`. Always FALSE.
    virtual boolean_t HandleError();

    // Whether the board could work with these. With `report` a refusal records its reason.
    [[nodiscard]] virtual boolean_t VerifySettings(const KSCMPEGStreamVideoSettings& settings,
                                                   boolean_t report);
    [[nodiscard]] virtual boolean_t VerifySettings(const KSCMPEGStreamAudioSettings& settings,
                                                   boolean_t report);

    // ---- What the board class tells the application ----

    // Both ignore a type beyond the table.
    void SetTypeSupported(teType type, boolean_t supported);
    void SetBufferSize(teType type, uint32_t bytes);

    void SetVideoProcessorsAvailable(uint32_t count) { m_uVideoProcessorsAvailable = count; }

    // The file of the next map or image step, named without ".dat".
    void SetMapFile(const char* name, uint32_t words);
    void SetImageFile(const char* name, uint32_t dataID);

    void SetVideoFramesEncoded(uint32_t count) { m_run.framesEncoded = count; }
    KSCMPEGVideoPictureQueue& GetPictureQueue() { return m_pictures; }

    // Starts the timer, once in a run.
    void BeginPostroll();
    KSCTimer& GetPostrollTimer() { return m_postrollTimer; }

    // The application then ends its streams, so `Flush` comes first.
    void SetFinished() { m_run.finished = true; }

    // ---- What the application has sent for the moment ----

    uint32_t GetImageMemory() const { return m_run.imageMemory; }

    // The buffer for the board's multiplexer, or null; taking it makes room for the next. Marking
    // it empty gives it back.
    KSCBuffer::trBuffer* TakeMultiplexerInput();

private:
    static constexpr uint32_t gknRingSlots = gknMaxQueuedBuffers + 1;
    static constexpr uint32_t gknDurationUnknown = 0xFFFFFFFF;

    struct trPort {
        bool supported = false;
        bool enabled = false;
        uint32_t bufferSize = 0;
    };

    struct trRing {
        bool IsEmpty() const { return read == write; }
        bool IsFull() const { return (write + 1) % gknRingSlots == read; }

        std::array<KSCBuffer::trBuffer*, gknRingSlots> slots{};
        uint32_t read = 0;
        uint32_t write = 0;
    };

    // What `Clear` forgets.
    struct trRun {
        std::array<trRing, gknEncoderStreamTypes> rings;
        KSCBuffer::trBuffer* multiplexerInput = nullptr;

        std::array<uint32_t, gknMaxInitSteps> durations{};
        uint32_t stepCount = 0;
        uint32_t stepsEntered = 0;
        tkeInitStep step = keInitStepNone;
        uint32_t stepTarget = 0;
        uint32_t stepDuration = gknDurationUnknown;

        char mapName[gknEncoderNameSize] = {};
        uint32_t mapLength = 0;
        char imageName[gknEncoderNameSize] = {};
        uint32_t imageDataID = 0;
        uint32_t imageMemory = 0;

        uint32_t videoFrame = 0;
        uint32_t framesEncoded = 0;
        uint32_t transportFrameRate = 0;
        bool postroll = false;
        bool finished = false;
    };

    static bool IsType(teType type) { return static_cast<uint32_t>(type) < gknEncoderStreamTypes; }
    const trPort& Port(teType type) const { return m_ports[type]; }
    uint32_t GetProgressAfter(uint32_t steps) const;

    [[nodiscard]] bool StorePlainValue(teMsg code, uint32_t size, uintptr_t value);
    [[nodiscard]] boolean_t ControlStreamSettings(teMsg code, uint32_t size, uintptr_t value);
    [[nodiscard]] boolean_t ControlTransport(teMsg code, trEncoderTimecode at);
    [[nodiscard]] boolean_t ControlMatrix(teMsg code, uint32_t size, uintptr_t value);
    [[nodiscard]] boolean_t ControlWindowOffset(uint32_t size, uintptr_t value);
    [[nodiscard]] boolean_t ControlGain(uint32_t size, uintptr_t value);
    [[nodiscard]] boolean_t ControlMute(uint32_t size, uintptr_t value);
    [[nodiscard]] boolean_t EnableType(teType type, bool enable);
    [[nodiscard]] boolean_t AcceptOutputBuffer(teType type, KSCBuffer::trBuffer* descriptor);
    [[nodiscard]] boolean_t AcceptMultiplexerInput(KSCBuffer::trBuffer* descriptor);
    [[nodiscard]] boolean_t DispatchBuffer(teMsg code, KSCBuffer& buffer);
    [[nodiscard]] boolean_t TakeVideoSettings(KSCBuffer& buffer);

    template <class Value>
    [[nodiscard]] boolean_t ChangeOrRestore(Value& stored, Value value,
                                            boolean_t (KSCMPEGEncoderDevice::*hook)());

    template <class Answer>
    boolean_t Reply(uint32_t size, uintptr_t address, const Answer& answer) const;
    template <class Settings>
    boolean_t QuerySettingsValid(KSCBuffer::trBuffer* descriptor);
    boolean_t QueryMatrix(teMsg code, uint32_t size, uintptr_t value);
    boolean_t QueryPictureReports(uint32_t size, uintptr_t value);
    boolean_t QueryVideoProcessors(uint32_t size, uintptr_t value) const;
    boolean_t QueryGain(uint32_t size, uintptr_t value) const;

    trSettings m_settings;
    std::array<trPort, gknEncoderStreamTypes> m_ports;
    uint32_t m_uVideoProcessorsAvailable = 0;
    trRun m_run;
    KSCMPEGVideoPictureQueue m_pictures;
    KSCTimer m_postrollTimer;
};
