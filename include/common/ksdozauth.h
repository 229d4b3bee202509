// The DOZ models whose microcode takes its parameters and commands as messages.
#pragma once

#include "common/ksdoz.h"

// The messages pass through the DRAM of chip 0.
class KSCMPEGVideoEncoderDOZAuthoring : public KSCMPEGVideoEncoderDOZ {
public:
    KSCMPEGVideoEncoderDOZAuthoring(uint32_t product, KSCDeviceRO4000::CArray* chips);

    boolean_t IsAuthoringInterface() const override { return TRUE; }
    boolean_t IsBroadcastInterface() const override { return FALSE; }

    // Starts the chips that are not running yet, and sends every parameter but the filter.
    boolean_t Prepare() override;

    // `keErrorWrongState` unless prepared.
    boolean_t ChangeScene() override;

    [[nodiscard]] boolean_t SendOutputTimecode(const KSCTimecode& timecode) override;
    [[nodiscard]] boolean_t SendSliceHeaderInterval(uint32_t interval) override;

    // A constant rate goes out as a bit rate and a variable one as a quantizer scale code,
    // whichever of the two is called.
    [[nodiscard]] boolean_t SendBitRate(const KSCMPEGBitRate& rate) override;
    [[nodiscard]] boolean_t SendQuantizerScaleCode(uint32_t code) override;

    // Both wait for the command before, and never overwrite it.
    [[nodiscard]] boolean_t MsgPriPost(tkeMsg id) override;
    [[nodiscard]] boolean_t MsgPriPost(tkeMsg id, uint32_t parameter) override;

protected:
    // The microcode works on its own.
    boolean_t EvProcess() override { return TRUE; }

    // The parameter words of microcode that runs on four chips, and the part of them that other
    // microcode has too.
    [[nodiscard]] boolean_t LoadFullParameters(KSCDeviceRO4000* chip);
    [[nodiscard]] boolean_t LoadCommonParameters(KSCDeviceRO4000* chip);

private:
    [[nodiscard]] boolean_t PostPriority(uint32_t header, uint32_t parameter);
    [[nodiscard]] boolean_t LoadRole(KSCDeviceRO4000& chip);
};

// Half-resolution MPEG-2 on exactly four chips.
class KSCMPEGVideoEncoderDOR4400 : public KSCMPEGVideoEncoderDOZAuthoring {
public:
    static constexpr uint32_t gknProduct = 4400;

    explicit KSCMPEGVideoEncoderDOR4400(KSCDeviceRO4000::CArray* chips);
    ~KSCMPEGVideoEncoderDOR4400() override;

    [[nodiscard]] boolean_t NextDownload() override { return NextDownloadDownwards(); }
    [[nodiscard]] boolean_t MicrocodeParamLoad(KSCDeviceRO4000* chip) override {
        return LoadFullParameters(chip);
    }

protected:
    boolean_t EvInitialize() override { return BeginDownloadDownwards(); }
    boolean_t EvStop() override { return TransportStop(); }
};

// SIF MPEG-1 on two chips; an array without the second is `keErrorUnsupported`. The DRAM is never
// cleared, so the images survive from one initialization to the next.
class KSCMPEGVideoEncoderRAZ4500 : public KSCMPEGVideoEncoderDOZAuthoring {
public:
    static constexpr uint32_t gknProduct = 4500;

    // A board whose first chip has this id has files of its own, which are named by chip letter.
    static constexpr uint32_t gknSIFVariantDeviceID = 0xF5;

    explicit KSCMPEGVideoEncoderRAZ4500(KSCDeviceRO4000::CArray* chips);

    boolean_t IsSIFVariant() const { return GetDetectedDeviceIDs()[0] == gknSIFVariantDeviceID; }

    uint32_t GetMapName(char* name, uint32_t size) override;
    uint32_t GetDownloadImageName(char* name, uint32_t size) override;
    uint32_t GetDownloadImageKey() override;
    [[nodiscard]] boolean_t NextDownload() override { return NextDownloadUpwards(); }
    [[nodiscard]] boolean_t MicrocodeParamLoad(KSCDeviceRO4000* chip) override;
    boolean_t Prepare() override;

protected:
    // Needs the map.
    boolean_t EvInitialize() override;

    boolean_t CheckSecondChip() const;

private:
    char GetLowerCaseChipName() const;
};

// SIF MPEG-1 on four chips, with a preprocessing filter. Its `Prepare` is the 4500's, and so loads
// the bootstrap and the parameters of chips 0 and 1 once more while they run.
class KSCMPEGVideoEncoderDOV4550 : public KSCMPEGVideoEncoderRAZ4500 {
public:
    static constexpr uint32_t gknProduct = 4550;

    explicit KSCMPEGVideoEncoderDOV4550(KSCDeviceRO4000::CArray* chips);
    ~KSCMPEGVideoEncoderDOV4550() override;

    [[nodiscard]] boolean_t NextDownload() override { return NextDownloadDownwards(); }
    [[nodiscard]] boolean_t MicrocodeParamLoad(KSCDeviceRO4000* chip) override {
        return LoadFullParameters(chip);
    }

protected:
    boolean_t EvInitialize() override { return CheckSecondChip() && BeginDownloadDownwards(); }
};
