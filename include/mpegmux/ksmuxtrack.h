// One elementary stream on its way through the multiplexer: what its next packet would carry, and
// when it may go.
#pragma once

#include <memory>
#include <optional>

#include "common/ksstartcode.h"
#include "mpegmux/ksmuxbuffer.h"
#include "mpegmux/ksmuxsource.h"

// The payload of one packet.
struct trMuxCut {
    uint32_t size = 0;
    uint32_t kinds = 0;  // of the units that begin in it

    // The times of the first unit whose mark is in it.
    bool stamped = false;
    tMuxTime pts = 0;
    tMuxTime dts = 0;

    // The bytes that the time stamps take.
    uint32_t StampSize() const;
};

// When the bytes of a payload reach the decoder, and what comes with them.
struct trMuxArrival {
    tMuxTime start = 0;
    double cyclesPerByte = 0;
    uint32_t headerSize = 0;  // counted in the decoder's buffer too
};

class KSCMuxTrack {
public:
    enum teCut {
        keCutAnywhere,
        keCutBetweenUnits,  // inside a unit only when that one is too large alone
        keCutEachUnit,      // every unit begins a packet
    };

    // No packet spans more decoding time than this, which keeps time stamps within 0.7 s.
    static constexpr tMuxTime gknPacketSpan = 400 * gknMuxMillisecond;

    // Units arrive this much early and leave this much late. It covers the rounding of clock
    // references and time stamps, and a decoder that adds up rounded frame periods between time
    // stamps.
    static constexpr tMuxTime gknGuard = gknMuxMillisecond;

    // Payloads end between units or at a multiple of `alignment` bytes.
    KSCMuxTrack(std::unique_ptr<KSCMuxSource> source, uint32_t streamID, uint32_t pid,
                uint32_t alignment);

    KSCMuxSource& Source() const { return *m_pSource; }
    const trMuxFormat& Format() const { return m_pSource->GetFormat(); }
    uint32_t StreamID() const { return m_uStreamID; }
    uint32_t PID() const { return m_uPID; }
    uint32_t Alignment() const { return m_uAlignment; }
    bool IsVideo() const { return kclIsVideoStreamID(m_uStreamID); }
    bool HasBegun() const { return m_bBegun; }

    // Whether its format is settled and the next `bytes` bytes are timed, or else all that one
    // packet could span. What a writer decides then does not depend on how much more has been
    // read.
    bool Knows(uint32_t bytes) const;

    // Of a track that knows `bytes`, how many bytes more it may consume and still know them.
    uint64_t KnownMargin(uint32_t bytes) const;

    // The bytes of its known units, and the decoding time that they span.
    uint64_t KnownSize() const;
    tMuxTime KnownSpan() const;

    // ---- The rest needs every track to know what its writer looks ahead at ----

    // One of the two, once its times are final: keep to the buffers and fail when that cannot be
    // done, or send at the stream's own pace, most of a buffer ahead of the decoder. At its own
    // pace it follows the buffers without heeding them, and fails where they would overflow.
    void KeepTo(const trMuxBuffers& buffers);
    void KeepPace(const trMuxBuffers& buffers);

    bool IsDone() const { return m_pSource->Units().empty(); }

    // Whether its bytes are released by their count at a constant pace rather than by unit.
    bool KeepsPace() const { return m_fCyclesPerByte > 0; }

    // Fails when its next byte is already late.
    // Without the buffer model a unit may still be late, and then the decoder would have to wait.
    [[nodiscard]] boolean_t Advance(tMuxTime now) {
        const tMuxTime deadline = Deadline();
        m_nNow = now;
        if (!m_model) {
            if (m_witness)
                m_witness->Advance(now);
            return now <= deadline || FailStarved();
        }
        m_model->Advance(now);
        return now <= deadline || FailLate();
    }

    // In bit/s: the rate that a run without one takes, which a failure for a rate too low names.
    void SetDefaultRate(uint64_t bitsPerSecond) { m_uDefaultRate = bitsPerSecond; }

    // By when its next byte must have arrived, and how many bytes share that deadline.
    tMuxTime Deadline() const { return m_pSource->Units().front().dts - gknGuard; }
    uint32_t UnitRest() const {
        return static_cast<uint32_t>(m_pSource->Units().front().end - m_pSource->Position());
    }

    // The lower, the sooner it should be served.
    tMuxTime Rank() const { return m_model ? Deadline() : ReleaseTime(1); }

    // As much as fits in `room` bytes together with its time stamps, and at most `limit` bytes.
    trMuxCut Cut(uint32_t room, teCut style, uint32_t limit = UINT32_MAX) const;

    // How many of its next `bytes` bytes may be sent now, and when all of them may.
    uint32_t Allowance(uint32_t bytes) const {
        const uint32_t room = m_model ? std::min(bytes, m_model->Room()) : bytes;
        if (room == 0)
            return 0;
        if (!KeepsPace() && UnitInHandHolds(room, m_nNow + m_nLead))
            return room;
        return Released(room).bytes;
    }
    tMuxTime ReadyAt(uint32_t bytes) const;

