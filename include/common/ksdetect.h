// Telling the kind of an MPEG stream from its first bytes.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <span>

#include "common/kstypes.h"

// Three detectors gather evidence for and against each type, a buffer at a time, and then
// `EliminateStreamTypes` picks one. It is a heuristic that never fails: what straddles two buffers
// is not seen, and data that fits nothing leaves every type possible.
class KSCMPEGStreamTypeDetector {
public:
    enum tkeStreamType : int32_t {
        keStreamTypeVideo = 0,
        keStreamTypeAudio,
        keStreamTypeUnsupported,  // never detected
        keStreamTypePrivate2,     // never detected
        keStreamTypePES,          // packets of one stream id, without a system layer
        keStreamTypeMPEG1System,
        keStreamTypeMPEG2Program,
        keStreamTypeMPEG2Transport,
        keStreamTypeNone,
    };

    KSCMPEGStreamTypeDetector() { ResetEvidence(); }

    // The offset, among the first `size` bytes, from which sync bytes `size` bytes apart run to
    // within one packet of the end; the bytes' size when there is none. An arrival time before each
    // packet may begin with the sync byte too, so where the packets' own sync bytes would also do,
    // they are taken.
    static size_t FindTransportPackets(std::span<const uint8_t> bytes, uint8_t sync, uint32_t size);

    void DetectStartCodes(const uint8_t* data, uint32_t length);
    void DetectElementaryAudioFrames(const uint8_t* data, uint32_t length);

    // Given the first bytes of the stream: a sound pack header there makes it a system or program
    // stream, of the pack's kind, unless transport packets have the evidence.
    void DetectLeadingPack(const uint8_t* data, uint32_t length);

    // Measures the packet size, until one fits, which then holds for the life of the object. Give
    // it every buffer, in order, so that it knows where the packets begin.
    void DetectMPEG2TransportPackets(const uint8_t* data, uint32_t length);

    // A match for this type, and a mismatch for every other.
    void MatchOnly(tkeStreamType type);
    void MismatchAllElementary();

    // Matches less mismatches, for any type but `keStreamTypeNone`.
    int32_t GetScore(tkeStreamType type) const { return m_anMatch[type] - m_anMismatch[type]; }

    void EliminateStreamTypes();
    void EliminateAllExcept(tkeStreamType type);

    // `keStreamTypeNone` unless exactly one type is left.
    tkeStreamType GetStreamType() const;
    uint32_t GetStreamsPossible() const { return static_cast<uint32_t>(m_possible.count()); }

    // In bytes; 0 until it has been measured.
    uint32_t GetTransportPacketSize() const { return m_uPacketSize; }

    // The stream offset of the first packet found in step with those after it; empty without one.
    std::optional<uint64_t> GetTransportStart() const { return m_uTransportStart; }

    // Of the first packet seen; 0 without one.
    uint32_t GetFirstStreamID() const { return m_uStreamID; }

protected:
    ~KSCMPEGStreamTypeDetector() = default;

    void ResetEvidence();

private:
    static constexpr size_t gknTypeCount = keStreamTypeNone;

    uint32_t ScoreStartCode(const uint8_t* code, size_t available);
    void ScoreStreamID(uint32_t id);
    size_t MeasurePacketSize(std::span<const uint8_t> sample);
    static size_t PacketsFrom(std::span<const uint8_t> bytes, uint8_t sync, uint32_t size,
                              size_t offset);
    tkeStreamType ChooseStreamType() const;

    std::bitset<gknTypeCount> m_possible;
    std::array<int32_t, gknTypeCount> m_anMatch;
    std::array<int32_t, gknTypeCount> m_anMismatch;
    uint32_t m_uStreamID;
    tkeStreamType m_eLeadingPack;
    uint32_t m_uPacketSize = 0;
    uint64_t m_uBytesSeen = 0;
    std::optional<uint64_t> m_uTransportStart;
};
