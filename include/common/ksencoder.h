// The application's side of an encoder board.
//
//     ksencoder     the life cycle, and the buffers that go to the board
//     ksencsetup    which streams the board is to make
//     ksencmux      who multiplexes a system stream
//     ksenccontrol  settings, transport commands and the persistent form
//     ksencinit     the board's initialisation steps
#pragma once

#include <vector>

#include "common/ksencoptions.h"
#include "common/ksmpgdevpro.h"
#include "common/kspicture.h"
#include "common/kspromgr.h"
#include "common/ksquant.h"
#include "common/kstimer.h"
#include "mpegmux/ksmuxconfig.h"

class KSCMPEGMultiplexer;
class KSCVideoInput;

// It owns no hardware: a board class links it to a `KSCMPEGEncoderDevice`, to which it speaks in
// the codes of ksenccodes.h. A refusal leaves the board's error.
//
// Attach the outputs, at most one stream of each type, and keep them attached until `Close`: the
// board writes straight into their buffers. From `Initialize` to `Close` a system stream that the
// board does not multiplex is the output of an engine, not of the encoder.
//
// A run ends by `TransportStop`, and `Process` until there is no more; `Stop` before then loses the
// tail. The next run needs `Close` first.
class KSCMPEGEncoder : public KSCMPEGDeviceProcessor, public KSCPersistent {
public:
    class CInitializer;

    static constexpr uint32_t gknTotalBufferingMax = 4 << 20;
    static constexpr uint32_t gknVideoStartCodeAlign = 64;

    // The transport state while the board does not tell it.
    static constexpr auto gknTransportStateUnknown = static_cast<tkeTransportState>(8);

    KSCMPEGEncoder();
    explicit KSCMPEGEncoder(const KSCDeviceConfig& config);

    // Closes, which sends codes after the board class has gone: the driver must own the device.
    ~KSCMPEGEncoder() override = 0;

    boolean_t IsA(teKSClassID id) const override;

    // From the board's last initialisation step until all its data has left the outputs.
    boolean_t IsMore() override { return m_bMore; }

    // While one exists, `Initialize` leaves the board's steps to it.
    KSCProcessorInitializer* CreateInitializer() override;

    // Sends the new settings of an attached stream to the board.
    boolean_t ProviderChanged(KSCCollaborator* provider, teKSClassID id, int change, uint32_t size,
                              uintptr_t value, void* data) override;

    // The answer is the board's, whether or not the port can be mapped.
    boolean_t ISAPort(tePort port) override;

    // Resets the board's processor, and closes whatever the board answers.
    boolean_t Reset();

    // Borrowed; null disconnects.
    virtual boolean_t ConnectVideoInput(KSCVideoInput* input);
    virtual KSCVideoInput* GetConnectedVideoInput() const { return m_pVideoInput; }

    // ---- What is kept of the settings ----

    // Each value is the last that the board accepted.
    const trEncoderOptions& GetEncoderOptions() const { return m_options; }

    // The name, the choice of multiplexer and the options. Reading sends each option to the board
    // and ends at the first refusal; a stream that is cut short changes nothing.
    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;

    // ---- Video ----

    boolean_t SendVideoSettings(const KSCMPEGStreamVideoSettings& settings);
    boolean_t SendVideoBitRate(const KSCMPEGBitRate& rate);
    boolean_t SendVideoFrameRate(uint32_t thousandths);
    boolean_t SendVideoPictureRate(KSCMPEGStreamVideoSettings::tkePictureRate rate);
    boolean_t SendVideoInputPolarity(boolean_t polarity);
    boolean_t SendVideoPTSInUserData(boolean_t enable);
    boolean_t SendVideoAdaptiveFieldFrame(boolean_t enable);
    boolean_t SendVideoQuantizerScaleCode(uint32_t code);
    boolean_t SendVideoQuantizerScaleType(uint32_t type);
    boolean_t SendVideoConcealmentMotionVectors(boolean_t enable);
    boolean_t SendVideoAlternateScan(boolean_t enable);
    boolean_t SendVideoSceneChangeDetection(boolean_t enable);
    boolean_t SendVideoClosedGOPs(boolean_t enable);
    [[nodiscard]] boolean_t SetGOP(const KSCMPEGVideoEncoderGOP& gop);
    [[nodiscard]] boolean_t SetVBVBufferInitialFullness(uint32_t fullness);
    [[nodiscard]] boolean_t SetVideoPreprocessingFilter(const KSCMPEGVideoEncoderFilter& filter);
    [[nodiscard]] boolean_t SetVideoSliceHeaderInterval(uint32_t interval);
    [[nodiscard]] boolean_t SetVideoTransportDelay(int delay);

