// The settings of an elementary video stream.
#pragma once

#include "common/ksmpgclock.h"
#include "common/ksmpgelemset.h"

// New settings are NTSC at 1.856 Mbit/s, without a picture size.
class KSCMPEGStreamVideoSettings : public KSCMPEGStreamElementarySettings {
public:
    using tkePictureRate = KSCMPEGClock::teMPEGPictureRate;

    // A named picture size. Its height depends on `IsPAL`.
    enum tkeResolution : int32_t {
        keResolutionQSIF = 1,
        keResolutionSIF,
        keResolutionHalf,
        keResolutionFull,
        keResolutionDVB,
        keResolutionUnknown,
    };

    // 0 to 15 are MPEG-1's pel_aspect_ratio codes; MPEG-2's aspect_ratio_information follows.
    enum tkePelAspectRatio : int32_t {
        keAspectForbidden = 0,
        keAspectSquare = 1,
        keAspectWide625 = 3,
        keAspectWide525 = 6,
        keAspectCCIR625 = 8,
        keAspect1_0695 = 11,
        keAspectCCIR525 = 12,
        keAspect1_2015 = 14,
        keAspectReserved = 15,
        keAspectMPEG2Forbidden = 16,
        keAspectMPEG2Square = 17,
        keAspectMPEG2_4_3 = 18,
        keAspectMPEG2_16_9 = 19,
        keAspectMPEG2_221_100 = 20,
    };

    static constexpr uint32_t gknPIDDefault = 482;

    // The fixed fields that follow a sequence_header_code, in bytes.
    static constexpr uint32_t gknSequenceHeaderSize = 8;

    // The bytes in a unit of vbv_buffer_size.
    static constexpr uint32_t gknVBVUnit = 2048;

    // By picture rate code.
    static constexpr auto gkaFrameRate =
        KSCMPEGClock::PictureRateColumn(&KSCMPEGClock::trPictureRate::frameRate);
    static constexpr auto gkaSTCTicksPerFrame =
        KSCMPEGClock::PictureRateColumn(&KSCMPEGClock::trPictureRate::delta);

    static constexpr const char* gkszPictureRateNTSCFilm = "NTSC Film";
    static constexpr const char* gkszPictureRatePAL = "PAL";
    static constexpr const char* gkszPictureRateNTSC = "NTSC";
    static constexpr const char* gkszPictureRatePALField = "PAL Field";
    static constexpr const char* gkszPictureRateNTSCField = "NTSC Field";
    static constexpr const char* gkszResolutionQSIF = "QSIF";
    static constexpr const char* gkszResolutionSIF = "SIF";
    static constexpr const char* gkszResolutionHalf = "Half-Res";
    static constexpr const char* gkszResolutionFull = "Full-Res";
    static constexpr const char* gkszResolutionDVB = "DVB";

    // Frame rates are in thousandths of a frame per second. What has no counterpart gives 0.
    static uint32_t PictureRateToFrameRate(tkePictureRate rate);
    static tkePictureRate FrameRateToPictureRate(uint32_t frameRate);
    static KSCMPEGTime PictureRateToSTCTicksPerFrame(tkePictureRate rate);

    static const char* PictureRateToStr(tkePictureRate rate);
    static const char* ResolutionToStr(tkeResolution resolution);
    static const char* PelAspectRatioToStr(tkePelAspectRatio ratio);
    static uint32_t ResolutionToString(char* buffer, uint32_t size, tkeResolution resolution);

    // Cut to 1 to 3 decimals; with 0 `digits`, the decimals up to the first that is zero.
    static uint32_t FrameRateToString(char* buffer, uint32_t size, uint32_t frameRate,
                                      uint32_t digits, boolean_t withUnit);

    KSCMPEGStreamVideoSettings();

    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;
    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override { return keClassMPEGStreamVideoSettings; }
    tkeType GetType() const override { return keTypeVideo; }
    KSCMPEGStreamVideoSettings* Dup() const override;
    boolean_t IsEqualTo(const KSCMPEGStreamSettings& other) const override;
    boolean_t SetPackage(tkePackage package, uint32_t speed) override;
    boolean_t IsPackage(tkePackage package, uint32_t speed) const override;
    KSCMPEGBitRate CalculateBitRateMin() const override;
    KSCMPEGBitRate CalculateBitRateMax() const override;
    const KSCMPEGStreamVideoSettings* GetNthVideoSettings(uint32_t n) const override;
    void Printf(std::ostream& out) const override;
    KSCMPEGTime GetSTCTicksPerFrame() const override;
    uint32_t GetSTDBufferSizeNominal() const override;
    uint32_t GetSTDBufferSizeCSPS() const override;
    uint32_t GetBufferingVerifierBufferSize() const override { return m_uVBVBufferSize; }
    tkeElementaryStreamType GetElementaryStreamType() const override;

