// The tables from which the motion estimation of authoring microcode reads its limits.
#include <algorithm>

#include "common/ksalloc.h"
#include "common/ksdoz.h"
#include "common/kserror.h"

using namespace doz;

namespace {

constexpr uint32_t gknMaxMacroblocksPerRow = 22;

// ---- Address tables ----

// Where each search position lies in the reference picture, relative to the macroblock.
struct trAddressTable {
    int32_t rows;
    int32_t columns;
    int32_t usedColumns;  // the others hold 0
    int32_t rowsAhead;    // of the first strip of eight rows
    int32_t stripsAbove;  // of the macroblock
    int32_t origin;
};
constexpr trAddressTable gkrPTable{24, 64, 48, 3, 0, 296};
constexpr trAddressTable gkrBTable{16, 32, 32, 7, 1, 200};

// The result points into `buffer`, so it must be loaded before another table is built there.
std::span<const uint32_t> BuildAddresses(KSCMPEGVideoEncoderDOZ::TableBuffer& buffer,
                                         const trAddressTable& table, uint32_t macroblocksPerRow) {
    const int32_t stripSize = static_cast<int32_t>(macroblocksPerRow) * 256;
    size_t count = 0;
    for (int32_t row = 0; row < table.rows; ++row) {
        // In the P table rows 0 to 4 lie in strip 0 and rows 5 to 12 in strip 1, where the row
        // within the strip counts from -3. With 22 macroblocks, row 0 starts at -296 and row 5 at
        // 5632 - 24 - 296 = 5312.
        const int32_t strip = (row + table.rowsAhead) / 8;
        const int32_t rowStart =
            (strip - table.stripsAbove) * stripSize + (row - 8 * strip) * 8 - table.origin;
        for (int32_t column = 0; column < table.columns; ++column) {
            // Columns go in pairs, 4 apart within a pair and 64 from pair to pair, and the 7 makes
            // column 0 the second half of one. Columns 0, 1 and 2 add 196, 256 and 260, so the P
            // table begins with -100, stored as two's complement.
            const int32_t address = rowStart + (column + 7) / 2 * 64 + (column + 7) % 2 * 4;
            buffer[count++] = column < table.usedColumns ? static_cast<uint32_t>(address) : 0;
        }
    }
    return {buffer.data(), count};
}

// ---- Search windows ----

constexpr int32_t gknBlockPixels = 8;
constexpr int32_t gknSmallBlock = 4;
constexpr int32_t gknLargeBlock = 8;
constexpr int32_t gknMaxVertical = 4;
constexpr uint32_t gknWindowPadding = 0x410041;
constexpr uint32_t gknNotAtRightEdge = 7;

struct trLimits {
    int32_t lower;
    int32_t upper;
};

// A search of the half-size picture, and the table that holds its windows.
struct trSearch {
    tkeAddress table;
    int32_t blockSize;
    int32_t vertical;
    trLimits across;
    trLimits down;
    uint32_t wordsPerBlock;
};
constexpr trSearch gkrWideSearch{keAddressWideWindows, 6, 4, {-24, 23}, {-12, 11}, 2};
constexpr trSearch gkrNarrowSearch{keAddressNarrowWindows, 4, 3, {-16, 15}, {-8, 7}, 1};

// The fields start at bits 22, 16, 13, 6 and 0 and are not masked, so a value too wide for its
// field would spill into the next: `vertical.upper` must stay below 64 and `horizontal.upper`
// below 128.
uint32_t PackWindow(trLimits horizontal, trLimits vertical, uint32_t edgeFlag) {
    const auto at = [](int32_t value, int shift) { return static_cast<uint32_t>(value) << shift; };
    return at(horizontal.lower, 22) | at(vertical.lower, 16) | edgeFlag << 13 |
           at(horizontal.upper, 6) | at(vertical.upper, 0);
}

// The limits of the search around each block, in half pixels from the corner of the search memory.
// They narrow towards the borders of the picture.
class KSCSearchWindows {
public:
    KSCSearchWindows(int32_t blockSize, trLimits across, trLimits down) {
        const bool small = blockSize <= gknSmallBlock;
        const int32_t span = small ? gknSmallBlock : gknLargeBlock;
        const int32_t margin = (blockSize - 2) / 2;
        const int32_t unused = span - blockSize;
        const int32_t centre = unused * 8 + blockSize / 2 * 8;

        // For the wide search, with a block size of 6, this gives a base of 64, a reach of 96, a
        // split at 80 and limits across of 32 to 127.
        m_nBase = (unused + margin) * 16;
        m_nReach = (span - margin) * 16;
        m_nSplit = (span - (small ? 2 : 3)) * 16;
        m_rAcross = {(centre + across.lower) * 2, (centre + across.upper) * 2 + 1};
        // The way up is rounded up to a multiple of four pixels, and the excess becomes the lower
        // limit in half pixels: -12 gives 12 and 0, while -10 would give 12 and 4.
        m_nTop = (3 - down.lower) & ~3;
        m_rDown.lower = 2 * ((down.lower + 4) & 3);
        m_rDown.upper = m_rDown.lower + (down.upper - down.lower) * 2 + 1;
    }

