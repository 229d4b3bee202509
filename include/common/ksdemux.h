// Splits a system, program or transport stream into its elementary streams.
#pragma once

#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <vector>

#include "common/kscontinuity.h"
#include "common/ksrouter.h"
#include "common/kssection.h"

// A packet of a program or system stream that a start code of the system layer does not follow
// where its length ends, after any zero bytes.
struct trDamagedPacket {
    uint32_t streamID = 0;
    uint64_t offset = 0;  // of its start code
    // Where it was ended: at a start code of the system layer that its length runs past, or, when
    // its length ends before none, there.
    uint64_t end = 0;
    bool runsPast = false;
    uint64_t passedOver = 0;  // bytes after its end, up to the next start code of the system layer
};

// Its input is a `KSCMPEGStreamSystem`, fed by a file processor or attached with its file by
// `AttachIn`; the inherited `Open` calls would make the stream an output too. Each output is a
// `KSCMPEGStreamElementary`, whose settings choose what it gets: the stream id, or the PID of a
// transport stream, and the PES flag for whole packets instead of their payload. Attach them all
// before `Initialize`.
//
// It announces (`keDemultiplexerPacketEvent`) every packet of an MPEG-1 system stream, those of a
// program stream that have an output, and none of a transport stream. Damage that it detects fails
// the step with `keErrorSyntax`; an input that is merely cut short ends normally.
//
// In a program or system stream, a start code of the system layer follows each packet, after any
// zero bytes. A packet whose length runs past such a code ends there, and the stream goes on from
// it; one that no such code follows ends where its length says, and what comes before the next
// code is passed over. Either is damage that the run goes on after, and names.
class KSCMPEGDemultiplexer : public KSCMPEGPacketRouter {
public:
    ~KSCMPEGDemultiplexer() override;

    // The transport packets become those of the standard again.
    void Reset() override;

    boolean_t Parse() override;

    // What selects that output's packets, and the number of such values. Both depend on the
    // input's type, which is known from `Initialize` on.
    uint32_t GetStreamIndex(const KSCMPEGStreamElementary* stream) const;
    uint32_t GetStreamIndexMax() const;

    // The transport PIDs whose packets came twice or were lost, so far in the run. A packet that
    // repeats the last of its PID is not read again.
    std::vector<trTransportLoss> GetTransportLosses() const { return m_continuity.GetLosses(); }

    // The streams of the input that no output took, with the payload bytes passed over so far:
    // those that the input's settings name as not read, and in a program or system stream any
    // other stream id whose packets come (padding aside) and that the settings do not list.
    const std::vector<trStreamLeftOut>& GetStreamsLeftOut() const { return m_leftOut; }

    // So far in the run, in the order of the input.
    const std::vector<trDamagedPacket>& GetDamagedPackets() const { return m_damaged; }

    // Of a transport stream, by PID, the sections of its association table and of the program maps
    // that its settings name whose CRC_32 failed, so far in the run.
    std::vector<trSectionLoss> GetSectionLosses() const;

protected:
    // `keErrorRange`: no system stream among the inputs, transport packets in slots other than 188,
    // 192 or 204 bytes, or an output's index out of range. `keErrorUnsupported`: an output that is
    // not elementary, or two with one index.
    boolean_t EvInitialize() override;
    boolean_t EvClose() override;
    void EvEOS() override;
    void EvRestart() override;

private:
    enum tkeState : int32_t {
        keStateNone,
        keStateStartCode,
        keStateLock,
        keStateSyncByte,
        keStateTransportPacket,
        keStatePackHeader,
        keStateSystemHeader,
        keStatePacketHeader,
        keStatePayload,
        keStatePacketEnd,  // what follows a packet
        keStateSuspect,    // a packet that may run past its end, held back
        keStateReplay,     // the same, judged, waiting to be read again
    };

    struct trRoute {
        uint32_t index;
        KSCMPEGStreamElementary* output;
        KSCBuffer* collected;  // a transport stream's payload, not yet queued
        bool begun;            // with a packet that begins a payload unit
        KSCBuffer* filling;    // the output's buffer for copies now, as found in this step
        bool attached;         // the output, as found when the step began
    };

    // The search for the first transport packets.
    struct trLock {
        bool found = false;
        bool inputEnded = false;  // before the slots that it wanted
        size_t next = 0;          // in the gathered bytes, the sync byte of the next packet
    };

    enum teStep : int32_t {
        keStepDone,
        keStepWaiting,  // for a buffer: the same packet again
        keStepFailed,
    };

    struct trTransportFormat {
        uint32_t packetSize = KSCMPEGStreamMPEG2TransportSettings::gknPacketSize;
        uint8_t syncByte = KSCMPEGStreamMPEG2TransportSettings::gknSyncByte;
    };

    struct trPack : trPackHeader {
        uint64_t offset = 0;  // of its start code
    };

    // The rest of a packet whose payload holds a start code of the system layer, or ends in what
    // may begin one, from there to its end and what follows that, until it shows whether the packet
    // ends where its length says.
    struct trSuspect {
        uint64_t offset = 0;   // of its first byte
        uint32_t payload = 0;  // from there to the packet's end
        KSCMPEGStreamElementary* output = nullptr;
        KSCPacketEnd after;
        bool endsThere = false;
        bool inputEnded = false;
        std::vector<uint8_t> bytes;

        // Keeps the room that the bytes have.
        void Begin(uint64_t at, uint32_t size, KSCMPEGStreamElementary* to) {
            offset = at;
            payload = size;
            output = to;
            after = {};
            endsThere = inputEnded = false;
            bytes.clear();
        }
    };

