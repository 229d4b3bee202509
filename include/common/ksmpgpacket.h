// The record with which a parser announces a packet.
#pragma once

#include "common/ksmpgtime.h"
#include "common/kstypes.h"

class KSCMPEGStreamElementary;

// Announced as `keClassMPEGDemultiplexer`, with a `KSCMPEGPacketDescriptor` as the data. A
// dependent that refuses it fails the parser's step.
enum teNotifyDemultiplexer : int32_t {
    keDemultiplexerPacketEvent = 1,
};

class KSCMPEGPacketDescriptor {
public:
    KSCMPEGPacketDescriptor() = default;
    KSCMPEGPacketDescriptor(const KSCMPEGPacketDescriptor& other) : m_rPacket(other.m_rPacket) {}
    KSCMPEGPacketDescriptor& operator=(const KSCMPEGPacketDescriptor& other) {
        Copy(other);
        return *this;
    }
    virtual ~KSCMPEGPacketDescriptor() = default;

    // Keeps the link.
    void Reset() { m_rPacket = {}; }

    // The link becomes null.
    void Copy(const KSCMPEGPacketDescriptor& other) {
        if (this == &other)
            return;
        m_rPacket = other.m_rPacket;
        m_pLink = nullptr;
    }

    // The output that receives the payload; borrowed, and null when there is none.
    KSCMPEGStreamElementary* GetStream() const { return m_rPacket.stream; }
    void SetStream(KSCMPEGStreamElementary* stream) { m_rPacket.stream = stream; }

    // Of the first payload byte in the parser's input.
    uint64_t GetOffset() const { return m_rPacket.offset; }
    void SetOffset(uint64_t offset) { m_rPacket.offset = offset; }

    // In bytes.
    uint32_t GetPayloadSize() const { return m_rPacket.payloadSize; }
    void SetPayloadSize(uint32_t size) { m_rPacket.payloadSize = size; }
    uint32_t GetSTDBufferSize() const { return m_rPacket.stdBufferSize; }
    void SetSTDBufferSize(uint32_t size) { m_rPacket.stdBufferSize = size; }
    // The size came from the packet's own header, and not from the stream's settings.
    boolean_t IsSTDBufferSizeDeclared() const { return m_rPacket.stdDeclared; }
    void DeclareSTDBufferSize(uint32_t size) {
        m_rPacket.stdBufferSize = size;
        m_rPacket.stdDeclared = true;
    }

    // When the first payload byte arrives, in whole ticks.
    const KSCMPEGTime& GetSCR() const { return m_rPacket.scr; }
    void SetSCR(const KSCMPEGTime& time) { m_rPacket.scr = time; }

    // The arrival of the payload, exactly: its first byte comes `distance` bytes after the byte
    // whose arrival the pack's SCR names, and the bytes come at `muxRate` units of 50 bytes a
    // second. A rate of 0 means that the pack gives none, and all bytes come at the SCR.
    struct trArrival {
        KSCMPEGTime scr;
        uint32_t scrExtension = 0;  // in 27 MHz periods
        uint64_t distance = 0;
        uint32_t muxRate = 0;
    };
    const trArrival& GetArrival() const { return m_rPacket.arrival; }
    void SetArrival(const trArrival& arrival) { m_rPacket.arrival = arrival; }

    // Both are 0 without time stamps, and equal when the packet has only a PTS.
    boolean_t HasTimeStamps() const { return m_rPacket.hasTimeStamps; }
    const KSCMPEGTime& GetPTS() const { return m_rPacket.pts; }
    const KSCMPEGTime& GetDTS() const { return m_rPacket.dts; }
    void SetTimeStamps(const KSCMPEGTime& pts, const KSCMPEGTime& dts) {
        m_rPacket.hasTimeStamps = true;
        m_rPacket.pts = pts;
        m_rPacket.dts = dts;
    }
    void ClearTimeStamps() {
        SetTimeStamps({}, {});
        m_rPacket.hasTimeStamps = false;
    }

    // For a receiver that chains its copies.
    KSCMPEGPacketDescriptor* GetLink() const { return m_pLink; }
    void SetLink(KSCMPEGPacketDescriptor* link) { m_pLink = link; }

private:
    struct trPacket {
        KSCMPEGStreamElementary* stream = nullptr;
        uint64_t offset = 0;
        uint32_t payloadSize = 0;
        uint32_t stdBufferSize = 0;
        bool stdDeclared = false;
        KSCMPEGTime scr;
        trArrival arrival;
        KSCMPEGTime pts;
        KSCMPEGTime dts;
        bool hasTimeStamps = false;
    };

    trPacket m_rPacket;
    KSCMPEGPacketDescriptor* m_pLink = nullptr;
};
