// The search for start codes, and the gathering of headers, in a stream that arrives in pieces.
#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <string>

#include "common/ksmpgheaders.h"
#include "common/kstypes.h"

// A read position in one borrowed piece of a stream, with what has to be remembered of the pieces
// before it. Nothing here records an error.
class KSCScanner {
public:
    static constexpr int32_t gknNoStartCode = -1;

    // Enough for the headers that come before a payload.
    static constexpr uint32_t gknHeaderSizeMax = 16384;

    // A packet of the greatest length that its field can give, length field included, for those
    // who read whole packets as headers.
    static constexpr uint32_t gknPacketSizeMax = gknPacketLengthSize + UINT16_MAX;

    // The block, once made, holds `headerSizeMax` bytes.
    explicit KSCScanner(uint32_t headerSizeMax = gknHeaderSizeMax)
        : m_uHeaderSizeMax(headerSizeMax) {}

    // Makes the block in which `FetchHeader` joins pieces, unless it is there; FALSE without
    // memory. Searching needs no block.
    boolean_t AllocateBlock();
    void FreeBlock();

    // Back to the start of a stream. The block stays.
    void Reset();

    // Goes on with the next piece, which may be empty; whatever was unread of the last one counts
    // as passed. That one may be gone by now, provided that the header in progress, if any, was
    // ended or last came back null.
    void SetData(std::span<const uint8_t> data);

    // The same, for a piece whose first byte is at `offset` in the stream.
    void SetData(std::span<const uint8_t> data, uint64_t offset) {
        SetData(data);
        m_uDataOffset = offset;
    }

    // ---- The read position ----

    uint32_t GetPosition() const { return m_uPosition; }
    uint64_t GetOffset() const { return m_uDataOffset + m_uPosition; }  // in the stream
    bool IsAtEnd() const { return m_uPosition == m_data.size(); }
    std::span<const uint8_t> Unread() const { return m_data.subspan(m_uPosition); }

    // Passes over `count` bytes, or as many as the piece has, and answers them.
    std::span<const uint8_t> Take(size_t count) {
        const auto taken = Unread().first(std::min(count, Unread().size()));
        m_uPosition += static_cast<uint32_t>(taken.size());
        return taken;
    }

    // The value of the next start code, with the position after it. `gknNoStartCode` when the piece
    // is used up; a code that it ends within is found in the next.
    int32_t FindStartCode();

    // ---- Headers ----

    // The first `count` bytes (1 or more) of the header that began at the position of the first
    // call since `ResetHeader`. They lie in the piece itself unless they span several, and may move
    // with the next call.
    //
    // Null when the piece is used up: ask again with the next. Null also, and for ever, when the
    // header does not `Fit`, so a caller whose count comes from the stream asks that first.
    const uint8_t* FetchHeader(uint32_t count) {
        if (m_header.empty() && count <= Unread().size() && Fits(count))
            m_header = Take(count);
        return count <= m_header.size() ? m_header.data() : ExtendHeader(count);
    }

    bool Fits(uint32_t count) const { return count <= m_uHeaderSizeMax; }

    // All that has been fetched of the header.
    std::span<const uint8_t> GetHeader() const { return m_header; }

    void ResetHeader() { m_header = {}; }

    // Moves the header out of the piece, so that the piece may go at any time.
    void KeepHeader();

private:
    bool IsHeaderInPiece() const { return !m_header.empty() && m_header.data() != m_pBlock.get(); }
    const uint8_t* ExtendHeader(uint32_t count);
    void MatchPrefix(uint8_t byte);

    std::span<const uint8_t> m_data;
    uint32_t m_uPosition = 0;
    uint64_t m_uDataOffset = 0;
    uint32_t m_uPrefixBytes = 0;  // of 00 00 01, just before the position

    std::span<const uint8_t> m_header;  // in the block, or in the piece up to the position
    std::unique_ptr<uint8_t[]> m_pBlock;
    uint32_t m_uHeaderSizeMax;
};

// Where a syntax error lies, for its message: "in the packet of PID 0x100 at byte 564" for a
// transport packet, by its first byte; "in the packet of stream 0xE0 at byte 204", or "in the pack
// at byte 0", by the start code.
std::string kclTransportPacketPlace(uint32_t pid, uint64_t offset);
std::string kclStartCodePlace(uint32_t code, uint64_t offset);
