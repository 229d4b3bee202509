// What all DOZ models do with their settings, their transport and their picture reports.
#include "common/ksdoz.h"

#include <algorithm>
#include <utility>

#include "common/kserror.h"

namespace {

constexpr uint32_t gknNTSCGOPSize = 15;
constexpr uint32_t gknOtherGOPSize = 12;
constexpr uint32_t gknUsualReferenceDistance = 3;

// Below this many bytes a second there is no VBV delay.
constexpr uint32_t gknMinByteRate = 12500;

constexpr uint32_t gknTimecodeReads = 1000;
constexpr uint32_t gknTimecodeBits = 0x3F3F3F3F;

}  // namespace

// ---- The object ----

KSCMPEGVideoEncoderDOZ::KSCMPEGVideoEncoderDOZ(uint32_t product, KSCDeviceRO4000::CArray* chips) {
    m_rModel.chips = chips;
    m_rModel.messageChip = GetChip(0);
    if (chips)
        chips->GetDeviceIDs(m_rModel.deviceIDs.data(), gknMaxChips);
    SetProduct(product);
    m_rLoad.authoringMap[0] = doz::gknAuthoringEntry0Default;
    m_rLoad.authoringMap[doz::keAddressMessages] = doz::gknMessagesDefault;
    CalculateMacroblocks();
}

void KSCMPEGVideoEncoderDOZ::Copy(const KSCMPEGVideoEncoderDOZ& other) {
    KSCProcessor::Copy(other);
    SetTransportState(other.GetTransportState());
    m_rModel = other.m_rModel;
    m_rOptions = other.m_rOptions;
    m_rLoad = other.m_rLoad;
    m_rCoding = other.m_rCoding;
    m_rReports = other.m_rReports;
    SetProduct(other.GetProduct());
}

KSCMPEGStreamSettings::tkeType KSCMPEGVideoEncoderDOZ::GetType() const {
    return KSCMPEGStreamSettings::keTypeVideo;
}

void KSCMPEGVideoEncoderDOZ::SetProduct(uint32_t product) {
    m_rModel.product = product;
    kclFormat(m_rModel.productName.data(), m_rModel.productName.size(), "DOZ%04u", product);
    Name() = m_rModel.productName.data();
}

// ---- Settings ----

boolean_t KSCMPEGVideoEncoderDOZ::IsSupported(const KSCMPEGStreamVideoSettings& settings) const {
    const KSCMPEGStreamVideoSettings& now = GetSettings();
    const bool sameWidth = settings.GetHorizontalSize() == now.GetHorizontalSize();
    if (IsAuthoringInterface() && settings.IsPES())
        return FALSE;
    if (IsPrepared() &&
        (settings.GetFrameRate() != now.GetFrameRate() ||
         settings.GetVerticalSize() != now.GetVerticalSize() || !(sameWidth || m_rModel.nonFO)))
        return FALSE;
    return GetTransportState() != keTransportStateStarted ||
           (sameWidth && settings.GetVBVBufferSize() == now.GetVBVBufferSize() &&
            settings.IsPES() == now.IsPES());
}

boolean_t KSCMPEGVideoEncoderDOZ::SetSettings(const KSCMPEGStreamVideoSettings& settings) {
    if (IsAuthoringInterface() && settings.IsPES()) {
        return kclFailPrintf(keErrorUnsupported, "%s does not support PES layer encoding!",
                             m_rModel.productName.data());
    }
    if (!IsSupported(settings))
        return kclFail(keErrorWrongState);
    m_rCoding.settings = settings;
    CalculateVBVDelay();
    CalculateMacroblocks();
    if (!IsPrepared())
        return SetDefaultGOP();
    return SendVBVBufferSize() && SendBitRate(GetBitRate()) && SendPelAspectRatio();
}