    // What it could send between now and `end`, up to `limit` bytes, and in how many units.
    struct trDemand {
        uint32_t bytes = 0;
        uint32_t units = 0;
    };
    trDemand Demand(tMuxTime end, uint32_t limit) const;

    // When the decoder next takes a unit out of its buffer.
    tMuxTime NextRemoval() const { return m_model ? m_model->NextRemoval() : gknMuxNever; }

    // Whether its next `bytes` bytes lie inside its unit in hand, which is released at `now`, and
    // it keeps to the buffers: then from `now` on it may send as many as they have room for.
    bool HoldsAlone(uint32_t bytes, tMuxTime now) const {
        return m_model && !KeepsPace() && IsInsideUnit(bytes) &&
               UnitInHandHolds(bytes, now + m_nLead);
    }

    // A transport packet of its PID has been written, with or without payload.
    void NoteTransportPacket(uint32_t size) {
        if (m_model)
            m_model->AddTransportPacket(size);
        else if (m_witness)
            m_witness->AddTransportPacket(size);
    }

    // Its next `bytes` bytes have been written. Fails when they break the buffer model.
    [[nodiscard, gnu::always_inline]] boolean_t Deliver(uint32_t bytes,
                                                        const trMuxArrival& arrival) {
        if (m_model && IsInsideUnit(bytes))
            m_model->Add(bytes + arrival.headerSize);
        else if (m_model &&
                 !Account(bytes, arrival.start, arrival.cyclesPerByte, arrival.headerSize))
            return FALSE;
        else if (m_witness && !Witness(bytes, arrival))
            return FALSE;
        m_pSource->Consume(bytes);
        m_bBegun = true;
        return TRUE;
    }

    // ---- A run of packets of payload alone, which `HoldsAlone` allows ----

    // The payload that its buffers have room for now.
    uint32_t BufferRoom() const { return m_model->Room(); }
    // A packet of `packetSize` bytes has been written, and its `bytes` bytes of payload are in the
    // buffers. They are consumed at the end of the run, since none of them ends the unit.
    void AddAlone(uint32_t packetSize, uint32_t bytes) {
        m_model->AddTransportPacket(packetSize);
        m_model->Add(bytes);
    }
    // As `Advance`, `BufferRoom` and `AddAlone` for each packet of a run, while the track is the
    // only one whose buffers change: see `KSCMuxBufferModel::AddRun`. The times that `run` gives
    // come before the track's deadline.
    template <class Run>
    void AddRunAlone(uint32_t packetSize, uint32_t bytes, Run& run) {
        m_model->AddRun(packetSize, bytes, run);
        m_nNow = m_model->Now();
    }
    void ConsumeAlone(uint64_t bytes) {
        m_pSource->Consume(bytes);
        m_bBegun = true;
    }

    // Whether, while nothing arrives, time only takes units out of its buffers, so that advancing
    // it once comes to the same as advancing it in steps.
    bool HasNothingToLeak() const { return !m_model || m_model->HasNothingToLeak(); }

private:
    uint64_t AlignedEnd(uint32_t size) const;
    trDemand Released(uint32_t limit) const;
    tMuxTime ReleaseTime(uint32_t bytes) const;
    // Mostly the unit in hand is released by `lastDTS` and holds all of the next `bytes` bytes.
    bool UnitInHandHolds(uint32_t bytes, tMuxTime lastDTS) const {
        const trMuxUnit& unit = m_pSource->Units().front();
        return unit.dts <= lastDTS && unit.end - m_pSource->Position() >= bytes;
    }
    // Mostly the next bytes lie inside one unit, which neither begins nor ends among them: they
    // only add to the buffer.
    bool IsInsideUnit(uint32_t bytes) const {
        const trMuxUnit& unit = m_pSource->Units().front();
        const uint64_t position = m_pSource->Position();
        return unit.begin < position && unit.end > position + bytes;
    }
    // Takes the arrival's fields one by one, so that a caller need not store them for it.
    [[nodiscard]] boolean_t Account(uint32_t bytes, tMuxTime start, double cyclesPerByte,
                                    uint32_t headerSize);
    // Adds the bytes to the buffers that a track at its own pace follows, or fails where they
    // would overflow one.
    [[nodiscard]] boolean_t Witness(uint32_t bytes, const trMuxArrival& arrival);
    // `number` counts the input's units from 1.
    boolean_t FailTooLarge(uint64_t number, uint64_t size) const;
    boolean_t FailOverflow(KSCMuxBufferModel::teBuffer buffer) const;
    boolean_t FailLate() const;
    uint64_t m_uDefaultRate = 0;
    boolean_t FailStarved() const;

    std::unique_ptr<KSCMuxSource> m_pSource;
    uint32_t m_uStreamID;
    uint32_t m_uPID;
    uint32_t m_uAlignment;
    bool m_bBegun = false;

    tMuxTime m_nNow = 0;
    std::optional<KSCMuxBufferModel> m_model;
    std::optional<KSCMuxBufferModel> m_witness;  // of a track at its own pace

    // A unit may be sent this long before it is decoded. Video that keeps a constant pace goes by
    // its byte count instead.
    tMuxTime m_nLead = 0;
    tMuxTime m_nPaceStart = 0;
    double m_fCyclesPerByte = 0;
};