    // The video input adds its own vertical offset, and takes each direction that it can move.
    [[nodiscard]] boolean_t SetVideoEncodingWindowOffset(int x, int y);

    // The getter asks the board and keeps the answer; it is zero when the board gives none.
    [[nodiscard]] boolean_t SetVideoOutputTimecode(const KSCTimecode& timecode);
    KSCTimecode GetVideoOutputTimecode();

    // Loading an all-zero matrix unloads. The getters answer what the board would use, or an
    // all-zero matrix when it does not tell.
    boolean_t LoadVideoQuantMatrixIntra(const KSCMPEGVideoQuantMatrix& matrix);
    boolean_t LoadVideoQuantMatrixNonIntra(const KSCMPEGVideoQuantMatrix& matrix);
    boolean_t UnloadVideoQuantMatrixIntra();
    boolean_t UnloadVideoQuantMatrixNonIntra();
    KSCMPEGVideoQuantMatrix GetVideoQuantMatrixIntra();
    KSCMPEGVideoQuantMatrix GetVideoQuantMatrixNonIntra();

    boolean_t ChangeSceneAt(const KSCTimecode& at);
    boolean_t BeginFadeAt(const KSCTimecode& at);
    boolean_t EndFadeAt(const KSCTimecode& at);

    // Of the board's video processors. The three counts here are 0 when the board does not tell.
    boolean_t LimitVRPs(uint32_t limit);
    uint32_t GetVRPLimit();
    uint32_t GetVRPsAvailable();
    uint32_t GetVideoFramesEncoded();

    // Each step fetches the board's reports, and the queue grows until the application drains it.
    boolean_t EnableVideoPictureReport(boolean_t enable);
    KSCMPEGVideoPictureQueue& GetPictureQueue() { return m_pictures; }

    // ---- Audio ----

    boolean_t SendAudioSettings(const KSCMPEGStreamAudioSettings& settings);
    boolean_t SendAudioBitRate(const KSCMPEGBitRate& rate);
    boolean_t SendAudioSamplingFrequency(KSCMPEGStreamAudioSettings::tkeSamplingFrequency code);
    boolean_t SendAudioCompressionMode(KSCMPEGStreamAudioSettings::tkeMode mode);
    boolean_t SendAudioPTSInAncillaryData(boolean_t enable);
    [[nodiscard]] boolean_t SetAudioTransportDelay(int delay);

    // The setters of one channel ask the board for the other. A failed getter writes nothing.
    [[nodiscard]] boolean_t SetAudioInputGain(const KSCGain& left, const KSCGain& right);
    [[nodiscard]] boolean_t SetAudioInputGainLeft(const KSCGain& gain);
    [[nodiscard]] boolean_t SetAudioInputGainRight(const KSCGain& gain);
    boolean_t GetAudioInputGain(KSCGain& left, KSCGain& right);

    boolean_t MuteAudioChannels(boolean_t left, boolean_t right);
    boolean_t MuteAudioChannelsAt(const KSCTimecode& at, boolean_t left, boolean_t right);

    // ---- Validation: the first two ask the board as well ----

    boolean_t IsValid(const KSCMPEGStreamVideoSettings& settings) override;
    boolean_t IsValid(const KSCMPEGStreamAudioSettings& settings) override;
    boolean_t IsGOPValid(const KSCMPEGStreamVideoSettings& settings,
                         const KSCMPEGVideoEncoderGOP& gop) const;

    // ---- Transport ----

    boolean_t TransportStart() override;
    boolean_t TransportStop() override;
    boolean_t TransportPause() override;
    boolean_t TransportContinue() override;
    boolean_t TransportStart(const KSCTimecode& at) override;
    boolean_t TransportStop(const KSCTimecode& at) override;
    boolean_t TransportPause(const KSCTimecode& at) override;
    boolean_t TransportContinue(const KSCTimecode& at) override;

    boolean_t CanTransportStart() override { return TRUE; }
    boolean_t CanTransportStop() override { return TRUE; }
    boolean_t CanTransportPause() override;
    boolean_t CanTransportContinue() override { return CanTransportPause(); }

    // The time code is zero when the board does not tell it.
    boolean_t SetCurrentTimeCode(const KSCTimecode& timecode) override;
    KSCTimecode GetCurrentTimeCode() override;

    // ---- Multiplexing; every choice takes effect at the next initialisation ----

    // The copy that is kept has the start-code alignment of the boards.
    void ConfigureMultiplexer(const KSCMPEGMultiplexerConfig& config);
    const KSCMPEGMultiplexerConfig& GetMultiplexerConfig() const { return m_multiplexerConfig; }

