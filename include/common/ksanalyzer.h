// Checks a multiplex against the buffer model of the system target decoder.
#pragma once

#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "common/ksalloc.h"
#include "common/ksauparser.h"
#include "common/ksdemux.h"
#include "common/kserror.h"
#include "common/ksmpgau.h"
#include "common/kspromgr.h"

// Follows the STD buffer of each stream in the input's settings. The payload of a packet enters
// byte by byte, each byte at the time that its pack's SCR and mux rate give it (all at the SCR when
// the pack gives no rate), and an access unit leaves whole at its DTS. Bytes that arrive at the
// time of a removal arrive before it. Times do not wrap at 33 bits, and the model is exact: no byte
// time is rounded.
//
// The input is an MPEG-1 system stream or a program stream, fed as a demultiplexer's is. From
// `Initialize` to `Close` it is attached to the analyzer's own demultiplexer instead. What comes
// before a stream's first whole access unit, as in a file cut anywhere, is left out of its buffer.
//
// A buffer's size is the one that the stream's last packet declared. Until one has, it is the bound
// of the input's system header, or else the size of the stream's settings (for detected video, the
// nominal one for its VBV size).
//
// Events wait until every stream has shown that it has no earlier one, but a silent stream holds up
// no more than `gknEventsWaitingMax` of them.
class KSCMPEGStreamAnalyzer : public KSCMPEGStreamProcessor {
public:
    // Minutes of any ordinary stream.
    static constexpr size_t gknEventsWaitingMax = 1 << 16;

    // Where a buffer first broke: an overflow at the arrival of the byte that no longer fits, by
    // the bytes too many when the packet of that byte has arrived (or before the next removal, if
    // that comes first); an underflow at the
    // DTS of the unit that had not all arrived, by the bytes missing then, at the file offset of
    // the first of them (or of the end of the stream's last packet, when they never came).
    struct trBreach {
        bool isOverflow = false;
        const KSCMPEGStreamElementary* stream = nullptr;
        uint32_t streamID = 0;
        char streamName[64] = {};
        uint64_t bytes = 0;
        uint32_t bufferSize = 0;
        KSCMPEGTime time;    // the tick in which it happened
        double seconds = 0;  // exactly, on the same clock
        uint64_t offset = 0;
        // The stream's times were counted from 0, since no time stamp came for its first units.
        bool timePredicted = false;
    };

    ~KSCMPEGStreamAnalyzer() override;

    // The ids of the streams whose first units had no time stamp to take their times from, so far,
    // in the order of the input's settings; none after `Close`, or without memory.
    std::vector<uint32_t> GetStreamsWithPredictedTimes() const;

    // Borrowed, and null by default. It gets a line whenever a level changes: the low 32 bits of
    // the time, and then the levels in bytes, last stream first, each after the separator.
    void SetDumpFile(FILE* file) { m_pDumpFile = file; }
    void SetSeparator(char separator) { m_cSeparator = separator; }

    // Off by default. When on, a step fails as `Verify` does.
    void EnableVerify(boolean_t enable) { m_bVerify = enable != FALSE; }

    // Fails with `keErrorEmpty` for a buffer that has underflowed and with `keErrorFull` for one
    // that has overflowed; the extra text has the details.
    [[nodiscard]] boolean_t Verify() const;

    // The earliest breach found so far, once its size is known; null while there is none.
    const trBreach* GetBreach() const { return m_rBreach.done ? &m_rBreach.breach : nullptr; }

    void DumpSTDBufferLevels(FILE* file) const;

    boolean_t IsMore() override;

    boolean_t ProviderChanged(KSCCollaborator* provider, teKSClassID id, int change, uint32_t size,
                              uintptr_t value, void* data) override;

protected:
    // `keErrorWrongState` with an output, or an input that is not multiplexed;
    // `keErrorUnsupported` for a transport stream.
    boolean_t EvInitialize() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override;
    boolean_t EvStop() override;
    boolean_t EvClose() override;

    // Each queues an event. A stream that is not followed is ignored.
    [[nodiscard]] boolean_t Deliver(const KSCMPEGPacketDescriptor& packet);
    [[nodiscard]] boolean_t Decode(const KSCMPEGAUDescriptor& unit);