boolean_t KSCMPEGVideoEncoderDOZ::SetDefaultGOP() {
    KSCMPEGVideoEncoderGOP& gop = m_rCoding.gop;
    switch (GetSettings().GetPictureRate()) {
    case KSCMPEGClock::kePictureRate29_97:
        gop.intraDistance = gknNTSCGOPSize;
        break;
    case KSCMPEGClock::kePictureRate23_976:
    case KSCMPEGClock::kePictureRate25:
        gop.intraDistance = gknOtherGOPSize;
        break;
    default:
        return kclFail(keErrorRange);
    }
    gop.size = gop.intraDistance;
    gop.referenceDistance = gknUsualReferenceDistance;
    gop.repeatInterval = 1;
    gop.defaults = KSCMPEGVideoEncoderGOP::keDefaultsNone;
    return TRUE;
}

boolean_t KSCMPEGVideoEncoderDOZ::SetGOP(const KSCMPEGVideoEncoderGOP& gop) {
    KSCString brokenRule;
    if (!gop.Validate(brokenRule))
        return kclFail(keErrorRange, brokenRule.Text());
    if (IsFO() && gop.referenceDistance != doz::gknBroadcastReferenceDistance)
        return kclFail(keErrorUnsupported);
    m_rCoding.gop = gop;
    return !IsPrepared() || SendGOP();
}

boolean_t KSCMPEGVideoEncoderDOZ::SetOutputTimecode(const KSCTimecode& timecode) {
    m_rCoding.outputTimecode = timecode;
    m_rCoding.outputTimecodeSet = true;
    return !IsPrepared() || SendOutputTimecode(timecode);
}

boolean_t KSCMPEGVideoEncoderDOZ::SetBitRate(const KSCMPEGBitRate& rate) {
    if (rate == GetBitRate())
        return TRUE;
    m_rCoding.settings.SetBitRate(rate);
    CalculateVBVDelay();
    return !IsPrepared() || SendBitRate(rate);
}

boolean_t KSCMPEGVideoEncoderDOZ::EnablePTSInsertion(boolean_t enable) {
    const bool on = enable != FALSE;
    return std::exchange(m_rCoding.ptsInsertion, on) == on || !IsPrepared() || SendPTSInsertion();
}

boolean_t KSCMPEGVideoEncoderDOZ::SetInputPolarity(boolean_t polarity) {
    const bool on = polarity != FALSE;
    return std::exchange(m_rCoding.inputPolarity, on) == on || !IsPrepared() || SendInputPolarity();
}

boolean_t KSCMPEGVideoEncoderDOZ::SetEncodingWindowVerticalOffset(int32_t lines) {
    return std::exchange(m_rCoding.windowOffset, lines) == lines || !IsPrepared() ||
           SendEncodingWindowVerticalOffset();
}

boolean_t KSCMPEGVideoEncoderDOZ::SetPreprocessingFilter(const KSCMPEGVideoEncoderFilter& filter) {
    if (IsPrepared() && !SendPreprocessingFilter(filter))
        return FALSE;
    m_rCoding.filter = filter;
    return TRUE;
}

boolean_t KSCMPEGVideoEncoderDOZ::SetQuantizerScaleCode(uint32_t code) {
    if (IsPrepared() && !SendQuantizerScaleCode(code))
        return FALSE;
    m_rCoding.quantizerScaleCode = code;
    return TRUE;
}

boolean_t KSCMPEGVideoEncoderDOZ::SetSliceHeaderInterval(uint32_t interval) {
    if (IsPrepared() && !SendSliceHeaderInterval(interval))
        return FALSE;
    m_rCoding.sliceHeaderInterval = interval;
    return TRUE;
}

uint32_t KSCMPEGVideoEncoderDOZ::GetSliceHeaderInterval() const {
    return m_rCoding.sliceHeaderInterval ? m_rCoding.sliceHeaderInterval
                                         : m_rCoding.macroblocksPerRow;
}

boolean_t KSCMPEGVideoEncoderDOZ::SetVBVBufferInitialFullness(uint32_t bytes) {
    // The microcode takes the fullness in bits, in one word.
    if (bytes != gknNotGiven && bytes > UINT32_MAX / 8)
        return kclFail(keErrorRange, "The VBV buffer's initial fullness is too large");
    if (std::exchange(m_rCoding.vbvInitialFullness, bytes) != bytes)
        CalculateVBVDelay();
    return TRUE;
}

