/*
 * Splits an MPEG-1 audio stream into one unit per frame, time-stamped by a running count of
 * samples. Parsing skips tags at the front, then walks from header to header. The latest frame is
 * held back in m_frame and published only when the next header is found where it ends, or when the
 * input ends.
 */
#include "mpegmux/ksmuxaudio.h"

#include <algorithm>
#include <cstring>

#include "common/ksbits.h"
#include "common/ksbyteorder.h"
#include "common/ksmpgau.h"
#include "common/ksmpgaudioset.h"

namespace {

// ISO 13818-1, 2.4.2.3
constexpr uint32_t gknMainBufferSize = 3584;
constexpr double gkfTransportLeakRate = 2'000'000;

constexpr uint32_t gknLeadingTagHeaderSize = 10;
constexpr uint32_t gknTrailingTagSize = 128;

// The whole size of the ID3v2 tag with this header, or 0.
uint32_t LeadingTagSize(const uint8_t* header) {
    if (std::memcmp(header, "ID3", 3) != 0)
        return 0;
    KSCBitReader bits(header, gknLeadingTagHeaderSize);
    bits.Skip(24 + 16 + 3);  // "ID3", version, flags
    const bool hasFooter = bits.ReadFlag();
    bits.Skip(4);
    // Each byte gives seven bits, high part first: 00 00 02 01 is 2 * 128 + 1 = 257, so the tag
    // takes 267 bytes, or 277 with a footer.
    uint32_t size = 0;
    while (bits.BitsLeft() > 0)
        size = size << 7 | (bits.Read(8) & 0x7F);
    return size + gknLeadingTagHeaderSize * (hasFooter ? 2 : 1);
}

trMuxFormat FormatOf(const trAudioHeader& header) {
    // Only Layer III may change its bit rate from frame to frame.
    const uint32_t peakRate = header.layer == keAudioLayerIII
                                  ? kclAudioBitRate(header.layer, gknAudioBitRateIndexMax)
                                  : header.bitRate;
    return {
        .streamType = KSCMPEGStreamElementarySettings::keStreamTypeMPEG1Audio,
        .peakRate = static_cast<double>(peakRate),
        .unitsPerSecond = static_cast<double>(header.samplingRate) / header.samplesPerFrame,
        .stdBufferSize = KSCMPEGStreamAudioSettings::gknSTDBufferSize,
        .stdBufferSizeCSPS = KSCMPEGStreamAudioSettings::gknSTDBufferSize,
        .mainBufferSize = gknMainBufferSize,
        .transportLeakRate = gkfTransportLeakRate,
    };
}

}  // namespace

boolean_t KSCMuxAudioSource::Parse() {
    if (!m_frame && !SkipLeadingTags())
        return TRUE;
    while (m_uNext + gknAudioHeaderSize <= End()) {
        const trAudioHeader header = kclAudioHeaderDecode(kclLoadBE32(At(m_uNext)));
        if (!header.IsValid())
            break;
        BeginFrame(header);
    }
    // Up to 128 bytes may still prove to be a trailing tag, so only the end of the input or a
    // longer remainder settles it.
    return IsFinished() || End() > m_uNext + gknTrailingTagSize ? ParseTail() : TRUE;
}

// False while more bytes are needed to know where the audio begins.
bool KSCMuxAudioSource::SkipLeadingTags() {
    // Several tags may follow each other. Each is at least ten bytes long, so the loop moves on.
    while (m_uNext + gknLeadingTagHeaderSize <= End()) {
        const uint32_t size = LeadingTagSize(At(m_uNext));
        if (size == 0)
            break;
        m_uNext += size;
    }
    // A tag may reach past the data so far. What is here is dropped, and m_uNext stays ahead until
    // the rest arrives.
    Consume(std::min(m_uNext, End()) - Position());
    return IsFinished() || m_uNext + gknLeadingTagHeaderSize <= End();
}

void KSCMuxAudioSource::BeginFrame(const trAudioHeader& header) {
    // The format comes from the first frame alone.
    if (m_frame)
        Publish(*m_frame);
    else
        m_rFormat = FormatOf(header);

    m_samples.SetRate(header.samplingRate);
    m_frame = trMuxUnit{
        .begin = m_uNext,
        .mark = m_uNext,
        .end = m_uNext + header.frameSize,
        .dts = m_samples.Now(),
        .pts = m_samples.Now(),
        .kinds = KSCMPEGAUType::MaskOf(KSCMPEGAUType::keKindAudioFrame),
    };
    // Advancing comes after the stamps are taken, so a frame carries the time of its first sample.
    m_samples.Advance(header.samplesPerFrame);
    m_uNext = m_frame->end;
}

// No frame begins where one is due, and no byte to come can change that.
boolean_t KSCMuxAudioSource::ParseTail() {
    // Empty input, or input of tags alone, ends here too.
    if (!m_frame)
        return Fail(keErrorSyntax, "it does not begin with an MPEG-1 audio frame");

    const bool isTag =
        End() == m_uNext + gknTrailingTagSize && std::memcmp(At(m_uNext), "TAG", 3) == 0;
    if (!isTag && End() >= m_uNext + gknAudioHeaderSize)
        return Fail(keErrorSyntax, "an audio frame is not followed by another");
    // The last frame is cut short or has a few stray bytes behind it, too few for a header. Either
    // way it ends with the data, whereas a tag is left out.
    if (!isTag)
        m_frame->end = End();
    Publish(*m_frame);
    return TRUE;
}
