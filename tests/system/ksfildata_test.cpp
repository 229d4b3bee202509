/*
 * Writes small binary data files into a temporary folder and checks what KSCFileBinaryData reads
 * back from them. Most files come from DataFileWriter in up to four forms; one is spelled out byte
 * by byte, so the reader is also tested without the writer. FetchAll drives the reader to its end
 * and gathers a Piece for each fetch, leaving the last result in `succeeded` for the test to
 * check. The damage tests call BlockFetch directly, since they count the good blocks before the
 * failure.
 */
#include "common/ksfildata.h"

#include "common/ksbuffer.h"
#include "support/datafile.h"
#include "support/errors.h"

namespace {

constexpr uint32_t gknID = 0x0000CAFE;
constexpr uint32_t gknSector = 32768;
constexpr uint32_t gknHeader = 32;
constexpr DataFileWriter::Form gkrShortForm{true, true};
constexpr DataFileWriter::Form gkaForms[] = {
    {false, true}, {false, false}, {true, true}, {true, false}};

struct Piece {
    uint32_t tag;
    uint32_t address;
    Bytes data;

    bool operator==(const Piece&) const = default;
};
using Pieces = std::vector<Piece>;

class DataFile : public testing::Test {
protected:
    // Fetches as the encoder does, so an empty piece shows an `IsMore` that promised too much.
    Pieces FetchAll(const Bytes& content, uint32_t bufferSize = 65536) {
        KSCFileBinaryData file(dir.Write("image", content).c_str(), gknID);
        KSCBuffer buffer(bufferSize);
        Pieces pieces;
        // `succeeded` is assigned only when IsMore holds, so it stays FALSE if the reader offers
        // nothing at all. At a clean end it keeps the TRUE of the last fetch.
        while (file.IsMore() && (succeeded = file.BlockFetch(buffer))) {
            pieces.push_back({file.GetBlockTag(),
                              buffer.Address(),
                              {buffer.Content().begin(), buffer.Content().end()}});
        }
        // One fetch too many must repeat the last outcome: success with an empty buffer at a clean
        // end, or the same failure again.
        EXPECT_EQ(file.BlockFetch(buffer), succeeded);
        EXPECT_EQ(buffer.GetFullness(), 0u);
        return pieces;
    }

    const TempDir dir;
    const Bytes small = RandomBytes(12);
    boolean_t succeeded = FALSE;
};

}  // namespace

TEST_F(DataFile, ReadsAHandMadeFile) {
    const Bytes content = {'K',  's',  'D',  'F', 0, 0, 0xCA, 0xFE, 0x78, 0x56, 0x34, 0x12, 0x34,
                           0x04, 0x03, 0x12, 9,   0, 0, 0,    0,    0,    0,    0,    0,    0,
                           0,    0,    0,    0,   0, 0, 7,    0,    0,    0,    4,    0,    0,
                           0,    0,    1,    0,   0, 0, 0,    0,    0,    1,    2,    3,    4};
    EXPECT_EQ(FetchAll(content), (Pieces{{7, 0x100, {1, 2, 3, 4}}}));

    KSCFileBinaryData file(dir.Path("image").c_str(), gknID);
    // The file that FetchAll wrote is still in the folder. This buffer is given null for its
    // storage, and the fetch must succeed all the same.
    KSCBuffer withoutData(nullptr, 8, FALSE);
    EXPECT_OK(file.BlockFetch(withoutData));
    EXPECT_EQ(file.GetVersion().GetWord(), 0x12030434u);
    EXPECT_EQ(file.GetHeaderValue(), 9u);
}

TEST_F(DataFile, EveryFormGivesTheSameTagsAddressesAndBytes) {
    const Bytes large = RandomBytes(40000);
    // `to` may equal the size, which is no valid index, so the end is computed from data().
    const auto part = [&](int from, int to) { return Bytes(&large[from], large.data() + to); };
    // Addresses count 32-bit words, and a buffer of 16386 bytes yields pieces of whole words,
    // 16384 bytes. Each piece therefore advances the address by 16384 / 4 = 0x1000. Block 2
    // continues 40000 / 4 = 10000 words after 0x1000. The empty blocks 3 and 5 give no piece, yet
    // block 3 still sets the address 0x50 from which block 4 continues.
    const Pieces expected = {{1, 0x1000, part(0, 16384)},
                             {1, 0x2000, part(16384, 32768)},
                             {1, 0x3000, part(32768, 40000)},
                             {2, 0x1000 + 10000, small},
                             {4, 0x50, small}};

    for (const auto form : gkaForms) {
        DataFileWriter image(gknID, form);
        image.Block(1, 0x1000, large).Block(2, DataFileWriter::Continue, small);
        image.Block(3, 0x50, {}).Block(4, DataFileWriter::Continue, small).Block(5, 0, {});
        EXPECT_TRUE(FetchAll(image.Content(), 16386) == expected);
        EXPECT_OK(succeeded);
    }
}

