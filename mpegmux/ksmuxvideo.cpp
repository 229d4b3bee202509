#include "mpegmux/ksmuxvideo.h"

#include <algorithm>
#include <utility>

#include "common/ksbyteorder.h"
#include "common/ksmpgau.h"
#include "common/ksmpgsequence.h"
#include "common/ksmpgvideoset.h"
#include "common/ksstartcode.h"

namespace {

// A start code and as much of its header as is read.
constexpr uint32_t gknHeaderReach = gknStartCodeSize + 8;

// Far beyond any level of the standards: they only bound the memory that bad data can take.
constexpr uint64_t gknUntimedBytesMax = 8 << 20;
constexpr size_t gknWaitingPicturesMax = 256;

constexpr uint32_t gknVBVDelayUnknown = 0xFFFF;

enum tePictureType : uint32_t { kePictureI = 1, kePictureP, kePictureB, kePictureD };
enum teExtension : uint32_t { keExtensionSequence = 1, keExtensionPictureCoding = 8 };
enum teLevel : uint32_t { keLevelHigh = 4, keLevelHigh1440 = 6, keLevelMain = 8, keLevelLow = 10 };
constexpr uint32_t gknFramePicture = 3;

constexpr double gkfConstrainedRateMax = 1'856'000;
constexpr double gkfMainLevelRateMax = 15'000'000;

// In bit/s; ISO 13818-2, table 8-13.
double RateMaxOf(uint32_t level) {
    switch (level) {
    case keLevelLow:
        return 4'000'000;
    case keLevelHigh1440:
        return 60'000'000;
    case keLevelHigh:
        return 80'000'000;
    default:
        return gkfMainLevelRateMax;
    }
}

constexpr uint32_t Kind(KSCMPEGAUType::teKind kind) {
    return KSCMPEGAUType::MaskOf(kind);
}

uint32_t KindOfPicture(uint32_t type) {
    if (type < kePictureI || type > kePictureD)
        return 0;
    return Kind(KSCMPEGAUType::keKindPictureI) << (type - kePictureI);
}

}  // namespace

boolean_t KSCMuxVideoSource::Parse() {
    if (m_rSequence.rateNumerator == 0 && !SkipLeadingZeros())
        return FALSE;

    // Until the end, a start code is taken only when its header is there too.
    const uint64_t reach = IsFinished() ? gknStartCodeSize : gknHeaderReach;
    while (m_uScanned + reach <= End()) {
        const uint8_t* end = At(End() - reach + gknStartCodePrefixSize);
        const uint8_t* code = kclStartCodeFind(At(m_uScanned), end);
        if (code == end) {
            m_uScanned = End() - reach + 1;
            break;
        }
        const uint64_t position = m_uScanned + (code - At(m_uScanned));
        m_uScanned = position + gknStartCodeSize;
        if (!ParseStartCode(position))
            return FALSE;
    }

    const uint64_t timedEnd = Units().empty() ? Position() : Units().back().end;
    if (End() - timedEnd > gknUntimedBytesMax || m_waiting.size() > gknWaitingPicturesMax)
        return Fail(keErrorSyntax, "a picture, or a run of B pictures, has no end");
    if (!IsFinished())
        return TRUE;
    if (!m_picture)
        return Fail(keErrorSyntax, "it holds no picture");
    EndPicture(End());
    SkipMissingFrames();
    ShowHeldFrame();
    return TRUE;
}

// Only zero bytes may come before the first sequence header. They stay in the first unit.
boolean_t KSCMuxVideoSource::SkipLeadingZeros() {
    for (; m_uScanned + gknStartCodeSize <= End(); ++m_uScanned) {
        const uint32_t word = kclLoadBE32(At(m_uScanned));
        if (word == kclStartCodeWord(keCodeSequenceHeader))
            break;
        if (word > gknStartCodePrefix)
            return Fail(keErrorSyntax, "it does not begin with a sequence header");
    }
    return TRUE;
}

