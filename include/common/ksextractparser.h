// The parsers that fill an elementary stream's settings from the stream's own headers.
#pragma once

#include <optional>

#include "common/ksmpgaudioset.h"
#include "common/ksmpgsysset.h"
#include "common/ksmpgvideoset.h"
#include "common/ksstartcode.h"

// Each has its own copy of the settings, and goes on following the headers after it is done.
class KSCMPEGStreamSettingsExtractorParser {
public:
    // A parser that the caller owns; null for settings that are neither video nor audio.
    static KSCMPEGStreamSettingsExtractorParser* NewBySettings(
        const KSCMPEGStreamElementarySettings& settings);

    static constexpr bool CanParse(uint32_t streamID) {
        return kclIsVideoStreamID(streamID) || kclIsAudioStreamID(streamID);
    }

    KSCMPEGStreamSettingsExtractorParser() = default;
    KSCMPEGStreamSettingsExtractorParser(const KSCMPEGStreamSettingsExtractorParser&) = delete;
    KSCMPEGStreamSettingsExtractorParser& operator=(const KSCMPEGStreamSettingsExtractorParser&) =
        delete;
    virtual ~KSCMPEGStreamSettingsExtractorParser() = default;

    // Starts the search again, and keeps the settings.
    virtual void Reset() { m_bDone = false; }

    // The next bytes of the elementary stream. Only a strict parser fails, with `keErrorSyntax`.
    virtual boolean_t Parse(const uint8_t* data, uint32_t length, boolean_t strict) = 0;

    virtual KSCMPEGStreamElementarySettings& GetSettings() = 0;
    virtual const KSCMPEGStreamElementarySettings& GetSettings() const = 0;

    // Whether it has seen enough for the settings to be trusted.
    boolean_t IsDone() const { return m_bDone; }

    // Why the stream cannot be read, from what has been seen of it so far; empty once it has
    // shown itself to be of its kind. Only the reason and the sampling rate are filled in.
    virtual std::optional<trStreamLeftOut> GetReasonLeftOut() const = 0;

    // Whether more of the stream could change that reason.
    bool IsWaiting() const {
        const std::optional<trStreamLeftOut> reason = GetReasonLeftOut();
        return reason && reason->reason != keLeftOutLowRate;
    }

    // In bytes, for the size as well as the bound. Only the first call counts.
    void SetSTDBufferSizeBound(uint32_t size);

protected:
    void SetDone() { m_bDone = true; }

private:
    bool m_bDone = false;
    bool m_bSTDBoundSet = false;
};

// Reads the first sequence header that lies wholly in the bytes of a call, and is then done. It
// replaces any declared STD buffer with the nominal one.
class KSCMPEGStreamSettingsExtractorParserVideo : public KSCMPEGStreamSettingsExtractorParser {
public:
    explicit KSCMPEGStreamSettingsExtractorParserVideo(const KSCMPEGStreamVideoSettings& settings)
        : m_settings(settings) {}

    void Reset() override;
    boolean_t Parse(const uint8_t* data, uint32_t length, boolean_t strict) override;
    KSCMPEGStreamVideoSettings& GetSettings() override { return m_settings; }
    const KSCMPEGStreamVideoSettings& GetSettings() const override { return m_settings; }

    // Until its first sequence header.
    std::optional<trStreamLeftOut> GetReasonLeftOut() const override;

    // The latest sequence headers in a row that changed nothing.
    uint32_t GetAgreement() const { return m_uAgree; }

private:
    void TakeSequenceHeader(const uint8_t* body, uint32_t length);

    KSCMPEGStreamVideoSettings m_settings;
    uint32_t m_uAgree = 0;
};

// Follows the frames across calls, and is done once two headers in a row have changed nothing. The
// stream is MPEG-1 audio once a frame header follows another at its frame's length; frames of the
// lower sampling rates of MPEG-2 are followed likewise, so as to be named.
class KSCMPEGStreamSettingsExtractorParserAudio : public KSCMPEGStreamSettingsExtractorParser {
public:
    // In bytes, of the MPEG-1 frame that begins with these four; 0 when they begin none.
    static constexpr uint32_t GetFrameSize(uint32_t header) {
        const uint32_t size = HasSync(header) ? kclAudioHeaderDecode(header).frameSize : 0;
        return size <= gknFrameSizeMax ? size : 0;
    }

    explicit KSCMPEGStreamSettingsExtractorParserAudio(const KSCMPEGStreamAudioSettings& settings)
        : m_settings(settings) {}

    void Reset() override;
    boolean_t Parse(const uint8_t* data, uint32_t length, boolean_t strict) override;
    KSCMPEGStreamAudioSettings& GetSettings() override { return m_settings; }
    const KSCMPEGStreamAudioSettings& GetSettings() const override { return m_settings; }
    std::optional<trStreamLeftOut> GetReasonLeftOut() const override;

private:
    // Of the frame that has just been passed over, whose end the next header would begin at.
    enum teFrameKind : int32_t { keFrameNone, keFrameMPEG1, keFrameLowRate };

    static constexpr uint32_t gknFrameSizeMax = 1728;
    static constexpr uint32_t gknAgreementNeeded = 2;

    // The syncword, and the ID bit of MPEG-1.
    static constexpr bool HasSync(uint32_t header) {
        return header >> 19 == (gknAudioSyncWord << 1 | 1);
    }

    uint32_t TakeHeader();
    uint32_t TakeLowRateHeader(const trAudioLowRateHeader& header);

    KSCMPEGStreamAudioSettings m_settings;
    uint32_t m_uWindow = 0;  // the latest bytes, of which `m_uHeaderBytes` may belong to a header
    uint32_t m_uHeaderBytes = 0;
    uint32_t m_uAgree = 0;
    uint32_t m_uSkip = 0;  // bytes of the current frame that have yet to arrive
    teFrameKind m_eEnded = keFrameNone;
    uint32_t m_uFollowing = 0;         // MPEG-1 headers that came where a frame ended
    uint32_t m_uLowRateFollowing = 0;  // likewise of the lower rates
    uint32_t m_uLowRate = 0;           // in Hz, of the latest such header
};
