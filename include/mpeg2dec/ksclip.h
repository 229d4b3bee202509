// What a play list holds, and the clip that plays one file.
#pragma once

#include <memory>

#include "common/ksgain.h"
#include "common/ksmpgstream.h"
#include "common/kspoolpro.h"
#include "common/kstc.h"

class KSCMPEGDecoder;
class KSCVideoClipElementProcessor;

// An item of a play list: a clip or another list. Its `IsA`, and that of the classes below, is TRUE
// for the object's own class only. Everything here is for the thread that drives the decoder.
class KSCVideoClipProcessor : public KSCProcessor {
public:
    KSCVideoClipProcessor() = default;
    KSCVideoClipProcessor(const KSCVideoClipProcessor&) = delete;
    KSCVideoClipProcessor& operator=(const KSCVideoClipProcessor&) = delete;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    virtual boolean_t AbortClip() = 0;

    // 0 for an item with nothing to play.
    virtual unsigned int NumOfItems() const = 0;

    // The next of the clips that it holds, borrowed; null after the last.
    virtual KSCVideoClipElementProcessor* NextClip() { return nullptr; }

    // From when a list hands it out until the list has finished with it.
    virtual boolean_t IsActive() { return m_bActive; }
    void IsActive(boolean_t active) { m_bActive = active != FALSE; }

    boolean_t IsMore() override { return m_bMore; }
    boolean_t IsReady() const { return m_bReady; }

    // Borrowed; it must outlive the playing.
    KSCMPEGDecoder* Decoder() const { return m_pDecoder; }
    void Decoder(KSCMPEGDecoder* decoder) { m_pDecoder = decoder; }

    // Kept for the application; no list applies them.
    KSCGain GainLeft() const { return m_gainLeft; }
    void GainLeft(KSCGain gain) { m_gainLeft = gain; }
    KSCGain GainRight() const { return m_gainRight; }
    void GainRight(KSCGain gain) { m_gainRight = gain; }
    boolean_t DisplayLastFrame() const { return m_bDisplayLastFrame; }
    void DisplayLastFrame(boolean_t display) { m_bDisplayLastFrame = display != FALSE; }

    // Whether the list that removes its last entry deletes it.
    boolean_t DestroyOnRemove() const { return m_bDestroyOnRemove; }
    void DestroyOnRemove(boolean_t destroy) { m_bDestroyOnRemove = destroy != FALSE; }

    // Its entries in all lists. Raising answers the count before, and lowering the count after.
    unsigned int ListMembership() const { return m_uMemberships; }
    boolean_t IsListMember() const { return m_uMemberships > 0; }
    unsigned int IncListMembership() { return m_uMemberships++; }
    unsigned int DecListMembership() { return m_uMemberships > 0 ? --m_uMemberships : 0; }

protected:
    KSCMPEGDecoder* m_pDecoder = nullptr;
    bool m_bMore = false;
    bool m_bReady = false;

private:
    KSCGain m_gainLeft;
    KSCGain m_gainRight;
    bool m_bDestroyOnRemove = true;
    bool m_bDisplayLastFrame = true;
    bool m_bActive = false;
    unsigned int m_uMemberships = 0;
};

// A clip goes through these in order, from `kePLVC_STREAM_DELETED` back to the first.
enum teVideoClipState : uint32_t {
    kePLVC_IDLE,
    kePLVC_SOURCE_CONNECTED,
    kePLVC_STREAM_CREATED,
    kePLVC_STREAM_ATTACHED,
    kePLVC_PROCESSOR_INITIALIZED,
    kePLVC_PROCESSOR_STARTED,
    kePLVC_STREAM_PREFILLED,
    kePLVC_DECODER_ATTACHED,
    kePLVC_PROCESSOR_STOPPED,
    kePLVC_PROCESSOR_DETACHED,
    kePLVC_PROCESSOR_CLOSED,
    kePLVC_DECODER_DETACHED,
    kePLVC_STREAM_DELETED,
    kePLVC_OMEGA,        // never entered
    kePLVC_STATE_ERROR,  // a step has failed; only closing or aborting leaves it
};

// Their names.
extern const char* const cVideoClipState[kePLVC_STATE_ERROR + 1];

// One file. It reads the file into a stream, which it makes for each playing and lends to the
// decoder, and has more to do until the decoder has taken the last byte. It never steps the
// decoder.
class KSCVideoClipElementProcessor : public KSCVideoClipProcessor {
public:
    static constexpr unsigned int gknBufferCountDefault = 2;
    static constexpr unsigned int gknBufferSizeDefault = 32768;

    KSCVideoClipElementProcessor() = default;

    // Detects the file's settings, and keeps it open until it has first been played. A failure
    // leaves `kePLVC_STATE_ERROR` and no items, with `keErrorBadArgument` or `keErrorStreamType`.
    explicit KSCVideoClipElementProcessor(const char* path,
                                          unsigned int bufferCount = gknBufferCountDefault,
                                          unsigned int bufferSize = gknBufferSizeDefault);

    // A decoder that still uses the stream stops.
    ~KSCVideoClipElementProcessor() override;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;
    unsigned int NumOfItems() const override { return HasProcessor() && HasSettings(); }

    // ---- Playing ----

    // One transition.
    [[nodiscard]] boolean_t Advance();

