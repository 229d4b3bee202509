#include "common/ksdetect.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "common/ksbyteorder.h"
#include "common/ksextractparser.h"
#include "common/ksmpg2sysset.h"
#include "common/ksmpgheaders.h"
#include "common/ksmpgsyntax.h"
#include "common/ksmpgvideoset.h"
#include "common/ksstartcode.h"
#include "common/kstspacket.h"

namespace {

// The score from which a type is believed whatever weaker kinds of evidence say.
constexpr int32_t gknThreshold = 10;

constexpr uint8_t gknSyncByte = KSCMPEGStreamMPEG2TransportSettings::gknSyncByte;
constexpr uint32_t gknUsualPacketSize = KSCMPEGStreamMPEG2TransportSettings::gknPacketSize;
constexpr uint32_t gknPacketSizeMin = 64;
constexpr uint32_t gknPacketSizeMax = 512;
constexpr uint32_t gknTransportSampleMin = 1024;
constexpr uint32_t gknPacketsPerMatch = 4;

// The bytes that the scan passes over once it has recognised one of these.
constexpr uint32_t gknSystemHeaderSkip = 16;
constexpr uint32_t gknStreamMapSkip = 12;
constexpr uint32_t gknDirectorySkip = 24;

// Each test is given the start code and the number of bytes from it to the end of the buffer.

bool IsMPEG1Pack(const uint8_t* code, size_t available) {
    return available >= gknPackHeaderSizeMPEG1 && code[gknStartCodeSize] >> 5 == 0b001;
}

bool IsMPEG2Pack(const uint8_t* code, size_t available) {
    return available >= gknPackHeaderSizeMPEG2 && code[gknStartCodeSize] >> 6 == 0b01;
}

bool IsSystemHeader(const uint8_t* code, size_t available) {
    constexpr size_t reservedByte = 11;
    return available > reservedByte && code[reservedByte] == 0xFF;
}

bool IsStreamMap(const uint8_t* code, size_t available) {
    constexpr size_t reservedByte = 7;
    return available > reservedByte && code[reservedByte] == 0xFF;
}

// The count of access units and the six parts of the two offsets each end in a marker bit.
bool IsDirectory(const uint8_t* code, size_t available) {
    constexpr size_t markers[] = {7, 9, 11, 13, 15, 17, 19};
    return std::all_of(std::begin(markers), std::end(markers),
                       [&](size_t at) { return at < available && (code[at] & 1) != 0; });
}

// A sequence header counts only with a sound picture size, so that a stray start code in a file
// of some other kind is not taken for video.
bool IsVideoCode(const uint8_t* code, size_t available) {
    const uint32_t value = code[gknStartCodePrefixSize];
    if (value == keCodeGroup)
        return true;
    return value == keCodeSequenceHeader &&
           KSCMPEGStreamVideoSettings::IsSequenceHeader(
               code + gknStartCodeSize, static_cast<uint32_t>(available - gknStartCodeSize));
}

// The unbroken run of sync bytes, `size` bytes apart, that begins at the first byte.
uint32_t GetSyncCount(const uint8_t* data, uint32_t length, uint8_t sync, uint32_t size) {
    if (size >= length)
        return data[0] == sync;
    uint32_t count = 0;
    for (uint32_t offset = 0; offset < length - size && data[offset] == sync; offset += size)
        ++count;
    return count;
}

// Such a run goes on to within one packet of the end.
bool SpansSample(uint32_t syncCount, size_t length, uint32_t packetSize) {
    return length >= packetSize && syncCount + 1 >= length / packetSize;
}

}  // namespace

size_t KSCMPEGStreamTypeDetector::FindTransportPackets(std::span<const uint8_t> bytes, uint8_t sync,
                                                       uint32_t size) {
    const size_t end = std::min<size_t>(size, bytes.size());
    for (size_t offset = 0; offset < end; ++offset) {
        if (bytes[offset] != sync)
            continue;
        if (const size_t start = PacketsFrom(bytes, sync, size, offset); start != bytes.size())
            return start;
    }
    return bytes.size();
}

// As `FindTransportPackets` answers when the packets are in step from `offset` on, and that holds a
// sync byte; the bytes' size when they are not.
size_t KSCMPEGStreamTypeDetector::PacketsFrom(std::span<const uint8_t> bytes, uint8_t sync,
                                              uint32_t size, size_t offset) {
    const auto spans = [&](size_t from) {
        const auto rest = bytes.subspan(from);
        return !rest.empty() && rest[0] == sync &&
               SpansSample(
                   GetSyncCount(rest.data(), static_cast<uint32_t>(rest.size()), sync, size),
                   rest.size(), size);
    };
    if (!spans(offset))
        return bytes.size();
    const size_t packet = offset + kclTransportPacketOffset(size);
    return packet != offset && packet < bytes.size() && spans(packet) ? packet : offset;
}

