// The block-structured "KsDF" files from which boards are loaded.
#pragma once

#include <array>
#include <memory>

#include "common/kserror.h"
#include "common/ksfilbin.h"
#include "common/ksversion.h"

// Reads such a file once, from start to end. After a file header come blocks, each with a tag, a
// byte count and the word address at which its bytes belong. There is a 32-bit and a 16-bit variant
// of the headers, both in either byte order; block data is delivered as it is stored.
class KSCFileBinaryData : public KSCFileBinary {
public:
    static constexpr uint32_t gknFileID = 0x4B734446;  // "KsDF"
    static constexpr uint32_t gknByteOrderMark = 0x12345678;
    static constexpr uint32_t gknSectorSize = 0x8000;

    // As a block's address: where the previous block ended.
    static constexpr uint32_t gknAddressContinue = 0xFFFFFFFF;

    // In the 16-bit variant, a word that pads a sector where a block header is due.
    static constexpr uint32_t gknFiller = 0xFFFFFFFF;

    // Only a file with this data id is accepted.
    explicit KSCFileBinaryData(uint32_t dataID) : m_uDataID(dataID) {}
    KSCFileBinaryData(const KSCFileName& name, uint32_t dataID)
        : KSCFileBinary(name), m_uDataID(dataID) {}

    // FALSE as soon as the last byte of block data has been fetched.
    boolean_t IsMore() const { return !m_state.atEnd; }

    // Fills the buffer with whole words of one block, and gives it their word address. TRUE with an
    // empty buffer is the end of the file. Once the file has proved bad, every fetch fails.
    boolean_t BlockFetch(KSCBuffer& buffer);

    // Of the block that was fetched last.
    uint32_t GetBlockTag() const { return m_state.fetchedTag; }

    // From the file header, after the first fetch. Only the 32-bit variant has a version.
    const KSCVersion& GetVersion() const { return m_version; }
    uint32_t GetHeaderValue() const { return m_state.headerValue; }

protected:
    // Reads the next sector unless the present one has bytes left. At the end of the file it is
    // empty.
    boolean_t LoadSector();

    boolean_t ParseFileHeader();
    boolean_t ParseBlockHeader();

    // Forgets all that was read.
    void Reset() { m_state = {}; }

    // The next value of the sector in the file's byte order, or 0 when the sector has none left.
    // The 32-bit variant stores a 16-bit value in a whole word.
    uint16_t Get16();
    uint32_t Get32() override;

private:
    using Sector = std::array<uint8_t, gknSectorSize>;

    struct trState {
        uint32_t sectorOffset = 0;
        uint32_t sectorRemaining = 0;

        bool headerPending = true;
        bool bigEndian = true;
        bool shortHeaders = false;
        uint32_t headerValue = 0;

        // The block from which the next fetch takes.
        uint32_t blockTag = 0;
        uint32_t blockAddress = 0;
        uint32_t blockRemaining = 0;

        uint32_t fetchedTag = 0;
        bool atEnd = false;
        teError failure = keErrorNone;
    };

    boolean_t ParseByteOrderMark();
    boolean_t CheckID(const char* format, uint32_t expected);
    boolean_t FindBlockData();
    boolean_t CopyBlockData(uint8_t* target, uint32_t size);
    const uint8_t* Peek() const { return m_pSector->data() + m_state.sectorOffset; }
    const uint8_t* Take(uint32_t size);
    boolean_t GiveUp(teError code, KSCCallSite site = {});

    const uint32_t m_uDataID;
    std::unique_ptr<Sector> m_pSector;
    KSCVersion m_version;
    trState m_state;
};