    bool IsMPEG1() const { return m_eInputType == KSCMPEGStream::keTypeMPEG1System; }
    bool IsTransport() const { return m_eInputType == KSCMPEGStream::keTypeMPEG2Transport; }
    void SetState(tkeState state) { m_eState = state; }
    tkeState FirstState() const { return IsTransport() ? keStateLock : keStateStartCode; }

    [[nodiscard]] boolean_t TakeTransportFormat(const KSCMPEGStreamSystem& input);
    [[nodiscard]] boolean_t AddRoute(KSCBufferPool* pool);
    [[nodiscard]] boolean_t MakeScratchPool();
    trRoute* FindRoute(uint32_t index);
    KSCMPEGStreamElementary* PacketOutput();

    [[nodiscard]] boolean_t SearchForStartCode();
    [[nodiscard]] boolean_t ParseM1SPackHeader();
    [[nodiscard]] boolean_t ParseM2PPackHeader();
    [[nodiscard]] boolean_t ParseSystemHeader() { return SkipPacket(); }
    [[nodiscard]] boolean_t ParseM1SPacketHeader();
    [[nodiscard]] boolean_t ParseM2PPESHeader();
    [[nodiscard]] boolean_t SequenceBytes();
    void SequenceUnchecked(uint32_t most);
    uint32_t StepBytes() const;
    [[nodiscard]] boolean_t CheckPacketEnd();
    [[nodiscard]] boolean_t GatherSuspect();
    [[nodiscard]] boolean_t ReplaySuspect();
    void EnterCode();
    [[nodiscard]] boolean_t NoteDamage(uint64_t end, bool runsPast);
    [[nodiscard]] boolean_t SkipPacket();
    [[nodiscard]] boolean_t SkipLeftOut();
    [[nodiscard]] boolean_t TakeStreamsLeftOut(const KSCMPEGStreamSystemSettings& settings);
    [[nodiscard]] boolean_t TakeTablePIDs(const KSCMPEGStreamSystemSettings& settings);
    void CheckTableSections(uint32_t pid, std::span<const uint8_t> payload, bool unitStart,
                            uint64_t offset);
    void CountLeftOut(uint32_t index, uint64_t bytes);
    void BeginPack(const trPackHeader& header, uint32_t size);
    [[nodiscard]] boolean_t BeginPacket(const trPacketHeader& header,
                                        KSCMPEGStreamElementary* output);
    KSCMPEGTime UpdateSCR() const;
    [[nodiscard]] bool SequenceHeader();

    [[nodiscard]] boolean_t LockOnM2TPackets();
    [[nodiscard]] boolean_t LoseSync(uint64_t offset);
    // `keErrorSyntax` for the transport packet at that offset.
    [[nodiscard]] static boolean_t FailPacketSyntax(const char* what, uint32_t pid,
                                                    uint64_t offset);
    [[nodiscard]] boolean_t SearchForM2TSyncByte();
    [[nodiscard]] boolean_t ParseM2TPacket();
    [[nodiscard]] boolean_t LockOnM2TSlots();
    [[nodiscard]] boolean_t ParseM2TSlots();
    teStep RouteM2TPacket(std::span<const uint8_t> packet, uint64_t offset);
    [[nodiscard]] bool RouteM2TContinuation(
        std::span<const uint8_t, gknTransportPacketSize> packet);
    // Into `target` when it is not null, and otherwise into the route's own buffer.
    [[nodiscard]] boolean_t Collect(trRoute& route, std::span<const uint8_t> payload,
                                    bool unitStart, KSCBuffer* target, uint64_t offset);
    // What the output's buffers can take now, while nothing waits to go before it.
    std::span<const uint8_t> CopyWhatFits(trRoute& route, std::span<const uint8_t> payload);
    void SequenceCollected(trRoute& route);
    KSCBuffer* FillingBuffer(trRoute& route);
    void BeginTransportStep();
    // The PID's route, when its output was attached as the step began.
    trRoute* RouteInStep(uint32_t pid);

    KSCMPEGStream::teType m_eInputType = KSCMPEGStream::keTypeNone;
    tkeState m_eState = keStateNone;
    std::vector<trRoute> m_routes;
    std::array<uint8_t, kePIDNull + 1> m_routeOfPID{};  // its place in `m_routes`, plus one

    // For what cannot be copied straight from the input: transport payloads, and rebuilt headers.
    std::unique_ptr<KSCBufferPool> m_pScratch;

    // In a program or system stream: the packet whose start code was found last, where its payload
    // ends, and what is held of a packet that may run past its end.
    uint64_t m_uPacketOffset = 0;
    uint64_t m_uPacketEnd = 0;
    bool m_bPayloadChecked = false;  // it ends where it is to end
    bool m_bEndsAtCode = false;      // at a start code that its length runs past
    bool m_bCountsPassedOver = false;
    KSCPacketEnd m_rAfter;
    trSuspect m_rSuspect;
    std::unique_ptr<KSCBufferPool> m_pReplay;
    std::vector<trDamagedPacket> m_damaged;

    bool m_bHeaderWanted = false;  // by the output, before the payload
    trPack m_rPack;
    trTransportFormat m_rTransport;
    trLock m_rLock;
    KSCTransportContinuity m_continuity;
    std::vector<trStreamLeftOut> m_leftOut;
    std::vector<uint16_t> m_leftOutIndex;  // by stream index: the place in `m_leftOut`, plus one
    std::bitset<256> m_listedIDs;          // the stream ids that the input's settings list
    std::map<uint32_t, KSCSectionAssembler> m_tables;  // by PID, of a transport stream
    std::bitset<kePIDNull + 1> m_tablePIDs;
};