void KSCMPEGStreamTypeDetector::ResetEvidence() {
    m_possible.set();
    m_anMatch = {};
    m_anMismatch = {};
    m_uStreamID = 0;
    m_uBytesSeen = 0;
    m_uTransportStart.reset();
    m_eLeadingPack = keStreamTypeNone;
}

void KSCMPEGStreamTypeDetector::MatchOnly(tkeStreamType type) {
    for (size_t other = 0; other < gknTypeCount; ++other)
        ++(other == static_cast<size_t>(type) ? m_anMatch : m_anMismatch)[other];
}

void KSCMPEGStreamTypeDetector::MismatchAllElementary() {
    for (const tkeStreamType type : {keStreamTypeVideo, keStreamTypeAudio, keStreamTypePES})
        ++m_anMismatch[type];
}

// ---- Start codes ----

void KSCMPEGStreamTypeDetector::DetectStartCodes(const uint8_t* data, uint32_t length) {
    const uint8_t* const end = data + length;
    for (;;) {
        data = kclStartCodeFind(data, end);
        const auto available = static_cast<size_t>(end - data);
        if (available < gknStartCodeSize)
            return;
        data += std::min<size_t>(ScoreStartCode(data, available), available);
    }
}

// Answers the number of bytes to pass over.
uint32_t KSCMPEGStreamTypeDetector::ScoreStartCode(const uint8_t* code, size_t available) {
    const uint32_t value = code[gknStartCodePrefixSize];
    if (value == keCodePack && IsMPEG1Pack(code, available)) {
        MatchOnly(keStreamTypeMPEG1System);
        return gknPackHeaderSizeMPEG1;
    }
    if (value == keCodePack && IsMPEG2Pack(code, available)) {
        MatchOnly(keStreamTypeMPEG2Program);
        return gknPackHeaderSizeMPEG2;
    }
    if (value == keCodeSystemHeader && IsSystemHeader(code, available)) {
        ++m_anMatch[keStreamTypeMPEG1System];
        ++m_anMatch[keStreamTypeMPEG2Program];
        ++m_anMismatch[keStreamTypeMPEG2Transport];
        MismatchAllElementary();
        return gknSystemHeaderSkip;
    }
    if (value == keCodeProgramStreamMap && IsStreamMap(code, available)) {
        MatchOnly(keStreamTypeMPEG2Program);
        return gknStreamMapSkip;
    }
    if (value == keCodeProgramStreamDirectory && IsDirectory(code, available)) {
        MatchOnly(keStreamTypeMPEG2Program);
        return gknDirectorySkip;
    }

    if (IsVideoCode(code, available)) {
        ++m_anMatch[keStreamTypeVideo];
        ++m_anMismatch[keStreamTypeAudio];
    } else if (kclIsElementaryStreamID(value)) {
        ScoreStreamID(value);
    }
    return gknStartCodeSize;
}

void KSCMPEGStreamTypeDetector::ScoreStreamID(uint32_t id) {
    if (m_uStreamID == 0)
        m_uStreamID = id;
    else
        ++(id == m_uStreamID ? m_anMatch : m_anMismatch)[keStreamTypePES];
}

// ---- The first bytes ----

void KSCMPEGStreamTypeDetector::DetectLeadingPack(const uint8_t* data, uint32_t length) {
    if (length < gknStartCodeSize || !kclIsStartCodeWord(kclLoadBE32(data)) ||
        data[gknStartCodePrefixSize] != keCodePack)
        return;
    const std::span<const uint8_t> pack(data + gknStartCodeSize, length - gknStartCodeSize);
    if (kclIsPackHeaderMPEG1(pack))
        m_eLeadingPack = keStreamTypeMPEG1System;
    else if (kclIsPackHeaderMPEG2(pack))
        m_eLeadingPack = keStreamTypeMPEG2Program;
}

// ---- Transport packets ----

void KSCMPEGStreamTypeDetector::DetectMPEG2TransportPackets(const uint8_t* data, uint32_t length) {
    const uint64_t offset = std::exchange(m_uBytesSeen, m_uBytesSeen + length);
    if (!m_possible[keStreamTypeMPEG2Transport])
        return;

    const uint8_t* const sync = std::find(data, data + length, gknSyncByte);
    const auto skipped = static_cast<uint32_t>(sync == data + length ? 0 : sync - data);
    const std::span sample(data + skipped, length - skipped);
    if (sample.size() < gknTransportSampleMin) {
        ++m_anMismatch[keStreamTypeMPEG2Transport];
        return;
    }

    // A stream may begin anywhere in a packet, and a payload may hold the sync byte.
    const size_t start = m_uPacketSize != 0
                             ? FindTransportPackets(sample, gknSyncByte, m_uPacketSize)
                             : MeasurePacketSize(sample);
    if (start == sample.size()) {
        ++m_anMismatch[keStreamTypeMPEG2Transport];
        return;
    }
    if (!m_uTransportStart)
        m_uTransportStart = offset + skipped + start;

    const uint32_t count =
        GetSyncCount(sample.data() + start, static_cast<uint32_t>(sample.size() - start),
                     gknSyncByte, m_uPacketSize);
    if (count >= gknPacketsPerMatch)
        m_anMatch[keStreamTypeMPEG2Transport] += static_cast<int32_t>(count / gknPacketsPerMatch);
}