TEST_F(DataFile, AFileOfExactlyOneSectorEndsCleanly) {
    for (const auto form : gkaForms) {
        // File header, block header and data add up to 32768 bytes, for example 32 + 8 + 32728 in
        // a short form. The reader must not expect another block beyond the sector's edge.
        const Bytes data = RandomBytes(gknSector - gknHeader - (form.shortHeaders ? 8 : 16));
        const Bytes content = DataFileWriter(gknID, form).Block(1, 8, data).Content();
        ASSERT_EQ(content.size(), gknSector);
        EXPECT_TRUE(FetchAll(content) == (Pieces{{1, 8, data}}));
        EXPECT_OK(succeeded);
    }
}

TEST_F(DataFile, TheShortFormHasFillerAndHeadersAcrossSectors) {
    // The first block ends `wordsLeft` words before the sector does. In {1, 1} and {2, 2} filler
    // takes up the rest and the next header opens a new sector. In {1, 0} the data ends at 32764,
    // so the 8-byte header has one word on each side of 32768. The filler after the last block
    // must not show up as a piece.
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 1}, {2, 2}, {1, 0}};
    for (const auto& [wordsLeft, filler] : cases) {
        const Bytes data = RandomBytes(gknSector - gknHeader - 8 - 4 * wordsLeft);
        DataFileWriter image(gknID, gkrShortForm);
        image.Block(1, 0, data).Filler(filler).Block(2, 0x9000, small).Filler(filler);
        EXPECT_TRUE(FetchAll(image.Content()) == (Pieces{{1, 0, data}, {2, 0x9000, small}}));
        EXPECT_OK(succeeded);
    }
}

TEST_F(DataFile, ADamagedFileFailsAfterItsGoodBlocks) {
    // Offset of the second block's header: 32 for the file header, 16 for the first block's header
    // and 12 for its data, which makes 60.
    constexpr size_t second = gknHeader + 16 + 12;
    const Bytes good = DataFileWriter(gknID).Block(1, 0, small).Block(2, 0, small).Content();
    const auto cut = [&](size_t size) { return Bytes(good.begin(), good.begin() + size); };
    const auto with = [](Bytes content, size_t offset, uint8_t value) {
        content[offset] = value;
        return content;
    };
    const Bytes goodShort = DataFileWriter(gknID, gkrShortForm).Block(1, 0, small).Content();

    // Damage to the file header, or a length of 61 that is no multiple of four, is found before
    // any block is given out. Cuts at 68 and 80 leave half of the second header, or that header
    // with 4 of its 12 data bytes, so the first block still arrives.
    const struct {
        Bytes content;
        size_t goodBlocks;
        teError error;
        std::string extra = "";
    } cases[] = {
        {with(good, 0, 'k'), 0, keErrorBadImage, "File ID mismatch: 0x6B734446 != 0x4B734446"},
        {with(good, 7, 0xFF), 0, keErrorBadImage, "Data ID mismatch: 0x0000CAFF != 0x0000CAFE"},
        {with(good, 8, 0x13), 0, keErrorBadImage},
        {with(goodShort, 14, 0x40), 0, keErrorBadImage},
        {cut(0), 0, keErrorBadImage},
        {cut(28), 0, keErrorBadImage},
        {cut(second + 1), 0, keErrorBadImage},
        {cut(second + 8), 1, keErrorBadHeader},
        {cut(second + 20), 1, keErrorBadHeader},
        {Bytes(goodShort.begin(), goodShort.begin() + 36), 0, keErrorBadHeader},
        {with(good, second + 7, 13), 1, keErrorBadSize},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        KSCFileBinaryData file(dir.Write("image", test.content).c_str(), gknID);
        KSCBuffer buffer(64);
        for (size_t i = 0; i < test.goodBlocks; ++i)
            EXPECT_OK(file.BlockFetch(buffer));

        // IsMore promises a block even for an empty file; only the fetch reveals the damage. The
        // failure is lasting, so a second fetch reports the same error.
        EXPECT_TRUE(file.IsMore());
        EXPECT_FAILS(file.BlockFetch(buffer), test.error);
        EXPECT_EQ(LastExtra(), test.extra);
        EXPECT_FAILS(file.BlockFetch(buffer), test.error);
    }
}

TEST_F(DataFile, RefusesATinyBufferAndAMissingFile) {
    // Three bytes cannot hold a single word, so the first fetch fails and no piece is gathered.
    EXPECT_TRUE(FetchAll(DataFileWriter(gknID).Block(1, 0, small).Content(), 3).empty());
    EXPECT_EQ(LastError(), keErrorBadSize);

    KSCFileBinaryData missing(dir.Path("absent").c_str(), gknID);
    KSCBuffer buffer(64);
    EXPECT_FALSE(missing.EvOpen());
    EXPECT_FAILS(missing.BlockFetch(buffer), keErrorRead);
}
