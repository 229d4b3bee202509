/*
 * Keeps the settings of a multiplexed stream, namely its elementary streams, its pack and packet
 * sizes and its rates, and words the messages about streams that were not read. The rate methods
 * work in two directions: CalculateMuxRateMin adds the system overhead to what the streams need,
 * and CalculateVideoBitRateMax takes overhead and the other streams off the mux rate to see what
 * video may use. SetPackage for a CD-ROM joins them, setting the packs, then the mux rate, then
 * the video rates. PutTo and GetFrom share one fixed order of words.
 */
#include "common/ksmpgsysset.h"

#include <algorithm>
#include <new>
#include <ostream>

#include "common/ksformat.h"
#include "common/ksmpg1sysset.h"
#include "common/ksmpg2sysset.h"
#include "common/ksstartcode.h"
#include "common/ksstream.h"

namespace {

// The unit of `GetSystemLayerOverhead`, and what the headers are given however low the rate.
constexpr uint32_t gknOverheadScale = 10000;
constexpr KSCMPEGBitRate gknOverheadMin = KSCMPEGBitRate::FromBps(100'000);

// From the lowest mux rate to the highest that is of any use.
constexpr KSCMPEGBitRate gknMuxRateSpan = KSCMPEGBitRate::FromBps(2'000'000);

// GetPacketSizeMinUpTo turns this packet rate into the smallest packet size that can carry a given
// bit rate.
constexpr uint32_t gknCSPSPacketsPerSecond = 300;

// What is left of `rate`, which may be nothing.
KSCMPEGBitRate Without(const KSCMPEGBitRate& rate, const KSCMPEGBitRate& taken) {
    // Capping what is taken makes the result end at zero instead of passing below it.
    return rate - std::min(rate, taken);
}

}  // namespace

KSCMPEGStreamSystemSettings* KSCMPEGStreamSystemSettings::NewByType(tkeType type) {
    switch (type) {
    case keTypeMPEG1System:
        // With nothrow, a failed allocation gives null just as an unknown type does. The caller
        // owns the object.
        return new (std::nothrow) KSCMPEGStreamMPEG1SystemSettings;
    case keTypeMPEG2Program:
        return new (std::nothrow) KSCMPEGStreamMPEG2ProgramSettings;
    case keTypeMPEG2Transport:
        return new (std::nothrow) KSCMPEGStreamMPEG2TransportSettings;
    default:
        return nullptr;
    }
}

boolean_t KSCMPEGStreamSystemSettings::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGStreamSettings>(*this, keClassMPEGStreamSystemSettings, id);
}

bool KSCMPEGStreamSystemSettings::operator==(const KSCMPEGStreamSystemSettings& other) const {
    // Neither the streams in m_streams nor m_eRateOrigin nor the lists of what was left out are
    // compared here.
    return KSCMPEGStreamSettings::operator==(other) && m_muxRateBound == other.m_muxRateBound &&
           m_startTime == other.m_startTime && m_uPackSize == other.m_uPackSize &&
           m_uPacketsPerPack == other.m_uPacketsPerPack &&
           m_uVideoPacketSize == other.m_uVideoPacketSize &&
           m_uAudioPacketSize == other.m_uAudioPacketSize &&
           m_uVideoPacketHeaderSize == other.m_uVideoPacketHeaderSize &&
           m_uAudioPacketHeaderSize == other.m_uAudioPacketHeaderSize &&
           m_uSystemParameter1 == other.m_uSystemParameter1 &&
           m_uSystemParameter2 == other.m_uSystemParameter2 &&
           m_uInsertionPeriod == other.m_uInsertionPeriod && m_preceding == other.m_preceding;
}

// ---- The streams ----

boolean_t KSCMPEGStreamSystemSettings::Append(const KSCMPEGStreamElementarySettings& stream) {
    // Uses Append and not Add, so a stream does not replace an earlier one with the same stream
    // ID.
    return m_streams.Append(stream);
}

boolean_t KSCMPEGStreamSystemSettings::Remove(const KSCMPEGStreamElementarySettings* stream) {
    // The list answers TRUE even if nothing equal was found, and FALSE for null.
    return m_streams.Remove(stream);
}

boolean_t KSCMPEGStreamSystemSettings::Remove(const KSCMPEGStreamElementarySettings& stream) {
    return m_streams.Remove(stream);
}

boolean_t KSCMPEGStreamSystemSettings::ContainsSettingsOfType(tkeType type) const {
    return std::any_of(m_streams.begin(), m_streams.end(),
                       [&](const auto& stream) { return stream->ContainsSettingsOfType(type); });
}