boolean_t KSCMuxVideoSource::ParseStartCode(uint64_t position) {
    KSCBitReader bits(At(position), End() - position);
    bits.Skip(gknStartCodePrefixSize * 8);
    const uint32_t code = bits.Read(8);
    switch (code) {
    case keCodePicture:
        BeginPicture(position, bits);
        return TRUE;
    case keCodeSequenceHeader:
        NoteHeader(position, Kind(KSCMPEGAUType::keKindSequenceHeader));
        return ParseSequenceHeader(Body(position));
    case keCodeGroup:
        NoteHeader(position, Kind(KSCMPEGAUType::keKindGroup));
        ++m_uGroups;
        return TRUE;
    case keCodeExtension:
        ParseExtension(Body(position));
        return TRUE;
    case keCodeUserData:
        (m_nextBegin ? m_uNextKinds : m_picture->unit.kinds) |= Kind(KSCMPEGAUType::keKindUserData);
        return TRUE;
    case keCodeSequenceEnd:
        if (m_picture)
            m_picture->unit.kinds |= Kind(KSCMPEGAUType::keKindSequenceEnd);
        return TRUE;
    default:
        return code < keCodeProgramEnd || Fail(keErrorSyntax, "it holds system start codes");
    }
}

void KSCMuxVideoSource::NoteHeader(uint64_t position, uint32_t kinds) {
    m_nextBegin = m_nextBegin.value_or(position);
    m_uNextKinds |= kinds;
}

std::span<const uint8_t> KSCMuxVideoSource::Body(uint64_t position) const {
    const uint64_t begin = position + gknStartCodeSize;
    return {At(begin), static_cast<size_t>(End() - begin)};
}

boolean_t KSCMuxVideoSource::ParseSequenceHeader(std::span<const uint8_t> body) {
    trSequenceHeader header;
    if (!kclSequenceHeaderDecode(body, header) && m_picture)
        return TRUE;
    const auto& rate = KSCMPEGClock::GetPictureRate(header.pictureRate);
    if (rate.numerator == 0)
        return Fail(keErrorSyntax, "its sequence header has no valid picture rate");
    m_rSequence = {rate.numerator, rate.denominator, header.bitRateUnits, header.vbvUnits};
    return TRUE;
}

// ISO 13818-2, 6.2.3.1
void KSCMuxVideoSource::ParseExtension(std::span<const uint8_t> body) {
    KSCBitReader bits(body);
    const uint32_t extension = bits.Read(4);
    if (extension == keExtensionSequence && m_nextBegin && !m_rSequence.isMPEG2) {
        trSequenceExtension fields;
        kclSequenceExtensionDecode(body, fields);
        m_rSequence.isMPEG2 = true;
        m_rSequence.profileAndLevel = fields.profileAndLevel;
        m_rSequence.progressive = fields.progressive;
        m_rSequence.bitRateUnits = fields.BitRateUnits(m_rSequence.bitRateUnits);
        m_rSequence.vbvUnits = fields.VBVUnits(m_rSequence.vbvUnits);
        m_rSequence.lowDelay = fields.lowDelay;
        m_rSequence.rateNumerator *= fields.rateExtensionN + 1;
        m_rSequence.rateDenominator *= fields.rateExtensionD + 1;
    } else if (extension == keExtensionPictureCoding && !m_nextBegin && m_rSequence.isMPEG2) {
        bits.Skip(16 + 2);  // f_code, intra_dc_precision
        m_picture->isField = bits.Read(2) != gknFramePicture;
        const bool topFieldFirst = bits.ReadFlag();
        bits.Skip(5);
        if (bits.ReadFlag() && !m_picture->isField)  // repeat_first_field
            m_picture->fieldsShown = !m_rSequence.progressive ? 3 : topFieldFirst ? 6 : 4;
    }
}

// ISO 13818-2, 6.2.3
void KSCMuxVideoSource::BeginPicture(uint64_t position, KSCBitReader& bits) {
    const uint32_t temporalReference = bits.Read(10);
    const uint32_t type = bits.Read(3);
    const uint32_t vbvDelay = bits.Read(16);

    const uint64_t begin = std::exchange(m_nextBegin, std::nullopt).value_or(position);
    if (m_picture)
        EndPicture(begin);
    else
        DescribeFormat(vbvDelay != gknVBVDelayUnknown);
    m_picture = trPicture{
        .unit = {.begin = begin,
                 .mark = position,
                 .kinds = std::exchange(m_uNextKinds, 0) | KindOfPicture(type)},
        .sequence = m_rSequence,
        .place = {m_uGroups, temporalReference},
        .isB = type == kePictureB,
    };
}

