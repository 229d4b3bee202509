#include "common/ksdozauth.h"

#include <algorithm>
#include <cctype>

#include "common/kserror.h"
#include "common/ksstrans.h"

using namespace doz;

namespace {

constexpr uint32_t gknMaxQuantizerScaleCode = 31;
constexpr uint32_t gknVariableRateUnits = 1250;

// The microcode multiplies by these quotients in fixed point, instead of dividing.
constexpr uint32_t gknFullVBVDividend = 0x20000000;
constexpr uint32_t gknFullTicksDividend = 900 << 20;  // by hundreds of bits a second
constexpr uint32_t gknBlockVBVDividend = 0x40000000;
constexpr uint32_t gknBlockTicksDividend = 90 << 16;  // by kbit/s

constexpr uint32_t gknWord31 = 0xFFFFFFFE;
constexpr uint32_t gknWord36 = 3;
constexpr uint32_t gknWord37 = 0x1000000;

constexpr uint32_t gknSIFKeyPrefix = 'S' << 24 | 'I' << 16 | 'F' << 8;

}  // namespace

// ---- The family ----

KSCMPEGVideoEncoderDOZAuthoring::KSCMPEGVideoEncoderDOZAuthoring(uint32_t product,
                                                                 KSCDeviceRO4000::CArray* chips)
    : KSCMPEGVideoEncoderDOZ(product, chips) {}

boolean_t KSCMPEGVideoEncoderDOZAuthoring::Prepare() {
    if (!IsPrepared() && !ReadyAllChips())
        return FALSE;
    if (!(SendDefaultValues() && SendGOP() && SendQuantizerScaleCode(GetQuantizerScaleCode()) &&
          SendBitRate(GetBitRate()) && SendPelAspectRatio() && SendEncodingWindowVerticalOffset() &&
          SendInputPolarity() && SendVBVBufferSize() && SendPTSInsertion() &&
          SendOutputTimecode(GetOutputTimecode()) &&
          SendSliceHeaderInterval(GetSliceHeaderInterval())))
        return FALSE;
    return Wait() || kclFail(keErrorMessageTimeout, "Video microcode does not initialize!");
}

boolean_t KSCMPEGVideoEncoderDOZAuthoring::ChangeScene() {
    if (!IsPrepared())
        return kclFail(keErrorWrongState);
    const bool withSequenceHeader = GetGOP().repeatInterval < 2;
    return PostMessage(keMsgSceneChange, {withSequenceHeader});
}

boolean_t KSCMPEGVideoEncoderDOZAuthoring::SendOutputTimecode(const KSCTimecode& timecode) {
    for (uint32_t code = 0; code < std::size(gkaTimecodeRates); ++code) {
        if (gkaTimecodeRates[code] == timecode.GetFrameRate()) {
            return PostParameters({{gkrTimecodeRate, code}}) &&
                   PostMessage(keMsgOutputTimecode, {timecode.GetPacked()});
        }
    }
    return kclFail(keErrorRange);
}

boolean_t KSCMPEGVideoEncoderDOZAuthoring::SendSliceHeaderInterval(uint32_t interval) {
    return PostParameters({{gkrSliceHeaderInterval, interval ? interval : GetMacroblocksPerRow()}});
}

boolean_t KSCMPEGVideoEncoderDOZAuthoring::SendBitRate(const KSCMPEGBitRate& rate) {
    if (rate.IsVariable())
        return SendQuantizerScaleCode(GetQuantizerScaleCode());
    return PostParameters({{gkrBitRate, rate.GetUnits()}}) &&
           PostParameters({{gkrQuantizerScaleCode, 0}});
}

boolean_t KSCMPEGVideoEncoderDOZAuthoring::SendQuantizerScaleCode(uint32_t code) {
    if (!GetBitRate().IsVariable())
        return SendBitRate(GetBitRate());
    if (code == 0)
        return kclFail(keErrorUnsupported, "Authoring microcode does not support VBR encoding!");
    return PostParameters({{gkrQuantizerScaleCode, std::min(code, gknMaxQuantizerScaleCode)}}) &&
           PostParameters({{gkrBitRate, gknVariableRateUnits}});
}

boolean_t KSCMPEGVideoEncoderDOZAuthoring::MsgPriPost(tkeMsg id) {
    return PostPriority(MsgHeader(id, 1), 0);
}

