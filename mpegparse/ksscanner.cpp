/*
 * Finds start codes and collects headers in a stream that arrives in pieces. SetData only refers
 * to a piece, which must stay valid until the next one is set. Two things outlive a piece:
 * m_uPrefixBytes, which counts the prefix bytes matched so far, and the header, once KeepHeader
 * has copied it into m_pBlock.
 */
#include "common/ksscanner.h"

#include <new>

#include "common/ksformat.h"
#include "common/ksstartcode.h"

boolean_t KSCScanner::AllocateBlock() {
    if (!m_pBlock)
        m_pBlock.reset(new (std::nothrow) uint8_t[m_uHeaderSizeMax]);
    return m_pBlock != nullptr;
}

void KSCScanner::FreeBlock() {
    ResetHeader();
    m_pBlock.reset();
}

void KSCScanner::Reset() {
    // Has to precede the zeroing, since SetData adds the old piece's length to the offset.
    SetData({});
    m_uDataOffset = 0;
    m_uPrefixBytes = 0;
    ResetHeader();
}

void KSCScanner::SetData(std::span<const uint8_t> data) {
    // The old piece counts in full, read or not: a piece of 2048 bytes at offset 4096 puts the
    // next at 6144.
    m_uDataOffset += m_data.size();
    m_data = data;
    m_uPosition = 0;
}

// Returns the byte after the prefix. That byte may open the next piece, because a finished prefix
// is remembered in m_uPrefixBytes.
int32_t KSCScanner::FindStartCode() {
    while (!IsAtEnd()) {
        if (m_uPrefixBytes == gknStartCodePrefixSize) {
            m_uPrefixBytes = 0;
            return m_data[m_uPosition++];
        }
        // Only the edges of a piece are read bytewise.
        const auto unread = Unread();
        if (m_uPrefixBytes > 0 || unread.size() < gknStartCodePrefixSize) {
            MatchPrefix(m_data[m_uPosition++]);
            continue;
        }
        const uint8_t* end = unread.data() + unread.size();
        const uint8_t* prefix = kclStartCodeFind(unread.data(), end);
        if (prefix == end) {
            // The last two bytes could begin a prefix, so of 100 bytes 98 are skipped and two go
            // through MatchPrefix.
            Take(unread.size() - (gknStartCodePrefixSize - 1));
        } else {
            Take(static_cast<size_t>(prefix - unread.data()) + gknStartCodePrefixSize);
            m_uPrefixBytes = gknStartCodePrefixSize;
        }
    }
    return gknNoStartCode;
}

void KSCScanner::MatchPrefix(uint8_t byte) {
    constexpr uint32_t zeros = gknStartCodePrefixSize - 1;
    // Zeros count up to two, so 00 00 00 01 goes 1, 2, 2, 3 and still matches.
    if (byte == 0)
        m_uPrefixBytes = std::min(m_uPrefixBytes + 1, zeros);
    else
        m_uPrefixBytes = byte == 1 && m_uPrefixBytes == zeros ? gknStartCodePrefixSize : 0;
}

void KSCScanner::KeepHeader() {
    // With no block to copy into, the header is given up rather than left pointing into a piece
    // that goes away.
    if (!m_pBlock) {
        ResetHeader();
    } else if (IsHeaderInPiece()) {
        std::copy(m_header.begin(), m_header.end(), m_pBlock.get());
        m_header = {m_pBlock.get(), m_header.size()};
    }
}

const uint8_t* KSCScanner::ExtendHeader(uint32_t count) {
    if (!Fits(count) || !m_pBlock)
        return nullptr;

    // count is the size of the whole header: with 4 bytes held and 10 wanted, 6 are taken.
    const auto more = Take(count - m_header.size());
    const size_t size = m_header.size() + more.size();
    // The new bytes directly follow the header in the same piece, so widening the view saves a
    // copy.
    if (IsHeaderInPiece() && size == count) {
        m_header = {m_header.data(), size};
        return m_header.data();
    }

    KeepHeader();
    std::copy(more.begin(), more.end(), m_pBlock.get() + m_header.size());
    m_header = {m_pBlock.get(), size};
    // An incomplete header stays in the block for a later call to extend.
    return size == count ? m_header.data() : nullptr;
}

// ---- Places in a stream ----

std::string kclTransportPacketPlace(uint32_t pid, uint64_t offset) {
    return kclFormatString("in the packet of PID 0x%X at byte %llu", pid,
                           static_cast<unsigned long long>(offset));
}

std::string kclStartCodePlace(uint32_t code, uint64_t offset) {
    const auto at = static_cast<unsigned long long>(offset);
    // Tested first because the pack code lies below keCodeSystemHeader and would otherwise be
    // reported as a plain start code.
    if (code == keCodePack)
        return kclFormatString("in the pack at byte %llu", at);
    if (code >= keCodeSystemHeader)
        return kclFormatString("in the packet of stream 0x%X at byte %llu", code, at);
    return kclFormatString("after the start code 0x%X at byte %llu", code, at);
}