    // A guess from the picture size alone: QSIF and SIF are MPEG-1, and all else MPEG-2.
    uint32_t GetMPEGRevision() const override;

    // Leaves out the standard's limits on macroblocks.
    boolean_t IsConstrainedParameters() const override;

    bool operator==(const KSCMPEGStreamVideoSettings& other) const;
    void Copy(const KSCMPEGStreamVideoSettings& other) { *this = other; }

    // `body` is the bytes after the start code; too few of them change nothing. Extensions are not
    // read, so the aspect ratio is always taken as an MPEG-1 code.
    void GetFromSequenceHeader(const uint8_t* body, uint32_t length);

    // Whether the bytes after a start code hold the fixed fields of a sequence header with a
    // picture size above 0 in both directions and the marker bit after the bit rate set, as real
    // streams always have. The picture rate code is not judged: stored files may carry 0.
    static bool IsSequenceHeader(const uint8_t* body, uint32_t length);

    // FALSE when the bit rate cannot fill the VBV buffer within the longest vbv_delay.
    boolean_t Verify(boolean_t report) const;

    // A new rate resets the aspect ratio and keeps the named resolution; a size without a name
    // becomes 0 by 0. So set the rate first.
    tkePictureRate GetPictureRate() const { return m_ePictureRate; }
    void SetPictureRate(tkePictureRate rate);
    uint32_t GetFrameRate() const { return m_uFrameRate; }
    void SetFrameRate(uint32_t frameRate);

    // 25 pictures a second; every other rate, 50 included, counts as NTSC.
    boolean_t IsPAL() const { return m_ePictureRate == KSCMPEGClock::kePictureRate25; }

    // An unknown resolution sets 0 by 0.
    tkeResolution GetResolution() const;
    void SetResolution(tkeResolution resolution);

    uint32_t GetHorizontalSize() const { return m_uHorizontalSize; }
    void SetHorizontalSize(uint32_t pels) { m_uHorizontalSize = pels; }
    uint32_t GetVerticalSize() const { return m_uVerticalSize; }
    void SetVerticalSize(uint32_t lines) { m_uVerticalSize = lines; }

    // As in "352x240x29.97".
    uint32_t GetDimensionsString(char* buffer, uint32_t size) const;

    tkePelAspectRatio GetPelAspectRatioStored() const { return m_ePelAspectRatio; }
    void SetPelAspectRatio(tkePelAspectRatio ratio) { m_ePelAspectRatio = ratio; }
    void SetPelAspectRatioToDefault();

    // The nearest code of the settings' own revision, or of the one named.
    tkePelAspectRatio GetPelAspectRatio() const;
    tkePelAspectRatio GetPelAspectRatioMPEG1() const;
    tkePelAspectRatio GetPelAspectRatioMPEG2() const;

    // In bytes, rounded down to `gknVBVUnit`.
    uint32_t GetVBVBufferSize() const { return m_uVBVBufferSize; }
    void SetVBVBufferSize(uint32_t bytes) { m_uVBVBufferSize = bytes / gknVBVUnit * gknVBVUnit; }

    // Brings the size between two limits, which may come in either order.
    void LimitVBVBufferSize(uint32_t oneLimit, uint32_t otherLimit);

    // Sets the usual size for the resolution, or less if `Verify` would refuse that.
    void CalculateVBVBufferSize();

    // For the bit rate: the usual size, and the most that it fills within the longest vbv_delay.
    uint32_t GetVBVBufferSizeNominal() const;
    uint32_t GetVBVBufferSizeMax() const;

private:
    void ChangeFrameRate(uint32_t frameRate);
    bool IsSIFOrSmaller() const;
    void SetDiscFormat(tkePelAspectRatio ratio, uint32_t speed);
    bool IsDiscFormat(const KSCMPEGBitRate& rateMax) const;

    tkePelAspectRatio m_ePelAspectRatio = keAspectCCIR525;
    tkePictureRate m_ePictureRate = KSCMPEGClock::kePictureRateUnknown;
    uint32_t m_uFrameRate = 0;
    uint32_t m_uVBVBufferSize = 0;
    uint32_t m_uHorizontalSize = 0;
    uint32_t m_uVerticalSize = 0;
};