uint32_t KSCMPEGVideoEncoderDOZ::GetSTCAddress() const {
    return GetSettings().IsPES() || m_rCoding.ptsInsertion ? m_rOptions.stcAddress : 0;
}

void KSCMPEGVideoEncoderDOZ::CalculateMacroblocks() {
    m_rCoding.macroblocksPerRow = GetSettings().GetHorizontalSize() / doz::gknMacroblockSize;
    m_rCoding.macroblockRows = GetSettings().GetVerticalSize() / doz::gknMacroblockSize;
    m_rCoding.macroblocks = m_rCoding.macroblocksPerRow * m_rCoding.macroblockRows;
}

void KSCMPEGVideoEncoderDOZ::CalculateVBVDelay() {
    const uint32_t byteRate = GetBitRate().bps() / 8;
    const uint64_t fill = std::min(GetSettings().GetVBVBufferSize(), m_rCoding.vbvInitialFullness);
    const uint64_t ticks =
        byteRate < gknMinByteRate ? 0 : fill * KSCMPEGClock::gknTicksPerSecond / byteRate;
    m_rCoding.vbvDelay = static_cast<uint32_t>(std::min<uint64_t>(ticks, UINT32_MAX));
}

uint32_t KSCMPEGVideoEncoderDOZ::GetVBVInitialBits() const {
    return static_cast<uint32_t>(
        std::min<uint64_t>(GetVBVBits(), uint64_t{m_rCoding.vbvInitialFullness} * 8));
}

boolean_t KSCMPEGVideoEncoderDOZ::BeginFade() {
    return kclFail(keErrorUnsupported);
}

boolean_t KSCMPEGVideoEncoderDOZ::EndFade() {
    return kclFail(keErrorUnsupported);
}

boolean_t KSCMPEGVideoEncoderDOZ::ChangeScene() {
    return kclFail(keErrorUnsupported);
}

// ---- Transport ----

// At a constant rate the decoder's buffer receives one picture's share of the rate between two
// pictures, and a buffer smaller than that share overflows whatever the pictures are.
boolean_t KSCMPEGVideoEncoderDOZ::CheckVBVHoldsAPicture() const {
    const uint32_t frameRate = GetSettings().GetFrameRate();
    if (GetBitRate().IsVariable() || frameRate == 0)
        return TRUE;
    const uint64_t share = uint64_t{GetBitRate().bps()} * 1000 / frameRate;
    if (share <= GetVBVBits())
        return TRUE;
    return kclFailPrintf(keErrorRange,
                         "A VBV buffer of %u bytes cannot hold the %llu bytes of one picture at "
                         "this bit rate",
                         GetSettings().GetVBVBufferSize(),
                         static_cast<unsigned long long>((share + 7) / 8));
}

boolean_t KSCMPEGVideoEncoderDOZ::TransportStart() {
    if (GetTransportState() == keTransportStateStarted)
        return TRUE;
    if (!CheckVBVHoldsAPicture())
        return FALSE;
    if (IsAuthoringInterface() && !SetCurrentTimecodeToZero())
        return FALSE;
    ResetEncodedFrame();
    return MsgPriSend(doz::keMsgStart) && SetTransportState(keTransportStateStarted);
}

boolean_t KSCMPEGVideoEncoderDOZ::TransportStop() {
    if (GetTransportState() != keTransportStateStarted)
        return TRUE;
    return MsgPriSend(doz::keMsgStop) && SetTransportState(keTransportStateStopping);
}

boolean_t KSCMPEGVideoEncoderDOZ::SetCurrentTimeCode(const KSCTimecode& timecode) {
    m_rCoding.currentTimecode = timecode;
    return MsgPriSend(doz::keMsgSetTimecode, timecode.GetPacked());
}

boolean_t KSCMPEGVideoEncoderDOZ::SetCurrentTimecodeToZero() {
    m_rCoding.currentTimecode.Zero();
    return MsgPriSend(doz::keMsgSetTimecode, 0);
}