    // The one or two words of the block at `x`, `y` of a picture of that size.
    void Build(std::span<uint32_t> words, int32_t x, int32_t y, int32_t width,
               int32_t height) const {
        // The shift rounds towards minus infinity.
        const int32_t edge = m_nBase + 16 * ((x - width + 16) >> 3);
        // Only a block that reaches the right border gets 0. In a width of 176, `x` = 160 gives an
        // edge equal to the base and so 7, while `x` = 168 lies 16 above it.
        const uint32_t flag = edge <= m_nBase ? gknNotAtRightEdge : 0;

        // In the wide search at a height of 120, the top row gets 24 to 47, so it cannot look
        // above the picture, and the row at 112 gets 0 to 24, so it cannot look below it.
        const int32_t bottom = std::min((m_nTop + height - y) * 2 - 16, m_rDown.upper);
        const trLimits vertical{std::min(std::max((m_nTop - y) * 2, m_rDown.lower), bottom),
                                bottom};
        // The left border cuts this limit: in the wide search it is 95 at `x` = 0, 111 at 8 and
        // the full 127 from 16 on.
        const int32_t upper = std::min(m_nReach - 1 + 2 * x, m_rAcross.upper);
        if (words.size() == 1) {
            const int32_t lower = std::max(m_rAcross.lower, std::min(edge, m_nBase + m_nReach));
            words[0] = PackWindow({std::min(lower, upper), upper}, vertical, flag);
            return;
        }
        // The two words meet at the split without gap or overlap. The first block of a wide
        // picture gets 80 to 95 and 32 to 79.
        const int32_t lower = std::min(std::max(edge, m_rAcross.lower), m_nSplit - 1);
        words[0] = PackWindow({std::min(upper, m_nSplit), upper}, vertical, flag);
        words[1] = PackWindow({lower, m_nSplit - 1}, vertical, flag);
    }

private:
    int32_t m_nBase;
    int32_t m_nReach;
    int32_t m_nSplit;  // between the two words of a block
    int32_t m_nTop;
    trLimits m_rAcross;
    trLimits m_rDown;
};

}  // namespace

// One buffer serves all six tables in turn, which works because `LoadTable` has written and
// verified each before the next is built. The chain stops at the first failure.
boolean_t KSCMPEGVideoEncoderDOZ::MicrocodeClipTablesLoad(KSCDeviceRO4000* chip, uint32_t width,
                                                          uint32_t height) {
    const auto buffer = kclNew<TableBuffer>();
    if (!buffer)
        return kclFail(keErrorNoMemory);
    const uint32_t perRow = width / gknMacroblockSize;
    const auto loadWindows = [&](const trSearch& search) {
        return ME1ClipLoad(chip, *buffer, search.table, width, height, search.blockSize,
                           search.vertical, search.across.lower, search.across.upper,
                           search.down.lower, search.down.upper, search.wordsPerBlock);
    };
    return MEXClipDataLoad(chip, *buffer, width) && MEYClipDataLoad(chip, *buffer, height) &&
           PTableLoad(chip, *buffer, perRow) && BTableLoad(chip, *buffer, perRow) &&
           loadWindows(gkrWideSearch) && loadWindows(gkrNarrowSearch);
}

boolean_t KSCMPEGVideoEncoderDOZ::LoadTable(KSCDeviceRO4000* chip, tkeAddress entry,
                                            std::span<const uint32_t> words) {
    if (!chip)
        return kclFail(keErrorInvalid);
    const uint32_t address = GetMapEntry(entry);
    const auto count = static_cast<uint32_t>(words.size());
    return chip->DMem().Block32Write(address, words.data(), count) &&
           chip->DMem().Block32Verify(address, words.data(), count);
}