const KSCMPEGStreamVideoSettings* KSCMPEGStreamSystemSettings::GetNthVideoSettings(
    uint32_t n) const {
    return m_streams.GetNthVideoSettings(n);
}

const KSCMPEGStreamAudioSettings* KSCMPEGStreamSystemSettings::GetNthAudioSettings(
    uint32_t n) const {
    return m_streams.GetNthAudioSettings(n);
}

// ---- Rates ----

KSCMPEGBitRate KSCMPEGStreamSystemSettings::GetPeakMuxRate() const {
    // A variable rate has no single value to calculate with, so its bound serves as the peak.
    return GetBitRate().IsVariable() ? m_muxRateBound : GetBitRate();
}

KSCMPEGBitRate KSCMPEGStreamSystemSettings::CalculateMuxRateMin() const {
    const KSCMPEGBitRate total = m_streams.GetTotalBitRate();
    // A variable total cannot be scaled, so it is handed on, and callers must test for it as
    // CalculateBitRateMax does.
    if (total.IsVariable())
        return total;
    KSCMPEGBitRate scaled = total;
    scaled.Scale(gknOverheadScale + GetSystemLayerOverhead(), gknOverheadScale);
    // The overhead is a share in units of 1/10000 but is worth at least gknOverheadMin. With an
    // overhead of 200, a total of 1,000,000 bit/s scales to 1,020,000, so the floor wins with
    // 1,100,000; at 10,000,000 the scaled 10,200,000 wins.
    return std::max(scaled, total + gknOverheadMin);
}

KSCMPEGBitRate KSCMPEGStreamSystemSettings::CalculateBitRateMax() const {
    const KSCMPEGBitRate lowest = CalculateMuxRateMin();
    return lowest.IsVariable() ? lowest : lowest + gknMuxRateSpan;
}

KSCMPEGBitRate KSCMPEGStreamSystemSettings::CalculateVideoBitRateMax() const {
    // The mux rate of these discs counts whole sectors, of which only the data carries streams.
    const bool rawSectors = GetPackage() == kePackageCDI || GetPackage() == kePackageVideoCD;
    const KSCMPEGBitRate mux =
        rawSectors ? RateAtSpeed(gknSectorDataRate, SpeedOrSingle(GetSpeed())) : GetPeakMuxRate();

    // Reverses the scaling of CalculateMuxRateMin: with an overhead of 200, a mux rate of 10,200
    // units leaves 10,000. The product needs 64 bits, since it passes 32 bits from 429,497 units
    // on.
    const uint64_t payload =
        uint64_t{mux.GetUnits()} * gknOverheadScale / (gknOverheadScale + GetSystemLayerOverhead());
    // The smaller result counts, because CalculateMuxRateMin charges the larger of the two
    // overheads.
    KSCMPEGBitRate left = std::min(KSCMPEGBitRate::FromUnits(static_cast<uint32_t>(payload)),
                                   Without(mux, gknOverheadMin));
    for (const auto& stream : m_streams) {
        // Whatever is not video keeps its own rate and is taken off first. If these streams need
        // more than there is, video is left with zero.
        if (stream->GetType() != keTypeVideo)
            left = Without(left, stream->GetBitRate());
    }
    return GetPackage() == kePackageCDI ? std::min(left, gknCDIVideoRateMax) : left;
}

void KSCMPEGStreamSystemSettings::CalculateVideoBitRate() {
    const uint32_t count = m_streams.GetNumItemsOfType(keTypeVideo);
    // Without a video stream there is nothing to set, and the division below would be by zero.
    if (count == 0)
        return;
    // Rounds down, so the shares together do not exceed the maximum: 10,001 units for two streams
    // give 5,000 each.
    const auto share = KSCMPEGBitRate::FromUnits(CalculateVideoBitRateMax().GetUnits() / count);
    // Each video stream gets the same share, whatever rate it had before. What the cap cuts off
    // one share is not passed on to the others.
    for (const auto& stream : m_streams) {
        if (stream->GetType() == keTypeVideo)
            stream->SetBitRate(std::min(share, gknElementaryRateMax));
    }
}

// ---- Packs and packets ----

