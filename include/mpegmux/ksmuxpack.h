// The packs of a system or program stream, whichever syntax they are written in.
#pragma once

#include "mpegmux/ksmuxwriter.h"

// A packet of fixed size that its track cannot fill is made up with stuffing or a padding packet,
// and one that follows a system header is shortened to fit its pack. The system header is in the
// first pack, and again as the settings ask; their insertion period counts packs. Packs of a fixed
// size end with one more, which holds only padding and the end code.
class KSCMuxPackWriter : public KSCMuxWriter {
public:
    uint32_t Lookahead() const override { return PacketSizeMax(); }
    boolean_t Step(uint64_t consumable) override;
    std::string BufferFieldsOf(const KSCMuxTrack& track) const override;

protected:
    KSCMuxPackWriter(const KSCMPEGStreamSystemSettings& settings,
                     const KSCMPEGSystemHeaderSettings& header, std::span<KSCMuxTrack> tracks,
                     KSCMuxSink& sink)
        : KSCMuxWriter(settings, tracks, sink), m_header(header) {}

    boolean_t CheckSettings() const override;
    trMuxBuffers BuffersOf(const KSCMuxTrack& track) const override;
    uint32_t PacketSizeMax() const override;
    double RateNeeded() const override;
    boolean_t EvBegin() override;

    virtual uint32_t PackHeaderSize() const = 0;
    virtual void WritePackHeader(KSCBitWriter& bits, tMuxTime time) const = 0;

    // A track's first packet announces its buffer.
    virtual uint32_t PacketHeaderSize(const trMuxCut& cut, bool withBuffer) const = 0;
    virtual void WritePacketHeader(KSCBitWriter& bits, const KSCMuxTrack& track,
                                   const trMuxCut& cut, bool withBuffer,
                                   uint32_t stuffing) const = 0;

    virtual uint8_t FirstPaddingByte() const = 0;

    // Bytes that take time after each pack without being part of the stream.
    virtual uint32_t GapAfterPack() const { return 0; }

private:
    bool IsPackSizeFixed() const { return m_settings.GetPackSize() != 0; }
    uint32_t PacketsPerPack() const;
    uint32_t UsualPacketSize(uint32_t setting) const;
    double PackSizeMax() const;
    double BytesPerPacket(const KSCMuxTrack& track) const;
    double RateOf(const KSCMuxTrack& track) const;
    bool IsConstrained() const;

    uint32_t PackRoom() const;
    uint32_t PacketRoom(uint32_t setting) const;
    trMuxCut CutOf(const KSCMuxTrack& track, uint32_t limit = UINT32_MAX) const;
    tMuxTime NextTurn() const;

    [[nodiscard]] bool SkipIdleTime();
    void PadIdleTime();
    void OpenPack();
    void ClosePack();
    [[nodiscard]] boolean_t PutPacket(KSCMuxTrack& track, const trMuxCut& cut);
    void PutPadding(uint32_t size);
    void PutEnd();
    void Put(std::span<const uint8_t> bytes);

    KSCMPEGSystemHeaderSettings m_header;

    // Between packs it shows the next SCR.
    KSCMuxClock m_clock;
    tMuxTime m_nLastSCR = 0;

    uint64_t m_uPackCount = 0;
    uint32_t m_uPackUsed = 0;  // 0 between packs
    uint32_t m_uPacketCount = 0;
    bool m_bSystemHeaderDue = true;
};
