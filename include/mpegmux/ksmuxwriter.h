// What the writers of the three system layers share.
#pragma once

#include <string>

#include "common/ksbits.h"
#include "common/ksmpgheaders.h"
#include "common/ksmpgsyshdr.h"
#include "common/ksmpgsysset.h"
#include "mpegmux/ksmuxconfig.h"
#include "mpegmux/ksmuxsched.h"
#include "mpegmux/ksmuxsink.h"

// A writer borrows its settings, its tracks and its sink.
//
// Settings without a mux rate get one that leaves room for the peaks of all tracks. It is constant
// with constant-rate video, and otherwise variable, so that the stream is not mostly padding.
class KSCMuxWriter {
public:
    virtual ~KSCMuxWriter() = default;

    // Once every track has a unit. Fails on settings that no stream can follow.
    [[nodiscard]] boolean_t Begin(const KSCMPEGMultiplexerConfig& config);

    // The bytes that every track must know before a step. They stay the same once it has begun.
    virtual uint32_t Lookahead() const = 0;

    // Writes at most one packet, with the headers and padding around it, or a run of them where
    // each is what a step of its own would write: as long as their payloads take no more than
    // `consumable` bytes of the tracks, none of them waits at the sink, and only the last may fill
    // a buffer of it.
    [[nodiscard]] virtual boolean_t Step(uint64_t consumable) = 0;

    bool IsFinished() const { return m_bFinished; }

    // How the stream's own fields declare the track's buffer, as the end of a notice that its
    // source has widened that buffer: empty where the stream has no such fields.
    virtual std::string BufferFieldsOf(const KSCMuxTrack& /*track*/) const { return {}; }

protected:
    // The longest headers: a system header of 48 streams after a pack header, and a packet's.
    static constexpr uint32_t gknHeaderSpace = 256;
    static constexpr uint32_t gknPacketSizeMin = 64;

    KSCMuxWriter(const KSCMPEGStreamSystemSettings& settings, std::span<KSCMuxTrack> tracks,
                 KSCMuxSink& sink)
        : m_settings(settings), m_scheduler(tracks), m_sink(sink) {}

    [[nodiscard]] virtual boolean_t CheckSettings() const = 0;
    virtual trMuxBuffers BuffersOf(const KSCMuxTrack& track) const = 0;

    // The most that one packet takes of the stream, and the bit/s that all tracks take at their
    // peaks.
    virtual uint32_t PacketSizeMax() const = 0;
    virtual double RateNeeded() const = 0;

    // The mux rate has been chosen.
    [[nodiscard]] virtual boolean_t EvBegin() = 0;

    // In bytes with its header, or 0 when it is variable.
    uint32_t PacketSizeSetting(const KSCMuxTrack& track) const;

    // Whether system information is to come right before units of these kinds.
    bool WantsSystemInfo(const trMuxCut& cut) const;

    // The buffer that a system header announces for the track.
    static KSCMPEGStreamElementarySTDSettings STDBufferOf(const KSCMuxTrack& track);

    // The stream's clock at that time, in cycles, and in the nearest ticks.
    uint64_t Cycles(tMuxTime time) const;
    KSCMPEGTime Ticks(tMuxTime time) const;

    // The pack header's fields at that time, at the stream's rate.
    trPackHeader PackFieldsAt(tMuxTime time) const;

    // A packet header's fields for the cut, with packet_length 0: its time stamps, and with
    // `withBuffer` the track's STD buffer size.
    trPacketHeader PacketFieldsOf(const KSCMuxTrack& track, const trMuxCut& cut,
                                  bool withBuffer) const;

    // `fields` gives the flags; the bounds and the entries come from the rate and the tracks.
    uint32_t SystemHeaderSize() const;
    void WriteSystemHeader(KSCBitWriter& bits, KSCMPEGSystemHeaderSettings fields) const;

    // An ISO 13818-1 packet header. A packet that is not `bounded`, or too long for its length
    // field, has length 0.
    static uint32_t PESHeaderSize(const trMuxCut& cut, bool withBuffer);
    void WritePESHeader(KSCBitWriter& bits, const KSCMuxTrack& track, const trMuxCut& cut,
                        bool withBuffer, uint32_t stuffing, bool bounded = true) const;

    static boolean_t FailSettings(const char* reason, KSCCallSite site = {});

    const KSCMPEGStreamSystemSettings& m_settings;
    KSCMuxScheduler m_scheduler;
    KSCMuxSink& m_sink;

    KSCMPEGBitRate m_rate;  // of a variable rate, its bound
    bool m_bVariableRate = false;
    double m_fCyclesPerByte = 0;
    bool m_bFinished = false;

private:
    void ChooseRate();
    tMuxTime TimeToFillBuffers() const;
};