boolean_t KSCMPEGVideoEncoderDOZAuthoring::MsgPriPost(tkeMsg id, uint32_t parameter) {
    return PostPriority(MsgHeader(id, 2), parameter);
}

boolean_t KSCMPEGVideoEncoderDOZAuthoring::PostPriority(uint32_t header, uint32_t parameter) {
    return MsgPriWait() && MsgDataOut(keOffsetPriorityParameter, parameter) &&
           MsgDataOut(keOffsetPriority, header);
}

// ---- Parameter words ----

boolean_t KSCMPEGVideoEncoderDOZAuthoring::LoadFullParameters(KSCDeviceRO4000* chip) {
    const trMicrocodeOptions& options = GetMicrocodeOptions();
    const uint32_t hundreds = GetBitRate().bps() / 100;
    if (hundreds == 0 || GetVBVBits() == 0)
        return kclFail(keErrorRange);
    return WriteEntries(chip, {{keAddressBitRate, GetBitRate().GetUnits()},
                               {keAddressVBVReciprocal, gknFullVBVDividend / GetVBVBits()},
                               {keAddressVBVInitialBits, GetVBVInitialBits()},
                               {keAddressVBVBits, GetVBVBits()},
                               {keAddressTicksPerBit, gknFullTicksDividend / hundreds}}) &&
           LoadCommonParameters(chip) &&
           WriteEntries(chip, {{keAddressPackedParameters,
                                options.secondParameter << 1 | options.thirdParameter},
                               {keAddressWord36, gknWord36},
                               {keAddressWord37, gknWord37}}) &&
           LoadRole(*chip);
}

boolean_t KSCMPEGVideoEncoderDOZAuthoring::LoadCommonParameters(KSCDeviceRO4000* chip) {
    constexpr std::array<uint32_t, gknBlock25Words> zeros{};
    const uint32_t audioStart = WatchAudioStart(keAddressAudioStart);
    return WriteEntries(chip, {{keAddressWord24, 0}}) &&
           chip->DMem().Block32Write(GetMapEntry(keAddressBlock25), zeros.data(), zeros.size()) &&
           WriteEntries(chip, {{keAddressAudioStartPointer, audioStart * ro4000::gknWordBytes},
                               {keAddressWord31, gknWord31},
                               {keAddressSTC, GetSTCAddress()},
                               {keAddressWord29, 0},
                               {keAddressWord30, 0},
                               {keAddressFirstParameter, GetMicrocodeOptions().firstParameter}});
}

// Each chip learns the ids of the other three, and its own role, which counts down from chip 0.
boolean_t KSCMPEGVideoEncoderDOZAuthoring::LoadRole(KSCDeviceRO4000& chip) {
    const std::span ids = GetDetectedDeviceIDs().first<gknRoles>();
    const auto own =
        static_cast<uint32_t>(std::find(ids.begin(), ids.end(), chip.GetDeviceID()) - ids.begin());
    for (uint32_t index = 0; index < gknRoles; ++index) {
        if (!WriteEntries(&chip, {{keAddressFirstDeviceID + index, index == own ? 0 : ids[index]}}))
            return FALSE;
    }
    if (own == gknRoles)
        return kclFail(keErrorInternal);
    return WriteEntries(&chip, {{keAddressRole, gknRoles - 1 - own}});
}

// ---- The 4400 ----

KSCMPEGVideoEncoderDOR4400::KSCMPEGVideoEncoderDOR4400(KSCDeviceRO4000::CArray* chips)
    : KSCMPEGVideoEncoderDOZAuthoring(gknProduct, chips) {
    SetChipCount(GetArrayCount());
    EnableDRAMClearing();
    UseMPEG2AspectRatioCodes();
}

KSCMPEGVideoEncoderDOR4400::~KSCMPEGVideoEncoderDOR4400() = default;

// ---- The 4500 ----

KSCMPEGVideoEncoderRAZ4500::KSCMPEGVideoEncoderRAZ4500(KSCDeviceRO4000::CArray* chips)
    : KSCMPEGVideoEncoderDOZAuthoring(gknProduct, chips) {
    SetChipCount(GetChip(1) && GetChip(1)->IsDetected() ? 2 : 1);
}

boolean_t KSCMPEGVideoEncoderRAZ4500::CheckSecondChip() const {
    return GetChip(1) || kclFail(keErrorUnsupported);
}