// The microcode may be changing the word, so only a value that is read twice in a row counts.
KSCTimecode KSCMPEGVideoEncoderDOZ::GetCurrentTimeCode() {
    if (!IsAuthoringInterface() || !IsPrepared())
        return m_rCoding.currentTimecode;
    uint32_t previous = MsgDataIn(doz::keOffsetTimecode);
    for (uint32_t reads = 1; reads < gknTimecodeReads; ++reads) {
        const uint32_t value = MsgDataIn(doz::keOffsetTimecode);
        if (std::exchange(previous, value) == value && (value & ~gknTimecodeBits) == 0) {
            m_rCoding.currentTimecode.SetPacked(value);
            break;
        }
    }
    return m_rCoding.currentTimecode;
}

boolean_t KSCMPEGVideoEncoderDOZ::IsReadyToStartAudio() const {
    KSCDeviceRO4000* const chip = m_rModel.messageChip;
    return !chip || m_rLoad.audioStartAddress == gknNotGiven ||
           chip->DMem().Value32Read(m_rLoad.audioStartAddress) == doz::gknAudioMayStart;
}

// ---- Picture reports ----

const KSCMPEGVideoPicture* KSCMPEGVideoEncoderDOZ::GetNextPicture() {
    return std::exchange(m_rReports.valid, false) ? &m_rReports.picture : nullptr;
}

KSCMPEGVideoPicture& KSCMPEGVideoEncoderDOZ::BeginReport(KSCMPEGVideoPicture::tkeType type) {
    m_rReports.valid = false;
    m_rReports.picture.Reset();
    m_rReports.picture.type = type;
    if (type != KSCMPEGVideoPicture::keTypeNone)
        AddEncodedFrame("IPB"[type - KSCMPEGVideoPicture::keTypeI]);
    return m_rReports.picture;
}

void KSCMPEGVideoEncoderDOZ::CompleteReport(uint32_t quantizerScaleSum) {
    KSCMPEGVideoPicture& picture = m_rReports.picture;
    picture.displayOffset = m_rReports.displayOffset;
    picture.quantizerScaleSum = quantizerScaleSum;
    picture.quantizerScaleAverage = quantizerScaleSum / std::max(m_rCoding.macroblocks, 1U);
    picture.referenceTimecode = GetEncodedReferenceTimecode();
    picture.outputTimecode = GetEncodedOutputTimecode();
    m_rReports.valid = true;
}

void KSCMPEGVideoEncoderDOZ::ResetEncodedFrame() {
    m_rReports.gopInEffect = GetGOP();
    m_rReports.referenceBase = 0;
    m_rReports.outputBase = GetOutputTimecode().GetTotalFrames();
    m_rReports.framesInGroup = 0;
}

void KSCMPEGVideoEncoderDOZ::AddEncodedFrame(char type) {
    KSCMPEGVideoEncoderGOP& gop = m_rReports.gopInEffect;
    uint32_t& coded = m_rReports.framesInGroup;
    if (coded >= gop.size || (type == 'I' && gop.size <= gop.intraDistance)) {
        m_rReports.referenceBase += coded;
        m_rReports.outputBase += coded;
        gop = GetGOP();
        coded = 0;
    }

    // An I or P picture is coded ahead of the B pictures that are shown before it.
    if (gop.referenceDistance == 1)
        m_rReports.displayOffset = coded;
    else
        m_rReports.displayOffset = type == 'B' ? coded - 1 : coded + gop.referenceDistance - 1;
    ++coded;
}

KSCTimecode KSCMPEGVideoEncoderDOZ::GetEncodedReferenceTimecode() const {
    KSCTimecode timecode;
    timecode.SetFrameRate(GetSettings().GetFrameRate());
    timecode.SetTotalFrames(m_rReports.referenceBase + m_rReports.displayOffset);
    return timecode;
}

KSCTimecode KSCMPEGVideoEncoderDOZ::GetEncodedOutputTimecode() const {
    KSCTimecode timecode = GetOutputTimecode();
    timecode.SetTotalFrames(m_rReports.outputBase + m_rReports.displayOffset);
    return timecode;
}