void KSCMuxVideoSource::DescribeFormat(bool hasVBVDelay) {
    using Settings = KSCMPEGStreamVideoSettings;
    const trSequence& sequence = m_rSequence;
    const bool hasRate =
        sequence.bitRateUnits != 0 && sequence.bitRateUnits != KSCMPEGBitRate::gknUnitsVariable;
    const uint32_t level = sequence.isMPEG2 ? sequence.profileAndLevel & 0xF : keLevelMain;
    const double peakRate =
        hasRate ? 1.0 * sequence.bitRateUnits * KSCMPEGBitRate::gknBitsPerUnit : RateMaxOf(level);

    Settings settings;
    settings.SetBitRate(KSCMPEGBitRate::FromUnits(sequence.bitRateUnits));
    settings.SetVBVBufferSize(sequence.vbvUnits * Settings::gknVBVUnit);

    // ISO 13818-1, 2.4.2.3, by the leak method. The standard has no rates for video beyond its
    // level or beyond the constrained parameters; such video is given its own.
    const double rateMax =
        std::max(peakRate, sequence.isMPEG2 ? RateMaxOf(level) : gkfConstrainedRateMax);
    const bool isHighLevel = level == keLevelHigh || level == keLevelHigh1440;
    m_rFormat = {
        .streamType =
            sequence.isMPEG2 ? Settings::keStreamTypeMPEG2Video : Settings::keStreamTypeMPEG1Video,
        .constantRate = hasRate && hasVBVDelay,
        .peakRate = peakRate,
        .unitsPerSecond = 1.0 * sequence.rateNumerator / sequence.rateDenominator,
        .stdBufferSize = settings.GetSTDBufferSizeNominal(),
        .stdBufferSizeCSPS = settings.GetSTDBufferSizeCSPS(),
        .mainBufferSize = settings.GetVBVBufferSize(),
        .transportLeakRate = 1.2 * rateMax,
        .multiplexLeakRate = isHighLevel ? std::min(1.05 * peakRate, rateMax) : rateMax,
    };
}

void KSCMuxVideoSource::EndPicture(uint64_t end) {
    const trPicture& picture = *m_picture;
    const bool isSecondField = picture.isField && m_bAfterFirstField;
    m_bAfterFirstField = picture.isField && !isSecondField;
    if (!isSecondField)
        BeginFrame(picture);

    trMuxUnit unit = picture.unit;
    unit.end = end;
    unit.dts = unit.pts = m_fields.Now();
    unit.regular = m_uLastStep == 2;
    m_uLastStep = m_bAfterFirstField ? 1 : m_uFieldsLeft;
    m_uFieldsLeft -= m_uLastStep;
    m_fields.Advance(m_uLastStep);

    m_uHeldPictures += m_bFrameIsHeld;
    if (m_uHeldPictures > 0)
        m_waiting.push_back(unit);
    else
        Publish(unit);
}

// The next frame is decoded when the one that is shown meanwhile has been shown; ISO 13818-2, C.9
// to C.12.
void KSCMuxVideoSource::BeginFrame(const trPicture& picture) {
    const trSequence& sequence = picture.sequence;
    m_fields.SetRate(2 * int64_t{sequence.rateNumerator}, sequence.rateDenominator);
    m_bFrameIsHeld = !picture.isB && !sequence.lowDelay;
    if (m_bFrameIsHeld) {
        ShowHeldFrame();
        m_rShownPlace = std::exchange(m_rHeldPlace, picture.place);
        m_uFieldsLeft = std::exchange(m_uHeldFields, picture.fieldsShown);
        return;
    }
    m_rShownPlace = picture.place;
    if (sequence.lowDelay && m_uHeldPictures > 0) {
        ShowHeldFrame();
        m_fields.Advance(m_uHeldFields);
        m_uLastStep += m_uHeldFields;
    }
    m_uFieldsLeft = picture.fieldsShown;
}

// The input ends before the next reference frame, and perhaps before some of the B frames that
// the held one waits for. They would have been shown first, two fields each. References that
// disagree with the order of the frames tell nothing.
void KSCMuxVideoSource::SkipMissingFrames() {
    constexpr uint32_t referenceMask = 0x3FF;
    if (m_uHeldPictures == 0)
        return;
    const bool sameGroup = m_rHeldPlace.group == m_rShownPlace.group;
    const uint32_t missing =
        (m_rHeldPlace.temporalReference - (sameGroup ? m_rShownPlace.temporalReference + 1 : 0)) &
        referenceMask;
    if (missing < gknWaitingPicturesMax)
        m_fields.Advance(2 * int64_t{missing});
}

void KSCMuxVideoSource::ShowHeldFrame() {
    for (uint32_t field = 0; field < m_uHeldPictures; ++field)
        m_waiting[field].pts = m_fields.After(field);
    for (const trMuxUnit& unit : m_waiting)
        Publish(unit);
    m_waiting.clear();
    m_uHeldPictures = 0;
}
