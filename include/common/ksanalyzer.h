// Checks a multiplex against the buffer model of the system target decoder.
#pragma once

#include <cstdio>
#include <list>
#include <memory>

#include "common/ksdemux.h"
#include "common/kspromgr.h"

// Follows the STD buffer of each stream in the input's settings: a packet's whole payload enters at
// the time of its first byte, and an access unit leaves at its DTS. Times do not wrap at 33 bits.
//
// The input is an MPEG-1 system stream or a program stream, fed as a demultiplexer's is. From
// `Initialize` to `Close` it is attached to the analyzer's own demultiplexer instead.
//
// A buffer's size is the one that an MPEG-1 packet declares, or else that of the stream's settings.
// Detected video settings have the nominal size, which can be far below the system header's bound.
//
// Events wait until every stream has shown that it has no earlier one, but a silent stream holds up
// no more than `gknEventsWaitingMax` of them.
class KSCMPEGStreamAnalyzer : public KSCMPEGStreamProcessor {
public:
    // Minutes of any ordinary stream.
    static constexpr size_t gknEventsWaitingMax = 1 << 16;

    ~KSCMPEGStreamAnalyzer() override;

    // Borrowed, and null by default. It gets a line whenever a level changes: the low 32 bits of
    // the time, and then the levels in bytes, last stream first, each after the separator.
    void SetDumpFile(FILE* file) { m_pDumpFile = file; }
    void SetSeparator(char separator) { m_cSeparator = separator; }

    // Off by default. When on, a step fails as `Verify` does.
    void EnableVerify(boolean_t enable) { m_bVerify = enable != FALSE; }

    // Fails with `keErrorEmpty` for a buffer that has underflowed and with `keErrorFull` for one
    // that has overflowed; the extra text has the details.
    [[nodiscard]] boolean_t Verify() const;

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
    [[nodiscard]] boolean_t Deliver(KSCMPEGStreamElementary* stream, const KSCMPEGTime& time,
                                    uint32_t bytes);
    [[nodiscard]] boolean_t Decode(KSCMPEGStreamElementary* stream, const KSCMPEGTime& time,
                                   uint32_t bytes);

    // Applies the events of the earliest time, once that is known.
    void UpdateSTDBuffers();

private:
    struct trUnit {
        KSCMPEGTime time;
        uint32_t bytes = 0;
    };
    using Units = std::list<trUnit>;  // in the order of their arrival

    struct trStream {
        KSCMPEGStreamElementary* stream;
        uint32_t bufferSize;
        int64_t level = 0;
        Units deliveries{};
        Units decodes{};
    };

    [[nodiscard]] boolean_t AddInput(KSCBufferPool* pool);
    [[nodiscard]] boolean_t AddStream(const KSCMPEGStreamSettings& settings);
    trStream* FindDescriptor(const KSCMPEGStreamElementary* stream);

    [[nodiscard]] boolean_t NewUnit(Units& queue, const trUnit& unit);
    void RecycleUnit(Units& queue) { m_spare.splice(m_spare.begin(), queue, queue.begin()); }
    void RecycleAllUnits(Units& queue) { m_spare.splice(m_spare.begin(), queue); }
    int64_t TakeDueBytes(Units& queue);
    size_t CountEvents() const;

    std::unique_ptr<KSCMPEGDemultiplexer> m_pDemultiplexer;
    KSCProcessorMgr m_parsers;      // owned
    std::list<trStream> m_streams;  // newest first
    Units m_spare;
    KSCMPEGTime m_time;  // up to which events have been applied

    FILE* m_pDumpFile = nullptr;
    char m_cSeparator = '\t';
    bool m_bVerify = false;
};
