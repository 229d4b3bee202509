/*
 * Writes an MPEG video stream of flat grey pictures, with MPEG-2 extensions if the format asks for
 * them. Each Step stands for one frame time: it counts the arriving frame and then returns one
 * coded picture, the end of the stream or nothing. Step picks the picture type, BeginGroup puts
 * the headers before a new group, and Code writes the picture and stuffs it to the bit rate. All
 * state of a stream is in m_rRun, which Start replaces, and the returned bytes lie in m_bytes
 * until the next Step overwrites them.
 */
#include "kssimflatvideo.h"

#include <algorithm>

#include "common/ksmpgvideoset.h"
#include "common/ksstartcode.h"
#include "sim/kssimvideo.h"

namespace {

constexpr uint32_t gknMaxWidth = 768;
constexpr uint32_t gknMaxHeight = 576;
constexpr uint32_t gknVBVUnitBits = KSCMPEGStreamVideoSettings::gknVBVUnit * 8;
constexpr uint32_t gknVBVDelayVariable = 0xFFFF;
constexpr uint32_t gknConstantRateQuantizer = 8;
constexpr uint32_t gknSequenceExtension = 1;
constexpr uint32_t gknPictureCodingExtension = 8;
constexpr uint32_t gknMainProfileMainLevel = 0x48;

uint32_t RateCode(const KSCSimVideoFormat& format) {
    return KSCMPEGStreamVideoSettings::FrameRateToPictureRate(format.frameRate);
}

// Rounds up, as a partly covered macroblock is coded whole: 360 pixels need 23 macroblocks of 16.
uint32_t Macroblocks(uint32_t pixels) {
    return (pixels + simdoz::gknMacroblockSize - 1) / simdoz::gknMacroblockSize;
}

void PutStartCode(KSCBitWriter& bits, uint32_t code) {
    // A start code must begin on a byte boundary.
    bits.Align();
    bits.Write(32, kclStartCodeWord(code));
}

// ISO 13818-2, 6.2.2.1 and 6.2.2.3
void PutSequenceHeader(KSCBitWriter& bits, const KSCSimVideoFormat& format) {
    // Only MPEG-1 has a code for a variable rate in this field. MPEG-2 gives the highest rate
    // there, so the format's bit rate is written even with a fixed quantizer.
    const bool variable = format.quantizerScaleCode != 0 && !format.mpeg2;
    const uint32_t vbvSize = format.vbvBits / gknVBVUnitBits;
    PutStartCode(bits, keCodeSequenceHeader);
    bits.Write(12, format.width);
    bits.Write(12, format.height);
    bits.Write(4, format.aspectCode);
    bits.Write(4, RateCode(format));
    bits.Write(18, variable ? KSCMPEGBitRate::gknUnitsVariable
                            : KSCMPEGBitRate::FromBps(format.bitRate).GetUnits());
    bits.WriteOnes(1);
    bits.Write(10, vbvSize);
    bits.Write(1 + 2, 0);  // not constrained, default matrices
    if (!format.mpeg2)
        return;

    PutStartCode(bits, keCodeExtension);
    bits.Write(4, gknSequenceExtension);
    bits.Write(8, gknMainProfileMainLevel);
    // A progressive sequence allows only progressive frame pictures with frame prediction and
    // frame DCT, so the picture coding extension below must agree with this flag.
    bits.WriteFlag(true);       // progressive_sequence
    bits.Write(2, 1);           // 4:2:0
    bits.Write(2 + 2 + 12, 0);  // size and rate extensions
    bits.WriteOnes(1);
    // The upper bits of the buffer size, whose lower ten are in the sequence header.
    bits.Write(8, vbvSize >> 10);
    bits.Write(1 + 2 + 5, 0);  // low_delay, frame rate extensions
}

// ISO 13818-2, 6.2.2.6
void PutGroupHeader(KSCBitWriter& bits, const KSCTimecode& timecode) {
    PutStartCode(bits, keCodeGroup);
    bits.WriteFlag(timecode.GetFrameRate() == KSCTimecode::gknRateDefault);  // drop_frame_flag
    // The field holds hours up to 23, so a time code that runs past midnight starts again at 0.
    bits.Write(5, timecode.GetHours() % 24);
    bits.Write(6, timecode.GetMinutes());
    bits.WriteOnes(1);
    bits.Write(6, timecode.GetSeconds());
    bits.Write(6, timecode.GetFrames());
    bits.Write(2, 0b10);  // closed, and not broken
}

// ISO 13818-2, 6.2.3 and 6.2.3.1, after the start code
void PutPictureHeader(KSCBitWriter& bits, const KSCSimVideoFormat& format,
                      KSCMPEGVideoPicture::tkeType type, uint32_t temporalReference,
                      uint32_t vbvDelay) {
    const uint32_t directions = type - KSCMPEGVideoPicture::keTypeI;
    bits.Write(10, temporalReference);
    bits.Write(3, type);
    bits.Write(16, vbvDelay);
    for (uint32_t direction = 0; direction < directions; ++direction)
        bits.Write(1 + 3, format.mpeg2 ? 7 : 1);  // full_pel_vector, f_code
    bits.WriteFlag(false);                        // extra_bit_picture
    if (!format.mpeg2)
        return;

    PutStartCode(bits, keCodeExtension);
    bits.Write(4, gknPictureCodingExtension);
    for (uint32_t direction = 0; direction < 2; ++direction)
        bits.Write(4 + 4, direction < directions ? 0x11 : 0xFF);  // f_code
    bits.Write(2, 0);                                             // intra_dc_precision
    bits.Write(2, 3);                                             // a frame picture
    bits.Write(2, 0b01);                                          // frame_pred_frame_dct
    bits.Write(5, 0);      // the default tables and scan, no repeated field
    bits.Write(3, 0b110);  // chroma_420_type, progressive_frame
}

// One slice a row. B pictures look only backward, so that they need nothing of the group before.
void PutSlices(KSCBitWriter& bits, const KSCSimVideoFormat& format,
               KSCMPEGVideoPicture::tkeType type, uint32_t quantizer) {
    struct trCode {
        uint32_t length;
        uint32_t value;
    };
    // The address increment 1, and then: intra, with a DC difference of 0 and the end of block in
    // each block; or predicted and not coded, with a motion vector of 0, 0.
    constexpr trCode macroblocks[] = {
        {30, 0b1'1'10010'10010'10010'10010'0010'0010}, {6, 0b1'001'11}, {6, 0b1'010'11}};
    const trCode macroblock = macroblocks[type - KSCMPEGVideoPicture::keTypeI];
    for (uint32_t row = 0; row < Macroblocks(format.height); ++row) {
        PutStartCode(bits, keCodeSliceFirst + row);
        bits.Write(5, quantizer);
        bits.WriteFlag(false);  // extra_bit_slice
        for (uint32_t column = 0; column < Macroblocks(format.width); ++column)
            bits.Write(macroblock.length, macroblock.value);
    }
    // Code counts whole bytes and puts its stuffing behind them.
    bits.Align();
}

// How long `bitsUsed`, which are beyond the rate's allowance, stay in the decoder's buffer.
uint32_t VBVDelay(const KSCSimVideoFormat& format, int64_t bitsUsed) {
    if (format.quantizerScaleCode != 0)
        return gknVBVDelayVariable;
    constexpr int64_t ticksPerSecond = KSCMPEGClock::gknTicksPerSecond;
    // Kept below 0xFFFF, which would mean a variable rate. With 90000 ticks a second, 1000000
    // initial bits at 5000000 bit/s give 18000 ticks; 100000 bits beyond the allowance take off
    // 1800 and leave 16200.
    const int64_t first = std::min<int64_t>(format.vbvInitialBits * ticksPerSecond / format.bitRate,
                                            gknVBVDelayVariable - 1);
    return static_cast<uint32_t>(
        std::clamp<int64_t>(first - bitsUsed * ticksPerSecond / format.bitRate, 0, first));
}

}  // namespace

// Step counts on these checks: the coding divides by the bit rate and by the numerator of the
// picture rate, and the group's distances serve as divisors and counts.
bool KSCSimVideoFormat::IsValid() const {
    return width > 0 && width <= gknMaxWidth && height > 0 && height <= gknMaxHeight &&
           RateCode(*this) != KSCMPEGClock::kePictureRateUnknown && bitRate > 0 && gop.IsCodable();
}

KSCSimFlatVideo::trOutput KSCSimFlatVideo::Step(const KSCSimVideoFormat& format) {
    if (!IsActive())
        return {};
    if (IsTakingFrames())
        ++m_rRun.waiting;
    m_bytes.resize(KSCSimVideoHardware::gknMaxPictureSize);
    KSCBitWriter bits(m_bytes);

    if (m_rRun.bPicturesDue > 0) {
        --m_rRun.bPicturesDue;
        return Code(bits, format, KSCMPEGVideoPicture::keTypeB, m_rRun.picturesInGroup - 1);
    }
    if (m_rRun.stopping && m_rRun.waiting == 0)
        return End(bits, format);

    const uint32_t distance = (IsGroupDue() ? format.gop : m_rRun.gop).referenceDistance;
    // At a stop the remaining frames are coded even if they are fewer than the distance. At least
    // one is waiting past this point, so `frames - 1` below cannot wrap.
    if (m_rRun.waiting < distance && !m_rRun.stopping)
        return {};
    if (IsGroupDue())
        BeginGroup(bits, format);
    // Tests whether a scene change is pending, not its value, which only says whether a sequence
    // header is wanted.
    const bool intra = m_rRun.sceneChange || m_rRun.picturesInGroup % m_rRun.gop.intraDistance == 0;
    m_rRun.sceneChange.reset();

    const uint32_t frames = std::min(distance, m_rRun.waiting);
    m_rRun.waiting -= frames;
    m_rRun.bPicturesDue = frames - 1;
    return Code(bits, format, intra ? KSCMPEGVideoPicture::keTypeI : KSCMPEGVideoPicture::keTypeP,
                m_rRun.picturesInGroup + frames - 1);
}

// The host counts on a scene change ending only a group that has one I picture.
bool KSCSimFlatVideo::IsGroupDue() const {
    const simdoz::trGroupOfPictures& gop = m_rRun.gop;
    return m_rRun.pictures == 0 || m_rRun.picturesInGroup >= gop.size ||
           (m_rRun.sceneChange && gop.size == gop.intraDistance);
}

void KSCSimFlatVideo::BeginGroup(KSCBitWriter& bits, const KSCSimVideoFormat& format) {
    const uint32_t interval = format.gop.repeatInterval;
    if (m_rRun.pictures == 0 || m_rRun.sceneChange.value_or(false) ||
        (interval > 0 && m_rRun.groupsSinceHeader >= interval)) {
        PutSequenceHeader(bits, format);
        m_rRun.groupsSinceHeader = 0;
    }
    ++m_rRun.groupsSinceHeader;
    m_rRun.picturesInGroup = 0;
    // Kept for the whole group, so that new settings cannot change a group halfway.
    m_rRun.gop = format.gop;

    KSCTimecode timecode = format.timecode;
    // No B picture is due when a group begins, so the pictures coded so far are also the ones
    // shown before it.
    timecode.SetTotalFrames(timecode.GetTotalFrames() + m_rRun.pictures);
    PutGroupHeader(bits, timecode);
}

KSCSimFlatVideo::trOutput KSCSimFlatVideo::Code(KSCBitWriter& bits, const KSCSimVideoFormat& format,
                                                KSCMPEGVideoPicture::tkeType type,
                                                uint32_t temporalReference) {
    const KSCMPEGClock::trPictureRate& rate = KSCMPEGClock::GetPictureRate(RateCode(format));
    const int64_t creditPerByte = int64_t{8} * rate.numerator;
    const bool constant = format.quantizerScaleCode == 0;
    const uint32_t quantizer = constant ? gknConstantRateQuantizer : format.quantizerScaleCode;

    PutStartCode(bits, keCodePicture);
    // The delay counts from the end of the picture start code, so the headers before it are among
    // the bits used.
    const auto headerBits = static_cast<int64_t>(bits.BitPosition());
    PutPictureHeader(bits, format, type, temporalReference,
                     VBVDelay(format, headerBits - m_rRun.credit / rate.numerator));
    PutSlices(bits, format, type, quantizer);
    ++m_rRun.pictures;
    ++m_rRun.picturesInGroup;

    auto size = static_cast<int64_t>(bits.BytesWritten());
    if (constant) {
        // Stuffed to the rate, as far as the decoder's buffer neither runs dry at this picture
        // nor overflows before the next.
        const int64_t perPicture = int64_t{format.bitRate} * rate.denominator;
        const int64_t buffer = int64_t{format.vbvBits} * rate.numerator;
        const int64_t level =
            m_rRun.vbvLevel.value_or(int64_t{format.vbvInitialBits} * rate.numerator);
        const int64_t most =
            std::min<int64_t>(level / creditPerByte, KSCSimVideoHardware::gknMaxPictureSize);
        // Rounded up: what must leave the buffer now so that the next picture's worth of bits
        // still fits.
        const int64_t least = (level + perPicture - buffer + creditPerByte - 1) / creditPerByte;
        m_rRun.credit += perPicture;
        // The coded size is the lower bound, as a picture cannot be cut. If it is larger than its
        // allowance, the credit goes negative and later pictures get less stuffing.
        const int64_t stuffed =
            std::max(size, std::min(std::max(m_rRun.credit / creditPerByte, least), most));
        // Zero bytes are allowed before the next start code, and a decoder skips them.
        std::fill(m_bytes.begin() + size, m_bytes.begin() + stuffed, 0);
        size = stuffed;
        m_rRun.credit -= size * creditPerByte;
        m_rRun.vbvLevel = level - size * creditPerByte + perPicture;
    }
    const uint32_t macroblocks = Macroblocks(format.width) * Macroblocks(format.height);
    // For 720 by 480 pixels and a quantizer of 8 the sum is 1350 * 8 = 10800.
    return {{m_bytes.data(), static_cast<size_t>(size)}, trPicture{type, quantizer * macroblocks}};
}

// Even a stream without pictures begins with a sequence header.
KSCSimFlatVideo::trOutput KSCSimFlatVideo::End(KSCBitWriter& bits,
                                               const KSCSimVideoFormat& format) {
    if (m_rRun.pictures == 0)
        PutSequenceHeader(bits, format);
    PutStartCode(bits, keCodeSequenceEnd);
    // Later steps return nothing until Start is called again.
    m_rRun.active = false;
    return {{m_bytes.data(), bits.BytesWritten()}, std::nullopt};
}
