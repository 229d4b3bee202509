// An ISO 13818-1 transport stream of one program.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "common/ksmpg2sysset.h"
#include "common/ksmpgsyntax.h"
#include "mpegmux/ksmuxwriter.h"

// The stream is a run of intervals, each of which begins with a PCR and spaces its packets evenly.
// At a constant rate they are all alike; at a variable rate each gets as many packets as the tracks
// can use. The settings' packet sizes limit the PES packets, and their insertion period counts
// transport packets; the tables never come closer together than the decoder's buffer allows.
class KSCMuxTransportWriter final : public KSCMuxWriter {
public:
    KSCMuxTransportWriter(const KSCMPEGStreamMPEG2TransportSettings& settings,
                          std::span<KSCMuxTrack> tracks, KSCMuxSink& sink);

    uint32_t Lookahead() const override { return m_uLookahead; }
    boolean_t Step(uint64_t consumable) override;

private:
    static constexpr uint32_t gknPacketSize = KSCMPEGStreamMPEG2TransportSettings::gknPacketSize;

    struct trPID {
        uint32_t number = 0;
        uint32_t counter = 0xF;  // the continuity_counter of its latest payload
        // The header of its packets of payload alone, with the counter 0; set for the tracks' PIDs
        // and the null packets', which send them.
        std::array<uint8_t, gknTransportHeaderSize> headerAlone{};
    };

    struct trTable {
        trPID pid;
        std::vector<uint8_t> payload;
    };

    // A track's PID, and its PES packet in progress.
    struct trStream {
        trPID pid;
        trMuxCut cut;
        uint32_t headerLeft = 0;
        uint32_t payloadLeft = 0;
        bool open = false;  // without a length, so that it may end early
    };

    struct trPacket {
        uint32_t payloadSize = 0;
        bool unitStart = false;
        bool withPCR = false;
        bool randomAccess = false;
    };

    boolean_t CheckSettings() const override;
    trMuxBuffers BuffersOf(const KSCMuxTrack& track) const override;
    uint32_t PacketSizeMax() const override { return gknPacketSize; }
    double RateNeeded() const override;
    boolean_t EvBegin() override;

    trPID MakePID(uint32_t number) const;
    trTable MakeAssociationTable() const;
    trTable MakeProgramMap() const;
    void PutPrivateData();

    inline void NextPacket();
    void BeginInterval();
    void PlanVariableInterval();
    uint32_t PacketsWanted(tMuxTime end) const;
    bool AreTablesDue(tMuxTime intervalEnd) const;
    void PlaceTables();
    void RequestTables();

    trStream& StreamOf(const KSCMuxTrack& track);
    // The common packet's steps are inline, where the writer's own steps use them.
    inline uint32_t Wanted(const KSCMuxTrack& track, trStream& stream, bool withPCR);
    uint32_t WantedNearEdge(const KSCMuxTrack& track, trStream& stream, bool withPCR);
    static uint32_t PayloadRoom(const trStream& stream, bool withPCR);
    static std::optional<uint32_t> SettledWanted(const trStream& stream);
    static bool MayEndEarly(const KSCMuxTrack& track, const trStream& stream, bool withPCR);
    static uint32_t PictureRest(const KSCMuxTrack& track);
    uint32_t AudioPESSize(const KSCMuxTrack& track) const;
    boolean_t PutClockPacket();
    // It advances the tracks as it chooses among them.
    inline boolean_t PutOtherPacket();
    inline boolean_t PutPayload(KSCMuxTrack& track, trStream& stream, uint32_t bytes, bool withPCR);
    // Puts null packets while every track waits, each as `PutOtherPacket` would; nothing when it
    // puts none.
    std::optional<boolean_t> PutNullRun();
    // The times of the packets of a run once its track is the only one whose buffers change, as
    // `NextPacket` would give them, and how many more it may have.
    struct trRunTimes {
        KSCMuxDivider times;
        tMuxTime start = 0;  // of the interval
        tMuxTime now = 0;
        tMuxTime next = 0;
        tMuxTime until = 0;
        tMuxTime advanced = 0;  // the latest time that the track was advanced to
        uint64_t left = 0;
        uint32_t taken = 0;

        bool Next(tMuxTime& time) {
            if (taken == left || next >= until)
                return false;
            time = advanced = next;
            return true;
        }
        void Take() {
            ++taken;
            now = next;
            next = start + times.Next();
        }
    };

    // Puts packets of payload alone, each as `PutOtherPacket` would, and at most `most`, which
    // `RunLengthMax` gives; nothing when it puts none.
    std::optional<boolean_t> PutRunAlone(uint64_t most);
    uint64_t RunLengthMax(uint64_t consumable) const;
    void PutDecidedRun(KSCMuxTrack& track, trStream& stream, uint32_t count);
    void PutPayloadWithHeaders(const KSCMuxTrack& track, trStream& stream, uint32_t bytes,
                               uint32_t headerSize, bool withPCR);
    void PutTable();
    void PutPadded(trPID& pid, std::span<const uint8_t> payload, bool unitStart);
    void PutHeader(trPID& pid, const trPacket& packet);
    template <class Fill>
    void PutAlone(trPID& pid, Fill fill);
    template <class Fill>
    static void WriteAlone(trPID& pid, uint8_t* packet, Fill fill);
    inline void PutPayloadAlone(trPID& pid, const uint8_t* payload);
    void PutNullPacket();
    void Append(std::span<const uint8_t> bytes);
    void PutPacket();

    const KSCMPEGStreamMPEG2TransportSettings& m_transport;
    uint32_t m_uLookahead = 0;

    std::vector<trStream> m_streams;  // by track
    static constexpr size_t gknNoRun = SIZE_MAX;
    size_t m_uRunTrack = gknNoRun;       // the index of the track of the latest payload
    bool m_bAfterNull = false;           // the latest packet was a null packet
    KSCMuxTrack* m_pPCRTrack = nullptr;  // null when the PCR has a PID of its own
    trPID m_rPCRPID;
    trPID m_rNullPID;

    std::array<trTable, 2> m_tables;
    uint32_t m_uTablesLeft = 0;
    static constexpr uint32_t gknNotPlanned = UINT32_MAX;
    uint32_t m_uTablesAt = gknNotPlanned;  // the packet of the interval that they begin
    tMuxTime m_nTableInterval = 0;
    tMuxTime m_nLastTables = 0;
    tMuxTime m_nTablesMayRepeat = 0;  // from when a caller may ask for them again
    uint64_t m_uPacketsSinceTables = 0;

    // The time of a packet is that of the byte which would end its PCR.
    KSCMuxClock m_constantClock;
    tMuxTime m_nNow = 0;
    tMuxTime m_nNext = 0;
    tMuxTime m_nIntervalStart = 0;
    tMuxTime m_nIntervalEnd = 0;
    uint32_t m_uIntervalPackets = 0;
    uint32_t m_uPacketIndex = 0;
    KSCMuxDivider m_packetTimes;  // the time of each packet after the interval's start

    // The packet being put together, in the room that the sink gives it, and how much of it is.
    std::span<uint8_t> m_packet;
    uint32_t m_uPacketFill = 0;
};