boolean_t KSCMPEGStreamSystemSettings::SetPackage(tkePackage package, uint32_t speed) {
    speed = SpeedOrSingle(speed);
    // Other packages change nothing more at this level; the rest of the method is for the CD-ROM.
    if (package != kePackageCDROM)
        return KSCMPEGStreamSettings::SetPackage(package, speed);
    // Tested before anything is changed, so a refused speed leaves the settings as they were.
    if (!IsSpeedAllowed(package, speed))
        return FALSE;

    // The video rates depend on the package, so the earlier one must be gone first.
    if (!KSCMPEGStreamSettings::SetPackage(package, speed))
        return FALSE;
    SetCDROMPack();
    // Must come before CalculateVideoBitRate, which reads this rate through GetPeakMuxRate. The
    // other way round, the video share would be worked out from the old mux rate.
    SetBitRate(RateAtSpeed(gknSectorDataRate, speed));
    CalculateVideoBitRate();
    return TRUE;
}

void KSCMPEGStreamSystemSettings::SetPackGeometry(uint32_t packSize, uint32_t packetSize) {
    m_uPackSize = packSize;
    m_uPacketsPerPack = 1;
    m_uVideoPacketSize = packetSize;
    m_uAudioPacketSize = packetSize;
}

uint32_t KSCMPEGStreamSystemSettings::GetPacketSizeMinUpTo(uint32_t rateCap) const {
    // One byte of packet size is worth 8 bits in each of the 300 packets per second, so 2400
    // bit/s.
    constexpr uint32_t bitsPerSecondPerByte = 8 * gknCSPSPacketsPerSecond;
    KSCMPEGBitRate rate = GetPeakMuxRate();
    // A peak of zero means that no rate has been set yet, so the least that the streams need is
    // used.
    if (rate.GetUnits() == 0)
        rate = CalculateMuxRateMin();
    // Above rateCap the packet size asked for no longer grows with the rate.
    rate = std::min(rate, KSCMPEGBitRate::FromBps(rateCap));
    // Rounds up, since a packet one byte too small would need more packets than allowed: 1,200,000
    // bit/s gives 500 bytes, and 1,200,001 gives 501.
    return (rate.bps() + bitsPerSecondPerByte - 1) / bitsPerSecondPerByte;
}

bool KSCMPEGStreamSystemSettings::IsCSPS(uint32_t packetSizeMin) const {
    for (const uint32_t size : {m_uVideoPacketSize, m_uAudioPacketSize}) {
        // A variable packet size has no fixed value to test and is passed over.
        if (size != gknSizeVariable && size < packetSizeMin)
            return false;
    }
    return std::all_of(m_streams.begin(), m_streams.end(), [](const auto& entry) {
        const auto* stream = KSCMPEGStreamElementarySettings::TypeSafeDownCast(entry.get());
        // The buffer must fit in its bound and the bound in the CSPS limit. An entry that is not
        // an elementary stream gives null from the cast and passes.
        return !stream || (stream->GetSTDBufferSize() <= stream->GetSTDBufferSizeBound() &&
                           stream->GetSTDBufferSizeBound() <= stream->GetSTDBufferSizeCSPS());
    });
}

// ---- Words and print form ----

boolean_t KSCMPEGStreamSystemSettings::PutTo(KSCStream& stream) const {
    return KSCMPEGStreamSettings::PutTo(stream) &&
           stream.PutWords({m_muxRateBound.GetUnits(), m_uPackSize, m_uPacketsPerPack,
                            m_uVideoPacketSize, m_uAudioPacketSize, m_uVideoPacketHeaderSize,
                            m_uAudioPacketHeaderSize, m_uSystemParameter1, m_uSystemParameter2,
                            m_uInsertionPeriod, m_preceding.GetMask(), m_startTime.High(),
                            m_startTime.Low()});
}

boolean_t KSCMPEGStreamSystemSettings::GetFrom(KSCStream& stream) {
    uint32_t words[13];
    // On failure the fields of this class stay as they were, though the base class may already
    // have read its part.
    if (!KSCMPEGStreamSettings::GetFrom(stream) || !stream.GetWords(words))
        return FALSE;
    // The compiler checks that there are as many names as words, but not their order, so a change
    // here must be matched in PutTo by hand.
    const auto [bound, packSize, packetsPerPack, videoSize, audioSize, videoHeader, audioHeader,
                parameter1, parameter2, period, preceding, timeHigh, timeLow] = words;
    m_muxRateBound.SetUnits(bound);
    m_uPackSize = packSize;
    m_uPacketsPerPack = packetsPerPack;
    m_uVideoPacketSize = videoSize;
    m_uAudioPacketSize = audioSize;
    m_uVideoPacketHeaderSize = videoHeader;
    m_uAudioPacketHeaderSize = audioHeader;
    m_uSystemParameter1 = parameter1;
    m_uSystemParameter2 = parameter2;
    m_uInsertionPeriod = period;
    m_preceding.SetMask(preceding);
    m_startTime.SetTicks(KSCUINT64(timeHigh, timeLow));
    return TRUE;
}

