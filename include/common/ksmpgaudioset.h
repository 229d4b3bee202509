// The settings of an elementary MPEG-1 audio stream.
#pragma once

#include "common/ksmpgaudiohdr.h"
#include "common/ksmpgelemset.h"

// New settings are Layer II stereo at 44.1 kHz and 224 kbit/s.
class KSCMPEGStreamAudioSettings : public KSCMPEGStreamElementarySettings {
public:
    using tkeLayer = teAudioLayer;
    using tkeMode = teAudioMode;
    using tkeSamplingFrequency = teAudioFrequency;
    using tkeEmphasis = teAudioEmphasis;

    static constexpr uint32_t gknPIDDefault = 481;
    static constexpr uint32_t gknSTDBufferSize = 4096;

    static constexpr const char* gkszLayerI = "Layer I";
    static constexpr const char* gkszLayerII = "Layer II";
    static constexpr const char* gkszLayerIII = "Layer III";
    static constexpr const char* gkszModeStereo = "Stereo";
    static constexpr const char* gkszModeJointStereo = "Joint Stereo";
    static constexpr const char* gkszModeDualChannel = "Dual Channel";
    static constexpr const char* gkszModeSingleChannel = "Single Channel";
    static constexpr const char* gkszSamplingFrequency44_1kHz = "44.1 kHz";
    static constexpr const char* gkszSamplingFrequency48kHz = "48 kHz";
    static constexpr const char* gkszSamplingFrequency32kHz = "32 kHz";
    static constexpr const char* gkszEmphasisNone = "Off";
    static constexpr const char* gkszEmphasis50_15usec = "50/15 usec";
    static constexpr const char* gkszEmphasisCCITT_J_17 = "CCITT J.17";

    // 0 for an unknown code.
    static uint32_t ToSamplesPerSecond(tkeSamplingFrequency frequency);

    // 0 to 2 for Layers I to III, else `gknInvalid`.
    static uint32_t ToIndex(tkeLayer layer);

    static boolean_t IsModeValid(tkeMode mode);
    static const char* LayerToStr(tkeLayer layer);
    static const char* ModeToStr(tkeMode mode);
    static const char* SamplingFrequencyToStr(tkeSamplingFrequency frequency);
    static const char* EmphasisToStr(tkeEmphasis emphasis);

    KSCMPEGStreamAudioSettings();

    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;
    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override { return keClassMPEGStreamAudioSettings; }
    tkeType GetType() const override { return keTypeAudio; }
    uint32_t GetMPEGRevision() const override { return gknRevisionMPEG1; }
    KSCMPEGStreamAudioSettings* Dup() const override;
    boolean_t IsEqualTo(const KSCMPEGStreamSettings& other) const override;
    boolean_t SetPackage(tkePackage package, uint32_t speed) override;
    boolean_t IsPackage(tkePackage package, uint32_t speed) const override;
    boolean_t IsConstrainedParameters() const override { return TRUE; }
    KSCMPEGBitRate CalculateBitRateMin() const override;
    KSCMPEGBitRate CalculateBitRateMax() const override;
    const KSCMPEGStreamAudioSettings* GetNthAudioSettings(uint32_t n) const override;
    void Printf(std::ostream& out) const override;
    KSCMPEGTime GetSTCTicksPerFrame() const override;
    uint32_t GetSTDBufferSizeNominal() const override { return gknSTDBufferSize; }
    uint32_t GetSTDBufferSizeCSPS() const override { return gknSTDBufferSize; }
    uint32_t GetBufferingVerifierBufferSize() const override { return gknSTDBufferSize; }
    tkeElementaryStreamType GetElementaryStreamType() const override;

    bool operator==(const KSCMPEGStreamAudioSettings& other) const;
    void Copy(const KSCMPEGStreamAudioSettings& other) { *this = other; }

    // From the four bytes of a frame header, whose syncword and ID bit are not examined.
    void ExtractFromHeader(const uint8_t* header);

    // Whether an encoder can be given this mode and bit rate. It is stricter than the standard: two
    // channels of Layer II end at 224 kbit/s.
    boolean_t Verify(boolean_t report) const;

    // For the current layer. An index without a rate sets 0 bit/s, and a rate without an index
    // answers `gknInvalid`.
    uint32_t GetBitRateIndex() const;
    void SetBitRateIndex(uint32_t index);

    uint32_t GetSamplesPerFrame() const { return kclAudioSamplesPerFrame(m_eLayer); }

    // In bytes; `gknInvalid` without a bit rate or a sampling frequency.
    uint32_t GetFrameSize(boolean_t padding) const;

    // In bytes of 16-bit samples.
    uint32_t GetUncompressedFrameSize() const;

    tkeLayer GetLayer() const { return m_eLayer; }
    void SetLayer(tkeLayer layer) { m_eLayer = layer; }
    tkeMode GetMode() const { return m_eMode; }
    void SetMode(tkeMode mode) { m_eMode = mode; }
    tkeSamplingFrequency GetSamplingFrequency() const { return m_eFrequency; }
    void SetSamplingFrequency(tkeSamplingFrequency frequency) { m_eFrequency = frequency; }
    tkeEmphasis GetEmphasis() const { return m_eEmphasis; }
    void SetEmphasis(tkeEmphasis emphasis) { m_eEmphasis = emphasis; }

private:
    bool IsTwoChannelLayerII() const;
    bool HasDiscLayer() const;
    bool HasDiscEmphasis() const;
    void SetDiscFormat();
    bool IsDiscFormat() const;

    tkeLayer m_eLayer = keAudioLayerII;
    tkeMode m_eMode = keAudioModeStereo;
    tkeSamplingFrequency m_eFrequency = keAudioFrequency44_1kHz;
    tkeEmphasis m_eEmphasis = keAudioEmphasisNone;
};
