// The full-resolution DOZ models, whose microcode has its parameters written into its DRAM.
#pragma once

#include "common/ksdoz.h"

// By the average quantizer scale code of a picture.
inline constexpr std::array<uint32_t, 22> g_kaQuantizerScaleCodeToQualityEstimate{
    0, 9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1};

// The low four bits of each chip's device id, in the order of the chips' work. The 4700 and the
// 4710 share theirs, and NTSC video needs only the first twelve.
inline constexpr std::array<uint32_t, 8> gkaChipIDMap4750{3, 2, 6, 7, 5, 10, 15, 11};
inline constexpr std::array<uint32_t, 9> gkaChipIDMap4760{3, 2, 6, 7, 5, 10, 13, 15, 11};
inline constexpr std::array<uint32_t, 13> gkaChipIDMapMPEG2{3,  2,  6, 7, 5, 10, 13,
                                                            15, 11, 1, 4, 9, 12};

// Nothing here waits for the microcode.
class KSCMPEGVideoEncoderDOZBroadcast : public KSCMPEGVideoEncoderDOZ {
public:
    using KSCMPEGVideoEncoderDOZ::KSCMPEGVideoEncoderDOZ;

    boolean_t IsAuthoringInterface() const override { return FALSE; }
    boolean_t IsBroadcastInterface() const override { return TRUE; }

    // The chip that has the commands and the reports.
    virtual KSCDeviceRO4000* GetMessageVRP() { return GetMessageChip(); }

    // The time code must have the frame rate of the settings. Unless the model is an FO model, its
    // transport must be idle.
    [[nodiscard]] boolean_t SendOutputTimecode(const KSCTimecode& timecode) override;

    // A constant rate goes out as a bit rate and a variable one, which FO models refuse, as a
    // quantizer scale code. `keErrorWrongState` while a started transport has yet to take the last.
    [[nodiscard]] boolean_t SendBitRate(const KSCMPEGBitRate& rate) override;
    [[nodiscard]] boolean_t SendQuantizerScaleCode(uint32_t code) override;

    // Accepts only 0.
    [[nodiscard]] boolean_t SendSliceHeaderInterval(uint32_t interval) override;

    // Only the four transport commands exist, and none has a parameter.
    [[nodiscard]] boolean_t MsgPriPost(tkeMsg id) override;
    [[nodiscard]] boolean_t MsgPriPost(tkeMsg id, uint32_t parameter) override;

    // Takes the microcode's report, if it has one, for `GetNextPicture`.
    boolean_t FetchPictureReport();

protected:
    // The microcode works on its own.
    boolean_t EvProcess() override { return TRUE; }

    boolean_t CheckFrameRate() const;

private:
    boolean_t CheckRateCanChange();
    [[nodiscard]] boolean_t WriteRate(uint32_t bitsPerSecond);
};

// Uses every chip of the array, which may have `gknMaxChips`.
class KSCMPEGVideoEncoderDOZ47xx : public KSCMPEGVideoEncoderDOZBroadcast {
public:
    KSCMPEGVideoEncoderDOZ47xx(uint32_t product, KSCDeviceRO4000::CArray* chips);

    void Copy(const KSCMPEGVideoEncoderDOZ47xx& other);

    // The entries that are not given become 0.
    void SetChipIDMap(const uint32_t* ids, uint32_t count);

    uint32_t GetDeviceID(uint32_t index) const;

    // `gknNotGiven` for a chip that is not in the map.
    uint32_t DeviceIDToIndex(uint32_t deviceID) const;

    // Always `keErrorInternal`. The chips run once they are downloaded, but the model never counts
    // as prepared: its setters only store, and the owner sends what must change.
    boolean_t Prepare() override;

protected:
    boolean_t EvInitialize() override;

private:
    uint32_t GetChipIDEntry(uint32_t index) const {
        return index < gknMaxChips ? m_chipIDs[index] : 0;
    }

    std::array<uint32_t, gknMaxChips> m_chipIDs{};
};

// The parameters are loaded with each image, so set them before the download.
class KSCMPEGVideoEncoderDOZ47xx_FO : public KSCMPEGVideoEncoderDOZ47xx {
public:
    using KSCMPEGVideoEncoderDOZ47xx::KSCMPEGVideoEncoderDOZ47xx;

    [[nodiscard]] boolean_t NextDownload() override { return NextDownloadDownwards(); }
    [[nodiscard]] boolean_t MicrocodeParamLoad(KSCDeviceRO4000* chip) override;

private:
    [[nodiscard]] boolean_t LoadChipIDs(KSCDeviceRO4000& chip);
    [[nodiscard]] boolean_t LoadOptions(KSCDeviceRO4000& chip);
};

// NTSC on eight chips.
class KSCMPEGVideoEncoderDOZ4750 : public KSCMPEGVideoEncoderDOZ47xx_FO {
public:
    static constexpr uint32_t gknProduct = 4750;
    explicit KSCMPEGVideoEncoderDOZ4750(KSCDeviceRO4000::CArray* chips);
    ~KSCMPEGVideoEncoderDOZ4750() override;
};

// PAL on nine chips.
class KSCMPEGVideoEncoderDOZ4760 : public KSCMPEGVideoEncoderDOZ47xx_FO {
public:
    static constexpr uint32_t gknProduct = 4760;
    explicit KSCMPEGVideoEncoderDOZ4760(KSCDeviceRO4000::CArray* chips);
    ~KSCMPEGVideoEncoderDOZ4760() override;
};

// Loaded like an FO model, but it can be prepared and encode at a variable rate. Each start gives
// its microcode the size, aspect ratio, VBV buffer, GOP and polarity that are stored by then.
class KSCMPEGVideoEncoderDOZ47xx_NonFO : public KSCMPEGVideoEncoderDOZ47xx_FO {
public:
    KSCMPEGVideoEncoderDOZ47xx_NonFO(uint32_t product, KSCDeviceRO4000::CArray* chips);

    boolean_t Prepare() override;

    using KSCMPEGVideoEncoderDOZ47xx_FO::TransportStart;
    boolean_t TransportStart() override;
};

// NTSC on twelve chips, and film on thirteen.
class KSCMPEGVideoEncoderDOZ4700 : public KSCMPEGVideoEncoderDOZ47xx_NonFO {
public:
    static constexpr uint32_t gknProduct = 4700;
    explicit KSCMPEGVideoEncoderDOZ4700(KSCDeviceRO4000::CArray* chips)
        : KSCMPEGVideoEncoderDOZ47xx_NonFO(gknProduct, chips) {}
};

// PAL on thirteen chips.
class KSCMPEGVideoEncoderDOZ4710 : public KSCMPEGVideoEncoderDOZ47xx_NonFO {
public:
    static constexpr uint32_t gknProduct = 4710;
    explicit KSCMPEGVideoEncoderDOZ4710(KSCDeviceRO4000::CArray* chips)
        : KSCMPEGVideoEncoderDOZ47xx_NonFO(gknProduct, chips) {}
};