void KSCMPEGStreamSystemSettings::Printf(std::ostream& out) const {
    KSCMPEGStreamSettings::Printf(out);
    // A bound of zero counts as not set, and the bit rate is printed in its place.
    PrintRate(out, "Rate Bound: ", m_muxRateBound.GetUnits() != 0 ? m_muxRateBound : GetBitRate());
    // An origin other than these three prints no line.
    if (m_eRateOrigin == keRateMean)
        out << "Bit Rate Origin: the mean between the first and the last PCR" << std::endl;
    else if (m_eRateOrigin == keRateMeanOfStart)
        out << "Bit Rate Origin: the mean between the first and the last PCR of the first 2 s or "
               "4 MiB"
            << std::endl;
    else if (m_eRateOrigin == keRateLeast)
        out << "Bit Rate Origin: the least that the streams need" << std::endl;

    out << "{" << std::endl;
    uint32_t number = 0;
    for (const auto& stream : m_streams) {
        ++number;
        out << "Begin stream #" << number << " {" << std::endl;
        stream->Printf(out);
        out << "} End stream #" << number << std::endl;
    }
    // What was left out or damaged is listed inside the same braces, but gets no number, so the
    // numbers above count the streams that were read.
    for (const trStreamLeftOut& stream : m_leftOut) {
        out << "Not read: " << kclStreamLeftOutName(stream) << ", " << kclStreamLeftOutKind(stream)
            << std::endl;
    }
    for (const trProgramLeftOut& program : m_programsLeftOut)
        out << "Not read: " << kclProgramLeftOutText(program) << std::endl;
    for (const trSectionLoss& loss : m_sectionLosses)
        out << "Damaged: " << kclSectionLossText(loss) << std::endl;
    out << "}" << std::endl;

    out << "Pack Size: " << m_uPackSize << std::endl;
    out << "Packets/Pack: " << m_uPacketsPerPack << std::endl;
    out << "Video Packet Size: " << m_uVideoPacketSize << std::endl;
    out << "Audio Packet Size: " << m_uAudioPacketSize << std::endl;
    out << "Video Packet Header Size: " << m_uVideoPacketHeaderSize << std::endl;
    out << "Audio Packet Header Size: " << m_uAudioPacketHeaderSize << std::endl;
}

// ---- Streams that are not read ----

std::string kclStreamLeftOutName(const trStreamLeftOut& stream) {
    // In a transport stream the PID tells streams apart, elsewhere the stream ID does.
    return stream.IsTransport() ? kclFormatString("PID 0x%X", stream.pid)
                                : kclFormatString("stream 0x%X", stream.streamID);
}

namespace {

constexpr uint32_t gknLowRateMin = 16000;  // of ISO 13818-3; lower rates are of its extension

// The stream types of ISO 13818-1, table 2-34, that other codings are declared by.
struct trOtherCoding {
    uint32_t type;
    const char* name;
};
constexpr trOtherCoding gkaOtherCodings[] = {
    {0x0F, "AAC audio"},   {0x10, "MPEG-4 video"}, {0x11, "AAC audio in LATM"},
    {0x1B, "H.264 video"}, {0x24, "H.265 video"},
};

const char* StreamTypeName(uint32_t type) {
    for (const trOtherCoding& coding : gkaOtherCodings) {
        if (coding.type == type)
            return coding.name;
    }
    // Null tells DeclaredType to give the number alone.
    return nullptr;
}

// "22.05 kHz", "24 kHz".
std::string KiloHertz(uint32_t rate) {
    std::string text = kclFormatString("%u.%03u", rate / 1000, rate % 1000);
    // Drops trailing zeros and then a bare point, so 22050 goes from "22.050" to "22.05". The
    // point ends the loop at the latest, so 40000 gives "40" and not "4".
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text + " kHz";
}

std::string Where(const trStreamLeftOut& stream) {
    constexpr uint64_t mebibyte = 1 << 20;
    // With zero there is no searched size to name, so the text speaks of the stream as a whole.
    if (stream.searched == 0)
        return "in it";
    // Whole MiB, rounded down: 4,194,304 and 5,000,000 bytes both give 4. The cast makes the
    // argument match %llu whatever type uint64_t is.
    return kclFormatString("in the first %llu MiB",
                           static_cast<unsigned long long>(stream.searched / mebibyte));
}

// "stream type 0x06", or with the name of the coding before it: "H.264 video (stream type 0x1B)".
std::string DeclaredType(uint32_t type, const char* open, const char* close) {
    const std::string code = kclFormatString("stream type 0x%02X", type);
    const char* name = StreamTypeName(type);
    return name ? name + std::string(open) + code + close : code;
}

}  // namespace