    // Leaves a system stream to the board, if that supports its type.
    void SetDeviceMultiplexing(boolean_t enable) { m_bDeviceMultiplexing = enable != FALSE; }
    boolean_t IsDeviceMultiplexing() const { return m_bDeviceMultiplexing; }

    // The most bytes of buffers between the board's video and the engine.
    void SetTotalBuffering(uint32_t bytes) { m_nTotalBuffering = bytes; }
    uint32_t GetTotalBuffering() const { return m_nTotalBuffering; }

    // The encoder has one engine at most, and owns it: `Attach` deletes the earlier one, and
    // `Detach` hands it to the caller. The output of an engine that leaves returns to the encoder.
    // Null succeeds. None of the three is for a started encoder, whose board has the engine's
    // buffers.
    boolean_t Attach(KSCMPEGMultiplexer* multiplexer);
    boolean_t Detach(KSCMPEGMultiplexer* multiplexer);
    void DetachAllMultiplexers();

    // Null when there is none.
    KSCMPEGMultiplexer* GetMultiplexer() const;

protected:
    boolean_t EvInitialize() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override;
    boolean_t EvStop() override;
    boolean_t EvClose() override;

    boolean_t TimecodeControl(teEncoderCode code, const KSCTimecode& timecode);
    KSCTimecode TimecodeQuery(teEncoderCode code);

private:
    using teType = KSCMPEGStream::teType;

    template <class Record>
    boolean_t ControlRecord(teEncoderCode code, const Record& record) {
        return Control(code, sizeof record, kclMessageValue(&record));
    }
    template <class Record>
    boolean_t QueryRecord(teEncoderCode code, Record& record) {
        return Query(code, sizeof record, kclMessageValue(&record)) != 0;
    }

    // 0 when the query fails.
    uint32_t QueryWord(teEncoderCode code);

    // Both words are 0 for null.
    boolean_t ControlBuffer(teEncoderCode code, const KSCBuffer* buffer);
    boolean_t QueryBuffer(teEncoderCode code, const KSCBuffer& buffer);

    boolean_t SendFlag(teEncoderCode code, boolean_t flag, boolean_t& kept);
    boolean_t SendMatrix(teEncoderCode code, const KSCMPEGVideoQuantMatrix* matrix,
                         boolean_t& loaded);
    KSCMPEGVideoQuantMatrix FetchMatrix(teEncoderCode code, KSCMPEGVideoQuantMatrix::tkeType type);
    boolean_t WouldBoardTake(teEncoderCode code, const KSCPersistent& settings);
    boolean_t SendOptions(const trEncoderOptions& options);

    boolean_t BeginInitializationSequence();
    boolean_t SetupOutputs();
    boolean_t SetupStreams();
    boolean_t AddStream(KSCBufferPool* pool);
    boolean_t FollowSystemStreams();
    boolean_t PrepareStreams();
    boolean_t PrepareStream(KSCMPEGStream* stream);
    boolean_t PrepareElement(const KSCMPEGStreamSettings& settings);

    boolean_t SetupMultiplexer(KSCMPEGStreamSystem* system);
    boolean_t SetupBoardMultiplexer(const KSCMPEGStreamSystemSettings& settings);
    boolean_t AttachElements(KSCMPEGMultiplexer& multiplexer,
                             KSCMPEGStreamSystemSettings& settings);
    boolean_t QueryBlockSize(teType type, uint32_t& bytes);
    void ReleaseBoardInputPool();

    boolean_t DispatchAllStreams();
    boolean_t DispatchStream(KSCMPEGStream* stream, bool& dispatched);
    boolean_t DispatchBoardInput();
    boolean_t Dispatch(teEncoderCode code, uint32_t size, KSCBuffer& buffer);
    void FetchPictureReports();
    boolean_t GetMore();
    void NoteRunningTime() const;

    KSCVideoInput* m_pVideoInput = nullptr;
    trEncoderOptions m_options;
    KSCMPEGVideoPictureQueue m_pictures;

    KSCMPEGMultiplexerConfig m_multiplexerConfig;
    uint32_t m_nTotalBuffering = gknTotalBufferingMax;
    bool m_bDeviceMultiplexing = false;
    KSCProcessorMgr m_multiplexers;
    KSCBufferPool* m_pBoardInputPool = nullptr;

    std::vector<KSCMPEGStream*> m_systemStreams;  // those that were given to an engine
    std::vector<KSCMPEGStream*> m_streams;        // those that the board fills
    KSCTimer m_runTimer;
    bool m_bMore = false;
};
