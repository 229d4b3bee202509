// The SAA7151B digital multistandard video decoder, set up through an image of its registers.
#pragma once

#include "common/ksbitarray.h"
#include "common/ksnameable.h"

class KSCDeviceSAA7151B : public virtual KSCNameable {
public:
    // Registers 0x00 to 0x12, a byte each and at first all 0. A value that is too wide for its
    // field loses its upper bits. Nothing reaches the chip before `Download`.
    class CSettings : public KSCBitArray {
    public:
        static constexpr uint32_t gknRegisters = 0x13;

        // These five are the raw values of their fields.
        enum teApertureFactor : uint32_t { keAperture0, keAperture1, keAperture2, keAperture3 };
        enum teCenterFrequency : uint32_t { keCenter0, keCenter1, keCenter2, keCenter3 };
        enum teColorStandard : uint32_t {};       // 0 to 7
        enum teLoopTimeConstant : uint32_t {};    // 0 to 3
        enum teVertNoiseReduxMode : uint32_t {};  // 0 to 3

        enum teFilteringLevel : uint32_t {
            keFiltering1 = 1,
            keFiltering2 = 2,
            keFiltering3 = 3,
            keFiltering4 = 4,
            keFiltering5 = 5,
            keFilteringInvalid = 6,
        };

        // Applied by the input board; the image has no field for it.
        enum teEdgeEnhancement : uint32_t {
            keEdgeEnhancement1 = 1,
            keEdgeEnhancement2 = 2,
            keEdgeEnhancement3 = 3,
            keEdgeEnhancement4 = 4,
            keEdgeEnhancement5 = 5,
            keEdgeEnhancementInvalid = 6,
        };

        CSettings() : KSCBitArray(8 * gknRegisters) {}

        // ---- Luminance ----

        void ApertureFactor(teApertureFactor factor);
        teApertureFactor GetApertureFactor() const;
        void CenterFrequency(teCenterFrequency frequency);
        teCenterFrequency GetCenterFrequency() const;
        void PreEmphasis(boolean_t on);
        boolean_t IsPreEmphasis() const;

        // A preset of the three above. Any other level fails with `keErrorRange`.
        [[nodiscard]] boolean_t SetFilteringLevel(teFilteringLevel level);

        void Coring(boolean_t on);
        boolean_t IsCoring() const;
        void ChromaTrap(boolean_t on);
        boolean_t IsChromaTrap() const;

        // On in a cleared image.
        void BandFilter(boolean_t on);
        boolean_t IsBandFilter() const;

        void VertNoiseReduxMode(teVertNoiseReduxMode mode);
        teVertNoiseReduxMode GetVertNoiseReduxMode() const;

        // ---- Hue ----

        // The register: a two's complement byte, in 128ths of 180 degrees.
        void SetHUEC(uint32_t value);
        uint32_t GetHUEC() const;

        // Degrees, truncated toward zero both ways and limited to what the register holds.
        void HueControl(int degrees);
        int GetHueControl() const;
        static constexpr int GetHueControlMin() { return -180; }
        static constexpr int GetHueControlMax() { return 180; }

        // One step of the register, stopping at either end.
        void HueControlUp();
        void HueControlDown();

        // ---- Chrominance ----

        static constexpr uint32_t GetChromaAmpFactorMin() { return 0; }
        static constexpr uint32_t GetChromaAmpFactorMax() { return 15; }
        static uint32_t AMPFLimit(uint32_t factor);

        // Each keeps the factor within its limits.
        void ChromaAmpFactor(uint32_t factor);
        void ChromaAmpFactorUp();
        void ChromaAmpFactorDown();
        uint32_t GetChromaAmpFactor() const;

        // The factor's gain, such as "-4.5" or "-4.5 dB", cut to fit. Answers the length.
        uint32_t ChromaAmpFactorToStr(char* text, uint32_t size, uint32_t factor,
                                      boolean_t withUnit) const;

        void ChromaGainLoop(boolean_t on);
        boolean_t IsChromaGainLoop() const;

        void SetCSTD(teColorStandard standard);

        // On in a cleared image.
        void KillColor(boolean_t on);

        // ---- Synchronisation ----

        void IncrementalDelay(uint32_t delay);
        uint32_t GetIncrementalDelay() const;
        void LoopTimeConstant(teLoopTimeConstant constant);
        teLoopTimeConstant GetLoopTimeConstant() const;
        void VTR(boolean_t on);
        void AutoFieldDetect(boolean_t on);
        boolean_t IsAutoFieldDetect() const;

        // The two general purpose switches.
        void SetGPSI(uint32_t switches);
        uint32_t GetGPSI() const;
    };

    // The board's way to the chip. The image's address tag is the first subaddress.
    class CInterface {
    public:
        virtual ~CInterface() = default;

        // Writes the image's valid bytes to the chip.
        [[nodiscard]] virtual boolean_t DownloadRegisters(KSCDeviceSAA7151B& device,
                                                          KSCBuffer& image) = 0;

        // Reads the chip into the image.
        [[nodiscard]] virtual boolean_t UploadRegisters(KSCDeviceSAA7151B& device,
                                                        KSCBuffer& image) = 0;
    };

    // Borrows the interface, which may be null.
    explicit KSCDeviceSAA7151B(CInterface* interface);

    // Both take the name and the interface, but not the image.
    KSCDeviceSAA7151B(const KSCDeviceSAA7151B& other) : KSCNameable() { Copy(other); }
    void Copy(const KSCDeviceSAA7151B& other);
    KSCDeviceSAA7151B& operator=(const KSCDeviceSAA7151B&) = delete;

    CSettings& Settings() { return m_settings; }
    const CSettings& Settings() const { return m_settings; }

    // The whole image, to the chip and from it. Without an interface: `keErrorUnsupported`.
    [[nodiscard]] boolean_t Download();
    [[nodiscard]] boolean_t Upload();

private:
    CInterface* m_pInterface = nullptr;
    CSettings m_settings;
};