std::string kclStreamLeftOutKind(const trStreamLeftOut& stream) {
    // The most telling source comes first: a reason that describes itself, then the declared
    // stream type, then the stream ID.
    switch (stream.reason) {
    case keLeftOutNoSequenceHeader:
        return "no MPEG-1/2 sequence header " + Where(stream);
    case keLeftOutNoFrameHeader:
        return "its settings are not known: no MPEG audio frame header " + Where(stream);
    case keLeftOutLowRate:
        // A rate of 16000 still counts as MPEG-2 and reads "MPEG-2 audio at 16 kHz", while 11025
        // reads "MPEG-2.5 audio at 11.025 kHz".
        return std::string(stream.samplingRate < gknLowRateMin ? "MPEG-2.5" : "MPEG-2") +
               " audio at " + KiloHertz(stream.samplingRate);
    default:
        break;
    }
    // For a transport stream even a type of 0 is printed, as "stream type 0x00"; other streams
    // without a type go on to their stream ID.
    if (stream.streamType != 0 || stream.IsTransport())
        return DeclaredType(stream.streamType, " (", ")");
    switch (stream.streamID) {
    case keCodePrivate1:
        return "private stream 1";
    case keCodePrivate2:
        return "private stream 2";
    default:
        break;
    }
    if (kclIsAudioStreamID(stream.streamID))
        return "MPEG audio";
    if (kclIsVideoStreamID(stream.streamID))
        return "MPEG video";
    return kclFormatString("stream id 0x%X", stream.streamID);
}

std::string kclStreamLeftOutWhy(const trStreamLeftOut& stream) {
    switch (stream.reason) {
    case keLeftOutKind:
        return "which is not MPEG-1/2 video or audio";
    case keLeftOutLate:
        return "which first shows after the part that its settings come from";
    // The other reasons are already spelled out by kclStreamLeftOutKind, so nothing is added for
    // them.
    default:
        return {};
    }
}

std::string kclDescribeStreamLeftOut(const trStreamLeftOut& stream) {
    // Within the parentheses, no second pair.
    const bool declared = stream.reason == keLeftOutKind && stream.streamType != 0;
    // A declared H.264 stream on PID 0x100 reads "PID 0x100 (H.264 video, stream type 0x1B)".
    // Reasons other than keLeftOutKind keep the wording of kclStreamLeftOutKind.
    return kclStreamLeftOutName(stream) + " (" +
           (declared ? DeclaredType(stream.streamType, ", ", "") : kclStreamLeftOutKind(stream)) +
           ")";
}

std::string kclDescribeStreamsLeftOut(const std::vector<trStreamLeftOut>& streams) {
    std::string text;
    for (const trStreamLeftOut& stream : streams) {
        // The text is empty just before the first stream, so commas appear between streams and not
        // in front. No streams give an empty text, which kclProgramLeftOutText avoids by testing
        // first.
        if (!text.empty())
            text += ", ";
        text += kclDescribeStreamLeftOut(stream);
    }
    return text;
}

std::string kclProgramLeftOutText(const trProgramLeftOut& program) {
    std::string text = kclFormatString("program %u (PMT PID 0x%X)", program.number, program.mapPID);
    // Tested before the streams, because a program without its map would otherwise be reported as
    // one whose map lists nothing.
    if (!program.mapFound)
        return text + ", whose program map was not found";
    if (program.streams.empty())
        return text + ", whose program map lists no stream";
    return text + ": " + kclDescribeStreamsLeftOut(program.streams);
}

std::string kclSectionLossText(const trSectionLoss& loss) {
    // The count picks both the plural and the pronoun: one loss reads "1 table section dropped,
    // its CRC_32 wrong", two read "2 table sections dropped, their CRC_32 wrong".
    return kclFormatString(
        "PID 0x%X: %u table section%s dropped, %s CRC_32 wrong, the first at byte %llu", loss.pid,
        loss.count, loss.count == 1 ? "" : "s", loss.count == 1 ? "its" : "their",
        static_cast<unsigned long long>(loss.firstAt));
}