    // Starts it, and waits until the stream is full or the file has ended.
    [[nodiscard]] boolean_t Prefill();

    // One transition, once the file has been read to its end.
    boolean_t Closer() { return !m_bClosing || Advance(); }

    // Makes the stream an input of the decoder; `keErrorBadArgument` while there is no stream.
    [[nodiscard]] boolean_t InProcess(KSCMPEGDecoder* decoder);

    // FALSE, without an error, when there is no stream or no decoder.
    boolean_t DetachDecoder();

    // Back to `kePLVC_IDLE` from any state. Every step runs, and the first failure is reported.
    boolean_t AbortClip() override;

    teVideoClipState State() const { return m_eState; }
    [[nodiscard]] boolean_t InProcess() const { return m_bInProcess; }
    boolean_t StreamInUse() const { return m_bStreamInUse; }
    boolean_t IsPrefilled() const { return m_bPrefilled; }
    boolean_t IsClosing() const { return m_bClosing; }
    boolean_t Closing() const { return m_bClosing; }

    // ---- What the file is ----

    // The file's name, cut to fit; the number of characters stored, or 0 without a file.
    unsigned int Name(char* buffer, unsigned int size) const;

    // Without video it is neither PAL nor NTSC, and its frame rate is 0.
    boolean_t IsVideo() const { return m_bVideo; }
    boolean_t IsPAL() const;
    boolean_t IsNTSC() const;

    // Thousandths of a frame a second.
    unsigned int FrameRate() const { return m_uFrameRate; }

    // Without audio it is a code that no stream has.
    KSCMPEGStream::tkeSamplingFrequency SamplingFrequency() const { return m_eFrequency; }

    KSCMPEGStream::teType StreamType() const { return m_eType; }
    void StreamType(KSCMPEGStream::teType type) { m_eType = type; }

    // Kept for the application; the whole file is played.
    KSCTimecode StartTime() const { return m_startTime; }
    void StartTime(KSCTimecode time) { m_startTime = time; }
    KSCTimecode StopTime() const { return m_stopTime; }
    void StopTime(KSCTimecode time) { m_stopTime = time; }

    // ---- Its parts. Set them while it is idle; what a setter replaces becomes the caller's. ----

    // The clip owns these two for as long as `DestroyProcessor` is set, as it is at first.
    KSCBufferPoolProcessor* Processor() const { return m_pFile; }
    void Processor(KSCBufferPoolProcessor* file) { m_pFile = file; }
    KSCMPEGStreamSettings* Settings() const { return m_pSettings; }
    void Settings(KSCMPEGStreamSettings* settings) { m_pSettings = settings; }
    boolean_t HasProcessor() const { return m_pFile != nullptr; }
    boolean_t HasSettings() const { return m_pSettings != nullptr; }
    boolean_t DestroyProcessor() const { return m_bDestroyProcessor; }
    void DestroyProcessor(boolean_t destroy) { m_bDestroyProcessor = destroy != FALSE; }

    // Always the clip's.
    KSCMPEGStream* Stream() const { return m_pStream.get(); }
    void Stream(KSCMPEGStream* stream);

protected:
    boolean_t EvInitialize() override { return AdvanceTo(kePLVC_PROCESSOR_INITIALIZED); }
    boolean_t EvStart() override { return AdvanceTo(kePLVC_PROCESSOR_STARTED); }
    boolean_t EvProcess() override;
    boolean_t EvStop() override;
    boolean_t EvClose() override;

private:
    static constexpr auto gknNoAudio = static_cast<KSCMPEGStream::tkeSamplingFrequency>(4);

    [[nodiscard]] boolean_t OpenFile(const char* path);
    [[nodiscard]] boolean_t AdvanceTo(teVideoClipState state);
    [[nodiscard]] boolean_t LeaveState();
    [[nodiscard]] boolean_t CreateStream();
    [[nodiscard]] boolean_t FillStream();
    void BecomeIdle();

    KSCBufferPoolProcessor* m_pFile = nullptr;
    KSCMPEGStreamSettings* m_pSettings = nullptr;
    std::unique_ptr<KSCMPEGStream> m_pStream;
    unsigned int m_uBufferCount = gknBufferCountDefault;
    unsigned int m_uBufferSize = gknBufferSizeDefault;
    bool m_bDestroyProcessor = true;

    teVideoClipState m_eState = kePLVC_IDLE;
    bool m_bInProcess = false;
    bool m_bStreamInUse = false;
    bool m_bClosing = false;
    bool m_bPrefilled = false;

    KSCMPEGStream::teType m_eType{};
    bool m_bVideo = false;
    unsigned int m_uFrameRate = 0;
    KSCMPEGStreamVideoSettings::tkePictureRate m_ePictureRate{};
    KSCMPEGStream::tkeSamplingFrequency m_eFrequency = gknNoAudio;
    KSCTimecode m_startTime;
    KSCTimecode m_stopTime;
};

// What a decoder needs between two clips, either of which may be null: to be stopped and started
// (`reinitialize`), or to be closed and initialized as well (`changed`). Always TRUE.
boolean_t CompareClips(KSCVideoClipElementProcessor* next, KSCVideoClipElementProcessor* finished,
                       boolean_t& reinitialize, boolean_t& changed);
