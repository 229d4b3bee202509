#include "mpegmux/ksmuxvideo.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/ksbyteorder.h"
#include "common/ksformat.h"
#include "common/ksmpgau.h"
#include "common/ksmpgpicture.h"
#include "common/ksmpgsequence.h"
#include "common/ksmpgvideoset.h"
#include "common/ksstartcode.h"

namespace {

// A start code and as much of its header as is read, with the two bytes after it that tell whether
// the next prefix begins inside the header.
constexpr uint32_t gknHeaderReach = gknStartCodeSize + 8 + gknStartCodePrefixSize - 1;

// Far beyond any level of the standards: they only bound the memory that bad data can take.
constexpr uint64_t gknUntimedBytesMax = 8 << 20;
constexpr size_t gknWaitingPicturesMax = 256;

constexpr uint32_t gknVBVDelayUnknown = 0xFFFF;

// The pictures that show whether the video's own buffer holds them: those of its first second, or
// of its first 4 MiB when that is less.
constexpr tMuxTime gknFirstPicturesSpan = gknMuxSecond;
constexpr uint64_t gknFirstPicturesSize = 4 << 20;

// vbv_buffer_size, in units of 2048 bytes: its place in a sequence header after the start code, and
// that of its high bits in a sequence extension (ISO 13818-2, 6.2.2.1 and 6.2.2.3).
struct trVBVField {
    uint32_t first;  // bit
    uint32_t size;

