// Finding out what an MPEG stream is, and with which settings it was made.
#pragma once

#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/ksbufqueue.h"
#include "common/kscontinuity.h"
#include "common/ksdetect.h"
#include "common/ksextractparser.h"
#include "common/ksfilnam.h"
#include "common/ksmpgstream.h"
#include "common/ksmpgsyntax.h"
#include "common/kspoolpro.h"
#include "common/ksscanner.h"
#include "common/kssection.h"

struct trPackHeader;

// The sections of a table PID, and the version of the last program map read there.
struct trTableSections {
    KSCSectionAssembler sections;
    std::optional<uint32_t> version;
};

// Reads the start of the stream in its first input pool, a buffer a step. It holds on to the first
// poolful to detect the type, and then parses those buffers and the ones that follow until the
// settings are complete, the stream ends, or 4 MiB or 2 s of stream time have passed. A stream
// that has shown no header of its own by then is looked for further, up to 32 MiB of the input.
//
// The settings of a multiplex list its MPEG-1/2 video and audio streams in the order of their first
// mention, and no others: a stream under a video id or type that holds no sequence header, one
// under an audio id or type that holds no MPEG-1 audio frames, and one that a program stream map
// declares of another coding are among the streams left out, with the reason.
//
// A transport stream's table sections count only when their CRC_32 holds; the others are dropped
// and counted. Its first program is read. A copy of its program map is read when it is current and
// of a new version; a stream that the new version no longer lists goes, unless its packets have
// come already. The other programs are named with the streams that their maps list.
class KSCMPEGStreamSettingsExtractor : public KSCBufferPoolProcessor,
                                       public KSCMPEGStreamTypeDetector {
public:
    using Parser = KSCMPEGStreamSettingsExtractorParser;

    enum tkeExtractState : int32_t {
        keExtractStateIdle = 0,
        keExtractStateDetectType,
        keExtractStateFindSequenceHeader,  // of video whose start was cut off
        keExtractStatePrepareSettings,
        keExtractStateExtractSettings,
        keExtractStateDone,
    };

    // Settings that the caller owns. Null after a failure, and null with the global error untouched
    // for a file that holds no stream of a known type.
    static KSCMPEGStreamSettings* ExtractSettingsFromFile(const KSCFileName& name);

    // Gives the parser the payload of a packet. With `hasHeader` the data begins with the packet's
    // length field, or with `hasStartCode` too, with its start code. A packet whose header is cut
    // or malformed is passed over, or is `keErrorSyntax` when `strict`.
    static boolean_t ParsePESPacket(Parser* parser, const uint8_t* data, uint32_t length,
                                    boolean_t hasHeader, boolean_t hasStartCode, boolean_t strict);

    KSCMPEGStreamSettingsExtractor() = default;
    ~KSCMPEGStreamSettingsExtractor() override;

    // Forgets the progress of a run, as `Initialize` does.
    void Reset();

    boolean_t IsMore() override { return m_eState != keExtractStateDone; }
    tkeExtractState GetState() const { return m_eState; }

    // Off by default. When on, what would be passed over as malformed is `keErrorSyntax`.
    void SetStrict(boolean_t strict) { m_bStrict = strict; }

    // Each is null until the run is done, and when it found no known type. The first is borrowed
    // until the next run; the caller owns the others. The stream has no buffers.
    const KSCMPEGStreamSettings* GetSettings() const;
    KSCMPEGStreamSettings* CreateSettings() const;
    KSCMPEGStream* CreateStream() const;

    // The transport PIDs whose packets came twice or were lost in what the run read. A packet
    // that repeats the last of its PID is not read again.
    std::vector<trTransportLoss> GetTransportLosses() const { return m_continuity.GetLosses(); }

    // The input as a file, which the rate of a transport stream whose PCRs keep no one rate is
    // measured over: its last PCR is looked for from its end, up to 64 MiB back. Without a file, or
    // without a PCR there, that rate is the mean over the part that the settings come from, and
    // its origin says so. The name is borrowed for the run.
    void SetWholeFile(const KSCFileName* name) { m_pWholeFile = name; }

protected:
    boolean_t EvInitialize() override;
    boolean_t EvProcess() override;

    // Buffers that are still held stay pending in their pool.
    boolean_t EvClose() override;
    void EvReleasePool(KSCBufferPool* pool) override;

private:
    using Bytes = std::span<const uint8_t>;

    // How far the handling of what follows a start code has come.
    enum teOutcome : int32_t {
        keOutcomeHandled,
        keOutcomeWaiting,  // for the next buffer, with which the same handler is called again
        keOutcomeFailed,
    };
    using CodeHandler = teOutcome (KSCMPEGStreamSettingsExtractor::*)(uint32_t code);

    struct trClockSample {
        KSCMPEGTime time;
        uint32_t extension;  // 27 MHz cycles after `time`
        uint64_t offset;     // in the stream
    };
    using SectionParser = boolean_t (KSCMPEGStreamSettingsExtractor::*)(uint32_t pid,
                                                                        Bytes section);

    // What one run has learnt so far.
    struct trSearch {
        int32_t startCode = KSCScanner::gknNoStartCode;  // the one being handled
        // One that was read with the packet before it, to be handled next.
        std::optional<uint32_t> nextCode;
        uint64_t nextCodeOffset = 0;
        bool inPacket = false;  // a transport packet goes on in the next buffer
        uint32_t bytesSearched = 0;
        uint64_t leadingBytes = 0;     // given back unread before the first sequence header
        std::vector<uint8_t> carried;  // the end of the buffer before, where a header may begin
        uint64_t detectedBytes = 0;    // that detection looked at
        uint32_t elapsed = 0;          // milliseconds of stream time
        std::optional<KSCMPEGTime> firstSCR;

        KSCMPEGBitRate muxRate;
        bool muxRateKnown = false;
        bool muxRateMeasured = false;  // from PCRs, the last time over all since the first
        uint32_t rateRepeats = 0;

        bool streamsListed = false;  // by a system header or a program map
        bool programTaken = false;
        uint32_t pcrPID = kePIDNull;
        std::optional<trClockSample> firstPCR;
        std::optional<trClockSample> lastPCR;

        // What is being read, for a syntax error to name: a transport packet and its PID, or a
        // start code and its value.
        uint64_t placeOffset = 0;
        std::optional<uint32_t> placePID;
        std::optional<uint32_t> placeCode;
    };

    // ---- The steps of a run (ksextract.cpp) ----

    [[nodiscard]] boolean_t DetectType();
    [[nodiscard]] boolean_t RefuseLowRateAudio() const;
    [[nodiscard]] boolean_t FindSequenceHeader();
    void EndSequenceHeaderSearch();
    [[nodiscard]] boolean_t PrepareSettings();
    [[nodiscard]] boolean_t PrepareElementarySettings();
    [[nodiscard]] boolean_t PrepareSystemSettings(KSCMPEGStreamSettings::tkeType type);
    [[nodiscard]] boolean_t ExtractSettings();
    [[nodiscard]] boolean_t ExtractFromBuffer(Bytes data);
    boolean_t IsSearchComplete() const;
    [[nodiscard]] boolean_t CompleteSettingsExtraction();
    [[nodiscard]] boolean_t CompleteSystemSettings(KSCMPEGStreamSystemSettings& settings);

    KSCMPEGStreamSystemSettings* GetSystemSettings() const;
    bool IsTransport() const { return GetStreamType() == keStreamTypeMPEG2Transport; }
    void MeasureElapsed(const KSCMPEGTime& first, const KSCMPEGTime& now);

    // TRUE unless strict.
    boolean_t Tolerate() const;

    // Adds to a syntax error that the step recorded where it lies.
    void NameSyntaxErrorPlace() const;

    // Null after a failure. Null settings stand for a failed allocation.
    Parser* AddElementaryStream(const KSCMPEGStreamElementarySettings* settings);
    Parser* FindOrAddElementaryStream(uint32_t streamID);
    [[nodiscard]] boolean_t AddElementaryStreamsFromSystemHeader(
        const KSCMPEGSystemHeaderSettings& header);
    Parser* FindElementaryParser(uint32_t streamID) const;
    Parser* FindElementaryParserByPID(uint32_t pid) const;

    // Moves the streams that are no MPEG-1/2 video or audio from the parsers to those left out.
    [[nodiscard]] boolean_t LeaveOutStreamsOfOtherKinds();
    bool IsDeclaredOther(const Parser& parser) const;

    // Streams not read, by PID or stream id. The first mention adds one; false without memory.
    [[nodiscard]] boolean_t LeaveOut(uint32_t index, const trStreamLeftOut& stream);
    void CountLeftOut(uint32_t index, uint64_t bytes);
    void TakeBack(uint32_t index);

    // ---- Streams of packs and packets (ksextractpack.cpp) ----

    [[nodiscard]] boolean_t ExtractMPEG1SystemSettings();
    [[nodiscard]] boolean_t ExtractMPEG2ProgramSettings();
    [[nodiscard]] boolean_t ExtractPacketizedElementarySettings();
    [[nodiscard]] boolean_t HandleStartCodes(CodeHandler handler);
    int32_t FindNextStartCode();
    teOutcome HandleMPEG1SystemCode(uint32_t code);
    teOutcome HandleMPEG2ProgramCode(uint32_t code);
    teOutcome HandlePacketizedElementaryCode(uint32_t code);
    teOutcome HandleMPEG1Pack();
    teOutcome HandleMPEG2Pack();
    teOutcome HandleSystemHeader(KSCMPEGSystemHeaderSettings& header);
    teOutcome HandlePacket(uint32_t streamID, uint32_t lengthMin);
    teOutcome FindPacketEnd(uint32_t size, uint32_t& kept);
    bool ResumePiece();
    teOutcome FetchWithLength();
    void TakeStreamMap(Bytes map);
    [[nodiscard]] boolean_t LeaveOutPacket(uint32_t streamID, Bytes packet);
    void TakePack(const trPackHeader& pack);

    static teOutcome OutcomeOf(boolean_t succeeded) {
        return succeeded ? keOutcomeHandled : keOutcomeFailed;
    }

    // ---- Transport streams (ksextracttransport.cpp) ----

    [[nodiscard]] boolean_t ExtractMPEG2TransportSettings();
    KSCMPEGStreamMPEG2TransportSettings& GetTransportSettings() const;
    [[nodiscard]] boolean_t ParseTransportPacket(Bytes packet);
    void TakePCR(const trClockSample& pcr);
    [[nodiscard]] boolean_t AssembleSection(uint32_t pid, Bytes payload, uint64_t payloadAt,
                                            bool unitStart, SectionParser parse);
    [[nodiscard]] boolean_t ParseProgramAssociation(uint32_t pid, Bytes table);
    [[nodiscard]] boolean_t ParseProgramMap(uint32_t pid, Bytes table);
    [[nodiscard]] boolean_t ParseTakenProgramMap(KSCBitReader& bits, size_t end);
    [[nodiscard]] boolean_t ParseOtherProgramMap(trProgramLeftOut& program, KSCBitReader& bits,
                                                 size_t end);
    [[nodiscard]] boolean_t AddOtherProgram(uint32_t number, uint32_t pid);
    [[nodiscard]] boolean_t AddTransportStream(uint32_t streamType, uint32_t pid);
    void DropTransportStreamsNotIn(const std::vector<uint32_t>& pids);
    std::optional<KSCMPEGBitRate> MeanRate(const trClockSample& first,
                                           const trClockSample& last) const;
    [[nodiscard]] boolean_t MeasureRateToEnd(KSCMPEGStreamSystemSettings& settings);
    std::optional<trClockSample> FindLastPCR(KSCFileBinary& file);
    [[nodiscard]] boolean_t AddPrivateStream(uint32_t pid, Bytes payload);
    [[nodiscard]] boolean_t ParsePrivateData(Bytes payload);
    [[nodiscard]] boolean_t ParsePrivateItem(uint32_t id, Bytes item);

    tkeExtractState m_eState = keExtractStateIdle;
    bool m_bStrict = false;
    trSearch m_rSearch;
    // Packets are read whole, and some with what follows them: zero bytes, as many as this, and a
    // start code. Where more zero bytes come, the packet ends where its length says.
    static constexpr uint32_t gknAfterPacketMax = 4096;
    KSCScanner m_scanner{KSCScanner::gknPacketSizeMax + gknAfterPacketMax};

    // What a packet that ends before its length says took of the stream after it, read again
    // before the rest of the buffer, which waits here.
    std::vector<uint8_t> m_replay;
    std::vector<uint8_t> m_replayNext;  // while the packet before it is read
    uint64_t m_uReplayOffset = 0;       // in the stream
    Bytes m_resumed;
    uint64_t m_uResumedOffset = 0;
    bool m_bReplaying = false;
    KSCBufferQueue m_held;    // what detection has seen and extraction has not
    KSCBufferQueue m_behind;  // looked through, held until the start of the next one is too
    std::vector<std::unique_ptr<Parser>> m_parsers;
    std::map<uint32_t, Parser*> m_parsersByPID;  // a hostile program map can list thousands
    std::unique_ptr<KSCMPEGStreamSettings> m_pSettings;
    std::map<uint32_t, trTableSections> m_tables;  // by PID: those of the tables that are read
    std::vector<trProgramLeftOut> m_programsLeftOut;
    std::bitset<kePIDNull + 1> m_pidsWithPayload;  // of the streams listed, those that have come
    const KSCFileName* m_pWholeFile = nullptr;
    std::bitset<kePIDNull + 1> m_privatePIDs;  // listed as private data, their first packet unseen
    KSCTransportContinuity m_continuity;
    std::vector<trStreamLeftOut> m_leftOut;
    std::map<uint32_t, size_t> m_leftOutByIndex;
    std::array<uint8_t, 256> m_declaredTypes{};  // by stream id, from a program stream map
};

// A stream with the settings of the file and `count` buffers of `size` bytes, which the caller
// owns. The file is closed again. Null as for `ExtractSettingsFromFile`.
KSCMPEGStream* kscNewByAutoDetect(const KSCFileName& name, unsigned int count, unsigned int size);
