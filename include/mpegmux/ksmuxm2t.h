// An ISO 13818-1 transport stream of one program.
#pragma once

#include <optional>
#include <vector>

#include "common/ksmpg2sysset.h"
#include "common/ksmpgsyntax.h"
#include "mpegmux/ksmuxtsclock.h"
#include "mpegmux/ksmuxtspackets.h"
#include "mpegmux/ksmuxtstables.h"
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

    // A track's PID, and its PES packet in progress.
    struct trStream {
        KSCMuxTransportPackets::trPID pid;
        trMuxCut cut;
        uint32_t headerLeft = 0;
        uint32_t payloadLeft = 0;
        bool open = false;  // without a length, so that it may end early
    };

    boolean_t CheckSettings() const override;
    trMuxBuffers BuffersOf(const KSCMuxTrack& track) const override;
    uint32_t PacketSizeMax() const override { return gknPacketSize; }
    double RateNeeded() const override;
    boolean_t EvBegin() override;

    KSCMuxTransportTables::trTable MakeAssociationTable() const;
    KSCMuxTransportTables::trTable MakeProgramMap() const;
    void PutPrivateData();

    inline void NextPacket();
    void BeginInterval();
    void PlanVariableInterval();
    uint32_t PacketsWanted(tMuxTime end) const;
    bool AreTablesDue(tMuxTime intervalEnd) const;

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
    // Puts packets of payload alone, each as `PutOtherPacket` would, and at most `most`, which
    // `RunLengthMax` gives; nothing when it puts none.
    std::optional<boolean_t> PutRunAlone(uint64_t most);
    uint64_t RunLengthMax(uint64_t consumable) const;
    void PutDecidedRun(KSCMuxTrack& track, trStream& stream, uint32_t count);
    void PutPayloadWithHeaders(const KSCMuxTrack& track, trStream& stream, uint32_t bytes,
                               uint32_t headerSize, bool withPCR);
    void PutTable();
    // With the PCR of the packet in hand, where it has one.
    void PutHeader(KSCMuxTransportPackets::trPID& pid, KSCMuxTransportPackets::trPacket packet);

    const KSCMPEGStreamMPEG2TransportSettings& m_transport;
    uint32_t m_uLookahead = 0;

    std::vector<trStream> m_streams;  // by track
    static constexpr size_t gknNoRun = SIZE_MAX;
    size_t m_uRunTrack = gknNoRun;       // the index of the track of the latest payload
    bool m_bAfterNull = false;           // the latest packet was a null packet
    KSCMuxTrack* m_pPCRTrack = nullptr;  // null when the PCR has a PID of its own
    KSCMuxTransportPackets::trPID m_rPCRPID;

    KSCMuxTransportPackets m_packets;
    KSCMuxTransportTables m_tables;
    KSCMuxTransportClock m_clock;
};