    // After its last byte.
    constexpr uint32_t End() const { return (first + size + 7) / 8; }
};
constexpr trVBVField gkrVBVField{51, 10};
constexpr trVBVField gkrVBVExtension{32, 8};
constexpr uint32_t gknVBVUnitsMax = (1u << gkrVBVField.size) - 1;

constexpr const trVBVField& VBVFieldOf(bool isExtension) {
    return isExtension ? gkrVBVExtension : gkrVBVField;
}

// ISO 11172-2, 2.4.3.2: what a constrained parameters stream keeps to, but for its rate, which
// variable-rate video gives as the largest.
constexpr uint32_t gknConstrainedWidth = 768;
constexpr uint32_t gknConstrainedHeight = 576;
constexpr uint32_t gknConstrainedMacroblocks = 396;
constexpr uint32_t gknConstrainedMacroblockRate = 396 * 25;
constexpr uint32_t gknConstrainedVBVSize = 327'680 / 8;

enum tePictureType : uint32_t { kePictureI = 1, kePictureP, kePictureB, kePictureD };
enum teLevel : uint32_t { keLevelHigh = 4, keLevelHigh1440 = 6, keLevelMain = 8, keLevelLow = 10 };

constexpr double gkfConstrainedRateMax = 1'856'000;

// ISO 13818-2, tables 8-12 and 8-13: what each level allows the main profile, and the high
// profile's larger buffer.
struct trLevel {
    uint32_t code;  // the low four bits of profile_and_level_indication
    const char* name;
    double rateMax;  // bit/s
    uint32_t vbvBits;
    uint32_t highVBVBits;  // 0 where the high profile has no such level
};
constexpr trLevel gkrLevels[] = {
    {keLevelLow, "low", 4'000'000, 475'136, 0},
    {keLevelMain, "main", 15'000'000, 1'835'008, 2'441'216},
    {keLevelHigh1440, "high-1440", 60'000'000, 7'340'032, 9'781'248},
    {keLevelHigh, "high", 80'000'000, 9'781'248, 12'222'464},
};

// Null for a level that the standard does not define.
const trLevel* LevelOf(uint32_t code) {
    const auto* found = std::find_if(std::begin(gkrLevels), std::end(gkrLevels),
                                     [code](const trLevel& each) { return each.code == code; });
    return found == std::end(gkrLevels) ? nullptr : found;
}

// In bit/s; an undefined level is taken for the main level.
double RateMaxOf(uint32_t level) {
    const trLevel* found = LevelOf(level);
    return (found ? found : LevelOf(keLevelMain))->rateMax;
}

// The largest vbv_buffer_size in bits that ISO 13818-2 gives a profile and level; 0 where it gives
// none. Escaped values name the 4:2:2 profile.
uint32_t VBVSizeMaxOf(uint32_t profileAndLevel, std::string& name) {
    enum : uint32_t {
        keProfileHigh = 1,
        keProfileSpatial,
        keProfileSNR,
        keProfileMain,
        keProfileSimple
    };
    // profile_and_level_indication with its escape bit set: ISO 13818-2, table 8-15.
    constexpr uint32_t gknEscape = 0x80;
    constexpr uint32_t gkn422AtMainLevel = 0x85;
    constexpr uint32_t gkn422AtHighLevel = 0x82;
    if (profileAndLevel == gkn422AtMainLevel || profileAndLevel == gkn422AtHighLevel) {
        const bool atMain = profileAndLevel == gkn422AtMainLevel;
        name = atMain ? "4:2:2 profile at main level" : "4:2:2 profile at high level";
        return atMain ? 9'437'184 : 47'185'920;
    }
    const uint32_t profile = profileAndLevel >> 4 & 7;
    static const char* const profiles[] = {"",     "high",  "spatially scalable", "SNR scalable",
                                           "main", "simple"};
    if ((profileAndLevel & gknEscape) != 0 || profile < keProfileHigh || profile > keProfileSimple)
        return 0;
    const trLevel* found = LevelOf(profileAndLevel & 0xF);
    if (!found)
        return 0;
    name = std::string(profiles[profile]) + " profile at " + found->name + " level";
    return profile == keProfileHigh ? found->highVBVBits : found->vbvBits;
}

// Sets the `count` bits from bit `first` on to `value`, and keeps the other bits of their bytes.
// The bytes hold them all.
void Overwrite(std::span<uint8_t> bytes, uint32_t first, uint32_t count, uint32_t value) {
    const uint32_t lead = first % 8;
    const std::span<uint8_t> touched = bytes.subspan(first / 8, (lead + count + 7) / 8);
    KSCBitReader old(touched);
    const uint32_t before = old.Read(lead);
    old.Skip(count);
    const auto trail = static_cast<uint32_t>(old.BitsLeft());
    const uint32_t after = old.Read(trail);
    KSCBitWriter bits(touched);
    bits.Write(lead, before);
    bits.Write(count, value);
    bits.Write(trail, after);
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
    if (m_rSequence.rateNumerator == 0 && !SkipToSequenceHeader())
        return FALSE;

    // Until the end, a start code is taken only when its header is there too.
    const uint64_t reach = IsFinished() ? gknStartCodeSize : gknHeaderReach;
    while (m_uScanned + reach <= End()) {
        const uint64_t position = NextStartCode(m_uScanned, reach);
        if (position == gknNoStartCode) {
            m_uScanned = End() - reach + 1;
            break;
        }
        m_uScanned = position + gknStartCodeSize;
        if (!ParseStartCode(position))
            return FALSE;
    }

    const uint64_t timedEnd = Units().empty() ? Position() : Units().back().end;
    if (End() - timedEnd > gknUntimedBytesMax || m_waiting.size() > gknWaitingPicturesMax)
        return Fail(keErrorSyntax, "a picture, or a run of B pictures, has no end");
    if (!IsFinished()) {
        const bool known = !Units().empty() &&
                           (Units().back().dts >= Units().front().dts + gknFirstPicturesSpan ||
                            Units().back().end >= Units().front().begin + gknFirstPicturesSize);
        return IsSettled() || !known || ChooseBuffer();
    }
    if (!m_picture)
        return Fail(keErrorSyntax, "it holds no picture");
    EndPicture(End());
    SkipMissingFrames();
    ShowHeldFrame();
    return IsSettled() || ChooseBuffer();
}

boolean_t KSCMuxVideoSource::ChooseBuffer() {
    SetSettled(true);
    const auto& units = Units();
    uint64_t largest = 0;
    uint64_t number = 0;
    for (size_t index = 0; index < units.size(); ++index) {
        const trMuxUnit& unit = units[index];
        if (unit.dts >= units.front().dts + gknFirstPicturesSpan ||
            unit.end > units.front().begin + gknFirstPicturesSize)
            break;
        if (unit.end - unit.begin > largest) {
            largest = unit.end - unit.begin;
            number = index + 1;
        }
    }
    const uint32_t declared = m_rFormat.mainBufferSize;
    if (largest <= declared) {
        m_declarations.clear();
        return TRUE;
    }

    std::string bound;
    const uint32_t size = LargestBuffer(bound);
    if (size == 0) {
        return Fail(
            keErrorUnsupported,
            kclFormatString("picture %llu in decoding order has %llu bytes, more than the "
                            "%u it declares, and its profile and level give no more",
                            (unsigned long long)number, (unsigned long long)largest, declared)
                .c_str());
    }
    if (largest > size) {
        return Fail(keErrorUnsupported,
                    kclFormatString("picture %llu in decoding order has %llu bytes, more than even "
                                    "the %u of %s",
                                    (unsigned long long)number, (unsigned long long)largest, size,
                                    bound.c_str())
                        .c_str());
    }
    m_uVBVUnits = size / KSCMPEGStreamVideoSettings::gknVBVUnit;
    for (const trDeclaration& declaration : m_declarations) {
        if (!Redeclare(declaration))
            return FALSE;
    }
    m_declarations = {};

    KSCMPEGStreamVideoSettings settings;
    settings.SetBitRate(KSCMPEGBitRate::FromUnits(m_rSequence.bitRateUnits));
    settings.SetVBVBufferSize(size);
    m_rFormat.mainBufferSize = settings.GetVBVBufferSize();
    m_rFormat.stdBufferSize = settings.GetSTDBufferSizeNominal();
    m_rFormat.stdBufferSizeCSPS = settings.GetSTDBufferSizeCSPS();
    SetNotice(
        kclFormatString("%s: its pictures, up to %llu bytes, do not fit the buffer of %u "
                        "bytes that it declares; it is multiplexed for the %u bytes of %s, "
                        "which its sequence headers now declare",
                        Name().c_str(), (unsigned long long)largest, declared,
                        m_rFormat.mainBufferSize, bound.c_str()));
    return TRUE;
}

// MPEG-1 video has no levels: within the constrained parameters it has their buffer, beyond them
// the largest that its sequence header can declare.
uint32_t KSCMuxVideoSource::LargestBuffer(std::string& bound) const {
    if (!m_rSequence.isMPEG2) {
        bound = m_rSequence.isConstrained ? "MPEG-1 video within the constrained parameters"
                                          : "a sequence header of MPEG-1 video";
        return m_rSequence.isConstrained ? gknConstrainedVBVSize
                                         : gknVBVUnitsMax * KSCMPEGStreamVideoSettings::gknVBVUnit;
    }
    return VBVSizeMaxOf(m_rSequence.profileAndLevel, bound) / 8;
}

// Before the video is settled, only notes where the field is.
boolean_t KSCMuxVideoSource::DeclareBuffer(uint64_t position, bool isExtension,
                                           std::span<const uint8_t> body) {
    const trDeclaration declaration{position, isExtension,
                                    body.size() >= VBVFieldOf(isExtension).End()};
    if (IsSettled())
        return Redeclare(declaration);
    m_declarations.push_back(declaration);
    return TRUE;
}

// A header that ends within the field cannot say the new size, and what follows it is not its to
// change.
boolean_t KSCMuxVideoSource::Redeclare(const trDeclaration& declaration) {
    if (m_uVBVUnits == 0)
        return TRUE;
    const char* header = declaration.isExtension ? "sequence extension" : "sequence header";
    if (!declaration.isWhole) {
        return Fail(keErrorSyntax,
                    kclFormatString("its %s at byte %llu is cut short, so it cannot declare the "
                                    "buffer of %u bytes that its pictures need",
                                    header, (unsigned long long)declaration.position,
                                    m_uVBVUnits * KSCMPEGStreamVideoSettings::gknVBVUnit)
                        .c_str());
    }
    const trVBVField& field = VBVFieldOf(declaration.isExtension);
    const uint64_t body = declaration.position + gknStartCodeSize;
    Overwrite(
        {MutableAt(body), field.End()}, field.first, field.size,
        declaration.isExtension ? m_uVBVUnits >> gkrVBVField.size : m_uVBVUnits & gknVBVUnitsMax);
    // A prefix that the new field makes or breaks counts where the search has yet to come.
    Rewritten(body + field.first / 8, body + field.End());
    return TRUE;
}

// Zeros before the first sequence header stay as they are. Other bytes there, such as the end of
// a group of pictures where a recording was cut, are left out, and the user is told.
boolean_t KSCMuxVideoSource::SkipToSequenceHeader() {
    constexpr uint64_t limit = KSCMPEGStreamElementarySettings::gknLeadingBytesMax;
    for (; m_uScanned + gknStartCodeSize <= End(); ++m_uScanned) {
        const uint32_t word = kclLoadBE32(At(m_uScanned));
        if (word == kclStartCodeWord(keCodeSequenceHeader))
            break;
        if (kclIsStartCodeWord(word) && (word & 0xFF) >= keCodeProgramEnd)
            return Fail(keErrorSyntax,
                        "it holds system start codes before its first sequence header");
        if (m_uScanned >= limit) {
            return Fail(keErrorSyntax,
                        kclFormatString("it holds no sequence header in its first %llu MiB",
                                        static_cast<unsigned long long>(limit >> 20))
                            .c_str());
        }
        m_bCut = m_bCut || word > gknStartCodePrefix;
    }
    if (!m_bCut || m_bCutTold)
        return TRUE;
    Consume(std::min(m_uScanned, End()) - Position());
    m_nextBegin = Position();  // the first unit begins where the stream is taken up
    if (m_uScanned + gknStartCodeSize > End())
        return !IsFinished() || Fail(keErrorSyntax, "it holds no sequence header");
    m_bCutTold = true;
    SetPassedOver(
        kclFormatString("%s: the %llu bytes before its first sequence header are left out",
                        Name().c_str(), static_cast<unsigned long long>(m_uScanned)));
    return TRUE;
}

boolean_t KSCMuxVideoSource::ParseStartCode(uint64_t position) {
    KSCBitReader bits(At(position), End() - position);
    bits.Skip(gknStartCodePrefixSize * 8);
    const uint32_t code = bits.Read(8);
    switch (code) {
    case keCodePicture:
        BeginPicture(position);
        return TRUE;
    case keCodeSequenceHeader: {
        NoteHeader(position, Kind(KSCMPEGAUType::keKindSequenceHeader));
        const auto body = Body(position);
        return DeclareBuffer(position, false, body) && ParseSequenceHeader(position, body);
    }
    case keCodeGroup:
        NoteHeader(position, Kind(KSCMPEGAUType::keKindGroup));
        ++m_uGroups;
        return TRUE;
    case keCodeExtension: {
        const auto body = Body(position);
        if (bits.Read(4) == keExtensionSequence && !DeclareBuffer(position, true, body))
            return FALSE;
        ParseExtension(body);
        return TRUE;
    }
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

std::span<const uint8_t> KSCMuxVideoSource::Body(uint64_t position) {
    const uint64_t begin = position + gknStartCodeSize;
    const uint64_t end = std::min(NextStartCode(begin, gknStartCodePrefixSize), End());
    return {At(begin), static_cast<size_t>(end - begin)};
}

// A header cut short after the first picture changes nothing; before it, the format would rest on
// fields that are not there.
boolean_t KSCMuxVideoSource::ParseSequenceHeader(uint64_t position, std::span<const uint8_t> body) {
    trSequenceHeader header;
    if (!kclSequenceHeaderDecode(body, header)) {
        return m_picture ||
               Fail(keErrorSyntax,
                    kclFormatString("its sequence header at byte %llu, before its first picture, "
                                    "is cut short",
                                    (unsigned long long)position)
                        .c_str());
    }
    const auto& rate = KSCMPEGClock::GetPictureRate(header.pictureRate);
    if (rate.numerator == 0)
        return Fail(keErrorSyntax, "its sequence header has no valid picture rate");
    m_rSequence = {rate.numerator, rate.denominator, header.bitRateUnits, header.vbvUnits};
    const uint32_t macroblocks =
        (header.horizontalSize + 15) / 16 * ((header.verticalSize + 15) / 16);
    m_rSequence.isConstrained = header.horizontalSize <= gknConstrainedWidth &&
                                header.verticalSize <= gknConstrainedHeight &&
                                macroblocks <= gknConstrainedMacroblocks &&
                                uint64_t{macroblocks} * rate.numerator <=
                                    uint64_t{gknConstrainedMacroblockRate} * rate.denominator;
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
        trPictureCodingExtension fields;
        kclPictureCodingExtensionDecode(body, fields);
        m_picture->isField = fields.IsFieldPicture();
        m_picture->fieldsShown = fields.FieldsShown(m_rSequence.progressive);
    }
}

void KSCMuxVideoSource::BeginPicture(uint64_t position) {
    trPictureHeader header;
    kclPictureHeaderDecode(Body(position), header);

    const uint64_t begin = std::exchange(m_nextBegin, std::nullopt).value_or(position);
    if (m_picture)
        EndPicture(begin);
    else
        DescribeFormat(header.vbvDelay != gknVBVDelayUnknown);
    m_picture = trPicture{
        .unit = {.begin = begin,
                 .mark = position,
                 .kinds = std::exchange(m_uNextKinds, 0) | KindOfPicture(header.codingType)},
        .sequence = m_rSequence,
        .place = {m_uGroups, header.temporalReference},
        .isB = header.codingType == kePictureB,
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