boolean_t KSCMPEGVideoEncoderRAZ4500::EvInitialize() {
    if (!CheckSecondChip())
        return FALSE;
    ForgetPreparation();
    if (!MicrocodeReset(GetChip(0)) || !MicrocodeReset(GetChip(1)))
        return FALSE;
    BeginDownloadUpwards();
    return TRUE;
}

char KSCMPEGVideoEncoderRAZ4500::GetLowerCaseChipName() const {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(GetDownloadChipName())));
}

uint32_t KSCMPEGVideoEncoderRAZ4500::GetMapName(char* name, uint32_t size) {
    return IsSIFVariant() ? kclStrLimitCopy(name, "sif2map", size)
                          : KSCMPEGVideoEncoderDOZAuthoring::GetMapName(name, size);
}

uint32_t KSCMPEGVideoEncoderRAZ4500::GetDownloadImageName(char* name, uint32_t size) {
    return IsSIFVariant() ? kclFormat(name, size, "sif2b0%c", GetLowerCaseChipName())
                          : KSCMPEGVideoEncoderDOZAuthoring::GetDownloadImageName(name, size);
}

uint32_t KSCMPEGVideoEncoderRAZ4500::GetDownloadImageKey() {
    return IsSIFVariant() ? gknSIFKeyPrefix | static_cast<uint8_t>(GetLowerCaseChipName())
                          : KSCMPEGVideoEncoderDOZAuthoring::GetDownloadImageKey();
}

boolean_t KSCMPEGVideoEncoderRAZ4500::MicrocodeParamLoad(KSCDeviceRO4000* chip) {
    const uint32_t address = GetMapEntry(keAddressParameterBlock);
    if (!chip || address == 0)
        return kclFail(keErrorInvalid);

    const uint32_t bps = GetBitRate().bps();
    const uint32_t frameRate = GetSettings().GetFrameRate();
    const uint32_t n = GetGOP().intraDistance;
    const uint32_t m = GetGOP().referenceDistance;
    const uint32_t weightedMacroblocks = m ? GetMacroblocks() * (n + n / m + 2) : 0;
    if (bps < 1000 || GetVBVBits() == 0 || frameRate == 0 || weightedMacroblocks == 0)
        return kclFail(keErrorRange);

    std::array<uint32_t, keBlockWords> block{};
    block[keBlockBitsPerMacroblock] = bps / 2 * 4 / weightedMacroblocks;
    block[keBlockBitRate] = GetBitRate().GetUnits();
    block[keBlockVBVReciprocal] = gknBlockVBVDividend / GetVBVBits();
    block[keBlockVBVInitialBits] = GetVBVInitialBits();
    block[keBlockVBVBits] = GetVBVBits();
    block[keBlockTicksPerBit] = gknBlockTicksDividend / (bps / 1000);
    block[keBlockBitsPerPicture] = static_cast<uint32_t>(uint64_t{bps} * 1000 / frameRate);
    if (!chip->DMem().Block32Write(address, block.data(), block.size()))
        return FALSE;
    return IsSIFVariant() ||
           (LoadCommonParameters(chip) &&
            WriteEntries(chip, {{keAddressSecondParameter, GetMicrocodeOptions().secondParameter},
                                {keAddressThirdParameter, GetMicrocodeOptions().thirdParameter}}));
}

boolean_t KSCMPEGVideoEncoderRAZ4500::Prepare() {
    if (!IsPrepared()) {
        if (!CheckSecondChip() || !MicrocodePrepare(GetChip(1)) || !MicrocodePrepare(GetChip(0)))
            return FALSE;
        for (KSCDeviceRO4000* chip : {GetChip(1), GetChip(0)}) {
            if (!chip->Run())
                return FALSE;
            chip->MicrosecondsWait(gknStartupTime);
        }
        MarkPrepared();
    }
    return KSCMPEGVideoEncoderDOZAuthoring::Prepare();
}

// ---- The 4550 ----

KSCMPEGVideoEncoderDOV4550::KSCMPEGVideoEncoderDOV4550(KSCDeviceRO4000::CArray* chips)
    : KSCMPEGVideoEncoderRAZ4500(chips) {
    SetProduct(gknProduct);
    SetChipCount(gknRoles);
    EnableDRAMClearing();
}

KSCMPEGVideoEncoderDOV4550::~KSCMPEGVideoEncoderDOV4550() = default;