boolean_t KSCMPEGVideoEncoderDOZ::LoadClipTable(KSCDeviceRO4000* chip, TableBuffer& buffer,
                                                tkeAddress entry, uint32_t size,
                                                const trClipWords& words) {
    // A smaller size would make the unsigned index of the last macroblock wrap around.
    if (size < gknMacroblockSize || size > buffer.size())
        return kclFail(keErrorInternal);
    std::fill_n(buffer.begin(), size, words.inner);
    buffer[0] = words.first;
    // This is the first word of the last macroblock, not the end of the table: a size of 352 puts
    // it at 336. At a size of one macroblock it lands on word 0 and replaces `first`.
    buffer[size - gknMacroblockSize] = words.last;
    return LoadTable(chip, entry, {buffer.data(), size});
}

boolean_t KSCMPEGVideoEncoderDOZ::MEXClipDataLoad(KSCDeviceRO4000* chip, TableBuffer& buffer,
                                                  uint32_t width) {
    return LoadClipTable(chip, buffer, keAddressXClip, width, gkrXClip);
}

boolean_t KSCMPEGVideoEncoderDOZ::MEYClipDataLoad(KSCDeviceRO4000* chip, TableBuffer& buffer,
                                                  uint32_t height) {
    return LoadClipTable(chip, buffer, keAddressYClip, height, gkrYClip);
}

boolean_t KSCMPEGVideoEncoderDOZ::PTableLoad(KSCDeviceRO4000* chip, TableBuffer& buffer,
                                             uint32_t macroblocksPerRow) {
    if (macroblocksPerRow > gknMaxMacroblocksPerRow)
        return kclFail(keErrorInternal);
    return LoadTable(chip, keAddressPTable, BuildAddresses(buffer, gkrPTable, macroblocksPerRow));
}

boolean_t KSCMPEGVideoEncoderDOZ::BTableLoad(KSCDeviceRO4000* chip, TableBuffer& buffer,
                                             uint32_t macroblocksPerRow) {
    if (macroblocksPerRow > gknMaxMacroblocksPerRow)
        return kclFail(keErrorInternal);
    return LoadTable(chip, keAddressBTable, BuildAddresses(buffer, gkrBTable, macroblocksPerRow));
}

boolean_t KSCMPEGVideoEncoderDOZ::ME1ClipLoad(KSCDeviceRO4000* chip, TableBuffer& buffer,
                                              tkeAddress entry, uint32_t width, uint32_t height,
                                              int32_t blockSize, int32_t vertical, int32_t left,
                                              int32_t right, int32_t up, int32_t down,
                                              uint32_t wordsPerBlock) {
    const int32_t largestBlock = wordsPerBlock == 1 ? gknSmallBlock : gknLargeBlock;
    if (wordsPerBlock < 1 || wordsPerBlock > 2 || blockSize < 0 || blockSize > largestBlock ||
        vertical > gknMaxVertical)
        return kclFail(keErrorInternal);

    // With room for four words a block, the two words and the padding always fit.
    const auto halfWidth = static_cast<int32_t>(width / 2);
    const auto halfHeight = static_cast<int32_t>(height / 2);
    // A partial block at the border counts as a whole one. 352 by 240 is halved to 176 by 120,
    // which gives 22 columns and 15 rows. 64 bits keep the product below from overflowing.
    const uint64_t columns = (width / 2 + gknBlockPixels - 1) / gknBlockPixels;
    const uint64_t rows = (height / 2 + gknBlockPixels - 1) / gknBlockPixels;
    if (columns * rows * 4 >= buffer.size())
        return kclFail(keErrorInternal);

    const KSCSearchWindows windows(blockSize, {left, right}, {up, down});
    size_t count = 0;
    for (uint32_t block = 0; block < columns * rows; ++block, count += wordsPerBlock) {
        const auto x = static_cast<int32_t>(block % columns) * gknBlockPixels;
        const auto y = static_cast<int32_t>(block / columns) * gknBlockPixels;
        windows.Build({&buffer[count], wordsPerBlock}, x, y, halfWidth, halfHeight);
    }
    // For 330 blocks the wide search has 660 words and then 2 * 6 / 2 = 6 of padding, the narrow
    // one 330 and then 2.
    const size_t padding = wordsPerBlock * static_cast<uint32_t>(blockSize) / 2;
    std::fill_n(&buffer[count], padding, gknWindowPadding);
    return LoadTable(chip, entry, {buffer.data(), count + padding});
}
