/*
 * Reads tagged blocks of words out of a data file, sector by sector, in either byte order and with
 * 16-bit or 32-bit header fields. The first fetch checks the file header, which settles both, and
 * finds the first block. A fetch then copies as much of the current block as the buffer takes and
 * looks ahead to the next data. Parsing consumes the one sector held in memory, and a failure
 * recorded in the state is repeated by later fetches.
 */
#include "common/ksfildata.h"

#include <algorithm>
#include <cstring>

#include "common/ksalloc.h"
#include "common/ksbuffer.h"
#include "common/ksbyteorder.h"

namespace {

constexpr uint32_t gknMinFileSize = 32;
constexpr uint32_t gknUnusedHeaderWords = 3;
constexpr uint32_t gknLongBlockHeaderSize = 16;

}  // namespace

boolean_t KSCFileBinaryData::BlockFetch(KSCBuffer& buffer) {
    buffer.MarkEmpty();
    if (m_state.failure != keErrorNone)
        return kclFail(m_state.failure);
    if (m_state.headerPending && !(LoadSector() && ParseFileHeader() && FindBlockData()))
        return FALSE;
    if (!IsMore())
        return TRUE;

    // Only whole words are delivered: with four-byte words, 100 bytes remaining and a buffer of
    // 42, this fetches 40 bytes and leaves 60 for the next call.
    const uint32_t words = std::min(m_state.blockRemaining, buffer.Size()) / gknWordSize;
    if (words == 0)
        return kclFail(keErrorBadSize);
    if (!CopyBlockData(buffer.Pointer(), words * gknWordSize))
        return FALSE;

    buffer.Address(m_state.blockAddress);
    buffer.Full(words * gknWordSize);
    buffer.MarkReady();
    // Kept now because the look-ahead below may replace the block tag with that of the next block.
    // The address counts words, while the remainder counts bytes.
    m_state.fetchedTag = m_state.blockTag;
    m_state.blockAddress += words;
    m_state.blockRemaining -= words * gknWordSize;

    // Looking ahead lets `IsMore` know the end. What it finds wrong fails the next fetch.
    FindBlockData();
    return TRUE;
}

boolean_t KSCFileBinaryData::GiveUp(teError code, KSCCallSite site) {
    m_state.failure = code;
    return kclFail(code, nullptr, site);
}

// ---- The sector ----

boolean_t KSCFileBinaryData::LoadSector() {
    if (!m_pSector)
        m_pSector = kclNew<Sector>();
    if (!m_pSector)
        return GiveUp(keErrorNoMemory);
    if (m_state.sectorRemaining > 0)
        return TRUE;

    // A file that was closed midway would open itself again at its start.
    if (!m_state.headerPending && !IsOpen())
        return GiveUp(keErrorRead);

    // At the end of the file this reads 0 bytes, a success that leaves the sector empty; callers
    // test the remaining count for it.
    const int count = Read(m_pSector->data(), gknSectorSize);
    if (count == gknTransferFailed)
        return GiveUp(keErrorRead);
    if (count % gknWordSize != 0)
        return GiveUp(keErrorBadImage);
    m_state.sectorOffset = 0;
    m_state.sectorRemaining = static_cast<uint32_t>(count);
    return TRUE;
}

// Null, with nothing consumed, when the sector has fewer bytes left.
const uint8_t* KSCFileBinaryData::Take(uint32_t size) {
    if (size > m_state.sectorRemaining)
        return nullptr;
    const uint8_t* bytes = Peek();
    m_state.sectorOffset += size;
    m_state.sectorRemaining -= size;
    return bytes;
}

uint32_t KSCFileBinaryData::Get32() {
    const uint8_t* bytes = Take(sizeof(uint32_t));
    if (!bytes)
        return 0;
    return m_state.bigEndian ? kclLoadBE32(bytes) : kclLoadLE32(bytes);
}

uint16_t KSCFileBinaryData::Get16() {
    // Long headers hold this value in a full word, of which the low half is kept.
    if (!m_state.shortHeaders)
        return static_cast<uint16_t>(Get32());
    const uint8_t* bytes = Take(sizeof(uint16_t));
    if (!bytes)
        return 0;
    return m_state.bigEndian ? kclLoadBE16(bytes) : kclLoadLE16(bytes);
}

// ---- The file header ----