    // Applies the events of the earliest time, once that is known.
    void UpdateSTDBuffers();

private:
    // A time on the 27 MHz clock, as a fraction that is exact for any byte of a pack.
    struct trInstant {
        unsigned __int128 numerator = 0;
        uint64_t denominator = 1;

        static trInstant AtTick(const KSCMPEGTime& time);
        bool operator<(const trInstant& other) const;
        bool operator<=(const trInstant& other) const { return !(other < *this); }
        KSCMPEGTime Tick() const;
        double Seconds() const;
    };

    struct trPacket {
        KSCMPEGPacketDescriptor::trArrival arrival;
        uint64_t offset = 0;  // of its first payload byte in the input
        uint64_t begin = 0;   // in the elementary stream
        uint32_t bytes = 0;

        trInstant ArrivalOf(uint64_t byte) const;  // of the byte at `begin + byte`
        uint64_t CountArrived(const trInstant& time) const;
    };

    struct trUnit {
        KSCMPEGTime time;
        uint64_t end = 0;  // in the elementary stream
    };

    struct trStream {
        KSCMPEGStreamElementary* stream;
        const KSCMPEGAUParser* parser;
        uint32_t bufferSize;
        bool sizeDeclared = false;
        std::deque<trPacket> deliveries{};  // not yet all arrived, the first `begun` arriving
        size_t begun = 0;
        std::deque<trUnit> decodes{};
        uint64_t delivered = 0;        // in the elementary stream, up to the end of the last packet
        uint64_t deliveredOffset = 0;  // in the input, after the last packet
        uint64_t arrived = 0;          // of packets that have wholly arrived
        uint64_t removed = 0;  // the end of the last unit removed, or the first unit's start
        bool started = false;  // the first unit is known
        uint64_t skipped = 0;  // before the first unit
        // Since the last removal: the buffer has overflowed, and its excess is being measured up to
        // the end of the packet in which that began.
        bool overflowed = false;
        bool overflowing = false;
        trBreach overflow{};
        trInstant overflowTime{};
        trInstant overflowEnd{};
        trInstant lastRemoval{};
        std::optional<uint64_t> missing = std::nullopt;  // of an underflow, until it comes
        trBreach underflow{};
        trInstant underflowTime{};
        int64_t level = 0;

        uint64_t CountArrived(const trInstant& time) const;
        int64_t LevelWith(uint64_t arrived) const;  // with that many bytes arrived
        int64_t LevelAt(const trInstant& time) const { return LevelWith(CountArrived(time)); }
        const trPacket* FindPacket(uint64_t byte) const;
    };

    struct trFoundBreach {
        trBreach breach;
        trInstant when;
        bool found = false;
        bool done = false;
    };

    [[nodiscard]] boolean_t AddInput(KSCBufferPool* pool);
    [[nodiscard]] boolean_t AddStream(const KSCMPEGStreamSettings& settings, uint32_t bufferSize);
    trStream* FindDescriptor(const KSCMPEGStreamElementary* stream);

    // Units live in the blocks of their queues, so that few of them cost an allocation. No room is
    // `keErrorNoMemory`.
    template <class Unit>
    [[nodiscard]] static boolean_t NewUnit(std::deque<Unit>& queue, const Unit& unit) {
        return kclTryAlloc([&] { queue.push_back(unit); }) || kclFail(keErrorNoMemory);
    }
    template <class Unit>
    static void RecycleUnit(std::deque<Unit>& queue) {
        queue.pop_front();
    }
    template <class Unit>
    static void RecycleAllUnits(std::deque<Unit>& queue) {
        queue.clear();
    }
    size_t CountEvents() const;
    bool FindNextInstant(trInstant& next) const;
    void Advance(trStream& record, const trInstant& now);
    void Overflow(trStream& record);
    void Underflow(trStream& record, const trUnit& unit, uint64_t arrived);
    void Found(const trBreach& breach, const trInstant& when, bool done);
    void Finish();

    std::unique_ptr<KSCMPEGDemultiplexer> m_pDemultiplexer;
    KSCProcessorMgr m_parsers;      // owned
    std::list<trStream> m_streams;  // newest first
    trInstant m_time;               // up to which events have been applied
    trFoundBreach m_rBreach;

    FILE* m_pDumpFile = nullptr;
    char m_cSeparator = '\t';
    bool m_bVerify = false;
};
