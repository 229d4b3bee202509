// The audio and the video side of an encoder board, as its device brings them up and runs them.
#pragma once

#include "common/ksauddev.h"
#include "common/ksdozbringup.h"
#include "common/ksencdev.h"

// Begin -> LoadMap -> for each image: its blocks to the encoder, FinishImage -> Prepare. The stream
// device has no stream: the board's device brings the application's buffers to its collector.
class KSCMPEGEncoderUnit {
public:
    using trSettings = KSCMPEGEncoderDevice::trSettings;

    // The most bytes that a collector moves at a time, and the size of buffer that suits the board.
    static constexpr uint32_t gknBlockSize = 4096;

    virtual ~KSCMPEGEncoderUnit() = default;

    virtual KSCMPEGStreamEncoderDevice& Device() = 0;

    // Both exist from `Begin` on.
    KSCMPEGStreamEncoder& Encoder() { return *Device().GetEncoder(); }
    KSCMPEGStreamEncoderCollector& Collector() { return *Device().GetCollector(); }

    [[nodiscard]] virtual boolean_t Begin(const trSettings& settings) = 0;
    virtual uint32_t GetImageCount() = 0;
    [[nodiscard]] virtual boolean_t LoadMap(const KSCBuffer& words) = 0;
    [[nodiscard]] virtual boolean_t FinishImage() = 0;
    [[nodiscard]] virtual boolean_t Prepare() = 0;
};

class KSCMPEGEncoderAudioUnit final : public KSCMPEGEncoderUnit {
public:
    // Borrows the board.
    explicit KSCMPEGEncoderAudioUnit(KSCMPEGAudioEncoderDevice::CAudioDeviceInterface* board)
        : m_device(board, nullptr) {}

    KSCMPEGAudioEncoderDevice& Device() override { return m_device; }
    KSCMPEGAudioEncoder& AudioEncoder() { return *m_device.GetAudioEncoder(); }

    boolean_t Begin(const trSettings& settings) override;
    uint32_t GetImageCount() override { return 1; }
    boolean_t LoadMap(const KSCBuffer& words) override;
    boolean_t FinishImage() override { return TRUE; }
    boolean_t Prepare() override { return Encoder().Prepare(); }

private:
    KSCMPEGAudioEncoderDevice m_device;
};

class KSCMPEGEncoderVideoUnit final : public KSCMPEGEncoderUnit {
public:
    struct trChoice {
        KSCMPEGVideoEncoderBringUp::trChips chips;
        bool mpeg2 = false;
    };

    // The settings as the microcode gets them: a size of 0 x 0 becomes SIF.
    static KSCMPEGStreamVideoSettings WithSize(const KSCMPEGStreamVideoSettings& settings);

    // The chips of the best model for that video, from those that are `fitted` (a bit for each id)
    // and at most `limit` of them. When there is none, the reason is recorded.
    static std::optional<trChoice> Choose(const KSCMPEGStreamVideoSettings& settings,
                                          uint32_t fitted, uint32_t limit);

    // Borrows the board.
    KSCMPEGEncoderVideoUnit(KSCMPEGVideoEncoderDevice::CVideoDeviceInterface* board,
                            const trChoice& choice);

    KSCMPEGVideoEncoderDevice& Device() override { return m_device; }
    KSCMPEGVideoEncoderDOZ& Model() { return *m_device.GetModel(); }
    KSCMPEGVideoEncoderBringUp& BringUp() { return m_bringUp; }

    boolean_t Begin(const trSettings& settings) override;
    uint32_t GetImageCount() override { return Model().GetChipCount(); }
    boolean_t LoadMap(const KSCBuffer& words) override { return m_bringUp.LoadMap(words); }
    boolean_t FinishImage() override { return m_bringUp.FinishImage(); }
    boolean_t Prepare() override { return m_bringUp.Prepare(); }

    // Here and in `Begin`, the fields of a time code at the default rate count at the video's.
    [[nodiscard]] boolean_t ChangeOutputTimecode(const KSCTimecode& timecode);

    // Broadcast microcode takes only 0, and anything else is `keErrorUnsupported`.
    [[nodiscard]] boolean_t SetSliceHeaderInterval(uint32_t interval);

    // Until the microcode of a started transport lets the audio start too;
    // `keErrorHardwareTimeout` after a second.
    [[nodiscard]] boolean_t AwaitAudioStart();

private:
    KSCMPEGVideoEncoderDevice::CVideoDeviceInterface* const m_pBoard;
    const bool m_bMPEG2;
    KSCMPEGVideoEncoderDevice m_device;
    KSCMPEGVideoEncoderBringUp m_bringUp{m_device};
};