boolean_t KSCFileBinaryData::ParseFileHeader() {
    // The long header takes exactly 32 bytes: five 32-bit values and three unused words. The short
    // one states its own number of unused words, so that skip is checked separately.
    if (m_state.sectorRemaining < gknMinFileSize)
        return GiveUp(keErrorBadImage);

    // The IDs and the mark are read as big-endian whatever the file's order, which is known only
    // after the mark.
    m_state.bigEndian = true;
    if (!CheckID("File ID mismatch: 0x%.8lX != 0x%.8lX", gknFileID) ||
        !CheckID("Data ID mismatch: 0x%.8lX != 0x%.8lX", m_uDataID) || !ParseByteOrderMark())
        return FALSE;

    uint32_t unusedWords = gknUnusedHeaderWords;
    if (m_state.shortHeaders) {
        m_state.headerValue = Get16();
        unusedWords = Get16();
    } else {
        m_version.SetWord(Get32());
        m_state.headerValue = Get32();
    }
    if (!Take(unusedWords * gknWordSize))
        return GiveUp(keErrorBadImage);
    m_state.headerPending = false;
    return TRUE;
}

boolean_t KSCFileBinaryData::CheckID(const char* format, uint32_t expected) {
    const uint32_t id = Get32();
    if (id == expected)
        return TRUE;
    m_state.failure = keErrorBadImage;
    return kclFailPrintf(keErrorBadImage, format, id, expected);
}

boolean_t KSCFileBinaryData::ParseByteOrderMark() {
    constexpr uint16_t shortMark = gknByteOrderMark >> 16;

    const uint32_t mark = Get32();
    const uint32_t firstHalf = mark >> 16;
    m_state.bigEndian = firstHalf == shortMark;
    // A mark that matches as a whole, either way round, means long headers. Otherwise only its
    // first half is the mark, and that has to match in one of the two orders.
    m_state.shortHeaders = mark != gknByteOrderMark && mark != kclByteSwap32(gknByteOrderMark);
    if (m_state.shortHeaders && !m_state.bigEndian && firstHalf != kclByteSwap16(shortMark))
        return GiveUp(keErrorBadImage);
    return TRUE;
}

// ---- Blocks ----

// Passes over filler and empty blocks, up to block data or the end of the file.
boolean_t KSCFileBinaryData::FindBlockData() {
    while (m_state.blockRemaining == 0) {
        if (!LoadSector())
            return FALSE;
        if (m_state.sectorRemaining == 0) {
            m_state.atEnd = true;
            break;
        }

        if (m_state.shortHeaders && kclLoadBE32(Peek()) == gknFiller)
            Take(gknWordSize);
        else if (!ParseBlockHeader())
            return FALSE;
    }
    return TRUE;
}

boolean_t KSCFileBinaryData::ParseBlockHeader() {
    const bool isShort = m_state.shortHeaders;
    if (m_state.sectorRemaining < (isShort ? gknWordSize : gknLongBlockHeaderSize))
        return GiveUp(keErrorBadHeader);
    m_state.blockTag = isShort ? Get16() : Get32();
    const uint32_t size = isShort ? Get16() : Get32();

    // The 16-bit variant may be written in sectors of another size, so that ours ends just here.
    if (!LoadSector())
        return FALSE;
    if (m_state.sectorRemaining == 0)
        return GiveUp(keErrorBadHeader);
    // The continue value keeps the address that BlockFetch has advanced, so the block follows on
    // from the data before it.
    if (const uint32_t address = Get32(); address != gknAddressContinue)
        m_state.blockAddress = address;
    if (!isShort)
        Take(gknWordSize);

    if (size % gknWordSize != 0)
        return GiveUp(keErrorBadSize);
    m_state.blockRemaining = size;
    return TRUE;
}

// Without a target the bytes are only passed over.
boolean_t KSCFileBinaryData::CopyBlockData(uint8_t* target, uint32_t size) {
    for (uint32_t copied = 0; copied < size;) {
        if (!LoadSector())
            return FALSE;
        // A block may span sectors: for 300 bytes with 100 left, the first pass copies 100 and the
        // next loads a new sector for the rest. An empty sector here means that the file ended
        // inside the block.
        const uint32_t count = std::min(m_state.sectorRemaining, size - copied);
        if (count == 0)
            return GiveUp(keErrorBadHeader);

        const uint8_t* bytes = Take(count);
        if (target)
            std::memcpy(target + copied, bytes, count);
        copied += count;
    }
    return TRUE;
}