// Takes the usual size if it fits, else the smallest that does, and answers where the packets
// begin; the sample's size when no size fits.
size_t KSCMPEGStreamTypeDetector::MeasurePacketSize(std::span<const uint8_t> sample) {
    if (const size_t start = FindTransportPackets(sample, gknSyncByte, gknUsualPacketSize);
        start != sample.size()) {
        m_uPacketSize = gknUsualPacketSize;
        return start;
    }
    // Every size tries the sync bytes among its first bytes, which are found once for all.
    std::array<uint16_t, gknPacketSizeMax> places;
    size_t count = 0;
    for (size_t offset = 0; offset < std::min<size_t>(gknPacketSizeMax, sample.size()); ++offset) {
        if (sample[offset] == gknSyncByte)
            places[count++] = static_cast<uint16_t>(offset);
    }
    for (uint32_t size = gknPacketSizeMin; size <= gknPacketSizeMax; ++size) {
        for (size_t index = 0; index < count && places[index] < size; ++index) {
            if (const size_t start = PacketsFrom(sample, gknSyncByte, size, places[index]);
                start != sample.size()) {
                m_uPacketSize = size;
                return start;
            }
        }
    }
    return sample.size();
}

// ---- Audio frames ----

void KSCMPEGStreamTypeDetector::DetectElementaryAudioFrames(const uint8_t* data, uint32_t length) {
    if (!m_possible[keStreamTypeAudio])
        return;

    // One header is easily an accident. It counts where the frame before it ends, or at the start.
    bool expected = true;
    for (size_t at = 0; at + gknAudioHeaderSize <= length;) {
        const uint32_t size =
            KSCMPEGStreamSettingsExtractorParserAudio::GetFrameSize(kclLoadBE32(data + at));
        if (size != 0 && expected)
            ++m_anMatch[keStreamTypeAudio];
        expected = size != 0;
        at += std::max(size, 1u);
    }
}

// ---- The decision ----

void KSCMPEGStreamTypeDetector::EliminateStreamTypes() {
    if (const tkeStreamType type = ChooseStreamType(); type != keStreamTypeNone)
        EliminateAllExcept(type);
}

// The outer layers come first, since a multiplex also shows the marks of what it carries.
KSCMPEGStreamTypeDetector::tkeStreamType KSCMPEGStreamTypeDetector::ChooseStreamType() const {
    const int32_t system = GetScore(keStreamTypeMPEG1System);
    const int32_t program = GetScore(keStreamTypeMPEG2Program);
    const int32_t video = GetScore(keStreamTypeVideo);
    const int32_t audio = GetScore(keStreamTypeAudio);

    if (GetScore(keStreamTypeMPEG2Transport) >= gknThreshold)
        return keStreamTypeMPEG2Transport;
    // Short multiplexes of audio show more frames than packs. No elementary stream begins so.
    if (m_eLeadingPack != keStreamTypeNone)
        return m_eLeadingPack;
    if (std::max(system, program) >= gknThreshold)
        return system < program ? keStreamTypeMPEG2Program : keStreamTypeMPEG1System;
    if (GetScore(keStreamTypePES) >= gknThreshold) {
        if (system > 0)
            return keStreamTypeMPEG1System;
        return program > 0 ? keStreamTypeMPEG2Program : keStreamTypePES;
    }
    if (std::max(video, audio) >= gknThreshold)
        return audio < video ? keStreamTypeVideo : keStreamTypeAudio;

    tkeStreamType best = keStreamTypeNone;
    int32_t bestScore = 1;
    for (size_t index = 0; index < gknTypeCount; ++index) {
        const auto type = static_cast<tkeStreamType>(index);
        if (GetScore(type) >= bestScore) {
            best = type;
            bestScore = GetScore(type);
        }
    }
    return best;
}

void KSCMPEGStreamTypeDetector::EliminateAllExcept(tkeStreamType type) {
    for (size_t other = 0; other < gknTypeCount; ++other) {
        if (other != static_cast<size_t>(type))
            m_possible[other] = false;
    }
}

KSCMPEGStreamTypeDetector::tkeStreamType KSCMPEGStreamTypeDetector::GetStreamType() const {
    if (GetStreamsPossible() != 1)
        return keStreamTypeNone;
    return static_cast<tkeStreamType>(std::countr_zero(m_possible.to_ulong()));
}
