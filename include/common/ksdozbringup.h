// The order in which a board brings up its video encoder, and what differs between the models.
#pragma once

#include <optional>

#include "common/ksdozdev.h"

class KSCBuffer;

// Begin -> LoadMap -> for each chip: LoadImageBlock..., FinishImage -> Prepare -> StartTransport.
// A call out of turn is `keErrorWrongState`, and `Begin` starts afresh at any time. The model names
// the map and the image that are due. One thread at a time.
class KSCMPEGVideoEncoderBringUp {
public:
    enum teStep : uint32_t { keStepBegin, keStepMap, keStepImage, keStepPrepare, keStepReady };

    // Most models take these with their images, so they must be known from the beginning.
    struct trOptions {
        std::optional<KSCMPEGVideoEncoderGOP> gop;  // else the model's default
        std::optional<KSCTimecode> outputTimecode;  // else zero, at the rate of the video
        KSCMPEGVideoEncoderFilter filter;
        uint32_t quantizerScaleCode = 0;
        uint32_t sliceHeaderInterval = 0;
        uint32_t vbvInitialFullness = KSCMPEGVideoEncoderDOZ::gknNotGiven;
        int32_t windowOffset = 0;
        boolean_t inputPolarity = FALSE;
        boolean_t ptsInsertion = FALSE;
    };

    // The arguments for the device's constructor.
    struct trChips {
        std::array<uint32_t, KSCMPEGVideoEncoderDOZ::gknMaxChips> deviceIDs{};
        uint32_t count = 0;
    };

    // The chips of a fully fitted board that encode such video, since a model works only on an
    // array of exactly its own chips. None when there is no model for it.
    static trChips ChooseChips(const KSCMPEGStreamVideoSettings& settings, boolean_t mpeg2);

    // The device must outlive this object.
    explicit KSCMPEGVideoEncoderBringUp(KSCMPEGVideoEncoderDevice& device) : m_device(device) {}

    teStep GetStep() const { return m_eStep; }

    // Closes the device, gives it a new model with these settings, and initializes it. Video in PES
    // packets is `keErrorUnsupported`: the collector would cut off the first packet's header.
    [[nodiscard]] boolean_t Begin(const KSCMPEGStreamVideoSettings& settings, boolean_t mpeg2,
                                  const trOptions& options);

    // Takes words of the host, and initializes the model.
    [[nodiscard]] boolean_t LoadMap(const KSCBuffer& words);

    // Takes a block as an image file has it: big-endian words, with their address. The block is
    // empty afterwards, and an empty one is accepted. An unknown tag is `keErrorBadImage`. While
    // the model's `IsDownloaded` holds, the image may be left out.
    [[nodiscard]] boolean_t LoadImageBlock(uint32_t tag, KSCBuffer& block);
    [[nodiscard]] boolean_t FinishImage();

    [[nodiscard]] boolean_t Prepare();

    // Starts the device, if need be, and only then the transport, since the first empties the FIFO.
    [[nodiscard]] boolean_t StartTransport();

    // ---- Once it is ready. Unlike the model's own setters, these reach every model's microcode.

    // `keErrorWrongState` for a change that the microcode cannot follow: that of a broadcast model
    // takes only a new rate while it encodes, and an FO model's nothing else after its download.
    [[nodiscard]] boolean_t ChangeSettings(const KSCMPEGStreamVideoSettings& settings);
    [[nodiscard]] boolean_t ChangeGOP(const KSCMPEGVideoEncoderGOP& gop);
    [[nodiscard]] boolean_t ChangeOutputTimecode(const KSCTimecode& timecode);
    bool CanOnlyTheRateChange() const;

    // `picture` becomes the newest report, borrowed until the next call, or null. Call it for every
    // frame, since earlier reports are lost.
    [[nodiscard]] boolean_t FetchPicture(const KSCMPEGVideoPicture*& picture);

private:
    KSCMPEGVideoEncoderDOZ& Model() const { return *m_device.GetModel(); }
    [[nodiscard]] boolean_t CheckStep(teStep step, KSCCallSite site = {}) const;
    [[nodiscard]] boolean_t Advance(boolean_t succeeded, teStep next);
    [[nodiscard]] boolean_t SetOptions(const trOptions& options);

    KSCMPEGVideoEncoderDevice& m_device;
    teStep m_eStep = keStepBegin;
    uint32_t m_uImagesLeft = 0;
};
