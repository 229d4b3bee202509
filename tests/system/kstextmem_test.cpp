#include "common/kstextmem.h"

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "common/ksbuffer.h"
#include "common/ksbyteorder.h"
#include "common/ksfildata.h"
#include "common/ksfiltxt.h"
#include "common/ksmemtbl.h"
#include "common/kssrt.h"
#include "support/errors.h"
#include "support/files.h"

namespace {

constexpr uint32_t gknDataID = 0x01020304;
constexpr uint16_t gknTag = 0x0A0B;

using Elements = std::map<uint32_t, uint64_t>;
using Runs = std::vector<std::pair<uint32_t, uint32_t>>;  // address and count

// The memory behind the callbacks, which have no context.
Elements gElements;
Runs gWrites;

template <class Element>
boolean_t Write(uint32_t index, void* buffer, uint32_t count) {
    gWrites.emplace_back(index, count);
    for (const Element& element : std::span(static_cast<Element*>(buffer), count)) {
        if constexpr (std::is_same_v<Element, UINT48>)
            gElements[index++] = element.Value();
        else
            gElements[index++] = element;
    }
    return TRUE;
}

uint32_t Get(uint32_t index) {
    return static_cast<uint32_t>(gElements[index]);
}

// It has only the functions for its own width.
trKCLMemory EmptyMemory(uint32_t width) {
    gElements.clear();
    gWrites.clear();
    trKCLMemory memory{.name = "Microcode", .width = width};
    if (width <= 8) {
        memory.get8 = Get;
        memory.transfers8.write = Write<uint8_t>;
    } else if (width <= 16) {
        memory.get16 = Get;
        memory.transfers16.write = Write<uint16_t>;
    } else if (width <= 32) {
        memory.get32 = Get;
        memory.transfers32.write = Write<uint32_t>;
    } else {
        memory.get48 = [](uint32_t index, UINT48* out) { *out = UINT48::From(gElements[index]); };
        memory.transfers48.write = Write<UINT48>;
    }
    return memory;
}

// The bytes before the first block header.
uint32_t FileHeaderSize() {
    return 20 + (grKCLCopyright.GetCopyrightLabel().Length() + 4) / 4 * 4;
}

class TextImage : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(grAllocTable.Entries(), 0u); }

    void Image(const std::string& text) { m_folder.Write("image.txt", text); }

    // Writes an image of those runs and answers what it holds.
    Elements Image(const Runs& runs) {
        Elements elements;
        std::string text;
        for (const auto& [start, count] : runs) {
            text += std::to_string(start) + ":\n";
            for (uint32_t at = start; at < start + count; ++at)
                text += std::to_string(elements[at] = at * 2654435761u) + " ";
        }
        Image(text);
        return elements;
    }

    boolean_t ToDataFile(uint32_t sectorKB) {
        return kclTextMemory32ToBDF(m_out.c_str(), m_in.c_str(), gknDataID, 0x0506, 0x0708,
                                    sectorKB, gknTag);
    }

    Elements FetchAll() {
        Elements elements;
        KSCFileBinaryData file(m_out.c_str(), gknDataID);
        KSCBuffer buffer(400);
        while (file.IsMore() && file.BlockFetch(buffer)) {
            EXPECT_EQ(file.GetBlockTag(), gknTag);
            for (uint32_t at = 0; at < buffer.GetFullness(); at += 4)
                elements[buffer.Address() + at / 4] = kclLoadBE32(buffer.Pointer() + at);
        }
        EXPECT_FALSE(file.IsMore()) << LastMessage();
        return elements;
    }

    boolean_t Check(const trKCLMemory& memory) {
        return kclTextMemoryCheck(&memory, m_in.c_str(), m_out.c_str());
    }

    TempDir m_folder;
    const std::string m_in = m_folder.Path("image.txt");
    const std::string m_out = m_folder.Path("out");
};

TEST_F(TextImage, TokensEndAtBlanksColonsAndComments) {
    Image("# one\n1:2 :: 3/ 4\r5\t0123456789#6\n\xE9 7");
    KSCFileText file(m_in.c_str());
    ASSERT_OK(file.OpenFor(KSCFile::keAccessRead));
    std::string tokens;
    for (char token[5]; FileTokenGet(token, sizeof token, file);)
        tokens += token + std::string("|");
    EXPECT_EQ(tokens, "1|:|2|:|:|3|5|0123|7|");
}

TEST_F(TextImage, BecomesPlainWordsInEitherOrderWithoutItsAddresses) {
    Image(": 0x10: 1 0x11223344 9 : : 3");
    ASSERT_OK(kclTextMemory32ToBinary(m_out.c_str(), m_in.c_str(), FALSE));
    EXPECT_EQ(ReadFile(m_out), (Bytes{0, 0, 0, 1, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 3}));
    ASSERT_OK(kclTextMemory32ToBinary(m_out.c_str(), m_in.c_str(), TRUE));
    EXPECT_EQ(ReadFile(m_out), (Bytes{1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 3, 0, 0, 0}));

    const Elements elements = Image(Runs{{0, 12288}, {20000, 1}});
    ASSERT_OK(kclTextMemory32ToBinary(m_out.c_str(), m_in.c_str(), FALSE));
    const Bytes bytes = ReadFile(m_out);
    ASSERT_EQ(bytes.size(), 49156u);
    EXPECT_EQ(kclLoadBE32(&bytes[49152]), elements.at(20000));
}

TEST_F(TextImage, ADataFileStartsABlockOnlyWhereTheAddressJumps) {
    Image("1 2  2: 3  8: 0x10: 4  0x20:");
    ASSERT_OK(ToDataFile(1));
    const auto words = static_cast<uint8_t>((FileHeaderSize() - 20) / 4);
    Bytes expected = {'K', 's', 'D', 'F', 1, 2, 3, 4, 0x12, 0x34, 5, 6, 7, 8};
    expected.insert(expected.end(), {0, static_cast<uint8_t>(words + 1), 0, 1, 0, words});
    const std::string label = grKCLCopyright.GetCopyrightLabel().Text();
    expected.insert(expected.end(), label.begin(), label.end());
    expected.resize(FileHeaderSize());
    for (const uint32_t word : {0x0A0B000C, 0, 1, 2, 3, 0x0A0B0004, 0x10, 4}) {
        expected.resize(expected.size() + 4);
        kclStoreBE32(&expected.back() - 3, word);
    }
    EXPECT_EQ(ReadFile(m_out), expected);
}

TEST_F(TextImage, PaddedAndContinuedSectorsReadBack) {
    // A sector of 1 KB holds a block header and 254 words. The first run leaves 4 bytes of its
    // sector and the second 8, the third fills two exactly, and the last needs a second sector.
    const uint32_t first = 253 - FileHeaderSize() / 4;
    const Elements elements = Image(Runs{{0, first}, {1000, 252}, {2000, 508}, {3000, 300}});
    ASSERT_OK(ToDataFile(1));

    const Bytes bytes = ReadFile(m_out);
    ASSERT_EQ(bytes.size(), 5 * 1024 + 8 + 46 * 4u);
    for (const size_t filler : {1020, 2040, 2044})
        EXPECT_EQ(kclLoadBE32(&bytes[filler]), 0xFFFFFFFF) << filler;
    const uint32_t addresses[] = {1000, 2000, 0xFFFFFFFF, 3000, 0xFFFFFFFF};
    for (size_t i = 0; i < std::size(addresses); ++i)
        EXPECT_EQ(kclLoadBE32(&bytes[(i + 1) * 1024 + 4]), addresses[i]) << i;
    EXPECT_EQ(FetchAll(), elements);
}

TEST_F(TextImage, ReadsBackWhereverTheReadersOwnSectorEnds) {
    // With sectors of 48 KB the second header moves across the reader's boundary at 32 KB. Sectors
    // of 32 KB get both paddings there.
    for (uint32_t left = 0; left <= 12; left += 4) {
        const uint32_t count = (32768 - FileHeaderSize() - 8 - left) / 4;
        for (const Runs& runs : {Runs{{0, count}}, Runs{{0, count}, {50000, 3}}}) {
            const Elements elements = Image(runs);
            for (const uint32_t sectorKB : {32, 48}) {
                ASSERT_OK(ToDataFile(sectorKB));
                EXPECT_TRUE(FetchAll() == elements) << left << " bytes left, " << sectorKB << " KB";
            }
        }
    }
}

TEST_F(TextImage, AConversionThatCannotFinishFails) {
    EXPECT_FAILS(ToDataFile(1), keErrorOpen);
    Image("1");
    EXPECT_FAILS(ToDataFile(0), keErrorInvalid);
    EXPECT_FAILS(ToDataFile(49), keErrorInvalid);
    EXPECT_FAILS(kclTextMemory32ToBinary("/dev/full", m_in.c_str(), FALSE), keErrorWrite);
    EXPECT_FAILS(kclTextMemory32ToBDF("/dev/full", m_in.c_str(), 0, 0, 0, 1, 0), keErrorWrite);
}

TEST_F(TextImage, LoadsAndChecksAMemoryOfEachWidth) {
    Image("1 0x100: 0xFEDCBA9876543210 0x101 : 2");
    const std::pair<uint32_t, uint64_t> cases[] = {
        {8, 0x10}, {16, 0x3210}, {32, 0x76543210}, {48, 0xBA9876543210}};
    for (const auto& [width, element] : cases) {
        SCOPED_TRACE(width);
        trKCLMemory memory = EmptyMemory(width);
        ASSERT_OK(kclTextMemoryWrite(&memory, m_in.c_str()));
        EXPECT_EQ(gElements, (Elements{{0, 1}, {0x100, element}, {0x101, 2}}));
        EXPECT_EQ(gWrites, (Runs{{0, 1}, {0x100, 2}}));
        EXPECT_OK(Check(memory));
        EXPECT_EQ(ReadText(m_out), "\n");

        memory.width -= 4;
        EXPECT_FAILS(Check(memory), keErrorVerify);
        gElements[0x100] &= (uint64_t{1} << memory.width) - 1;
        EXPECT_OK(Check(memory));
    }
}

TEST_F(TextImage, ACheckReportsEveryChangedElement) {
    const Elements elements = Image(Runs{{0, 12290}});
    const trKCLMemory memory = EmptyMemory(32);
    ASSERT_OK(kclTextMemoryWrite(&memory, m_in.c_str()));
    EXPECT_EQ(gWrites, (Runs{{0, 12288}, {12288, 2}}));
    EXPECT_TRUE(gElements == elements);
    EXPECT_OK(Check(memory));
    EXPECT_FALSE(kclTextMemoryCheck(&memory, m_in.c_str(), "/dev/full"));

    char summary[160];
    gElements[1] = 5;
    EXPECT_FAILS(Check(memory), keErrorVerify);
    kclSRSPrintf(summary, sizeof summary, 0xF000, "Microcode");
    EXPECT_EQ(LastExtra(), summary);

    gElements[12289] = 6;
    EXPECT_FAILS(Check(memory), keErrorVerify);
    kclSRSPrintf(summary, sizeof summary, 0xF001, 2, "Microcode");
    const std::string report = ReadText(m_out);
    const char* const lines[] = {"0x00000001: 0x00000005 != 0x9E3779B1",
                                 "0x00003001: 0x00000006 != ", summary};
    for (const char* line : lines)
        EXPECT_NE(report.find(line), std::string::npos) << report;
}

TEST_F(TextImage, NeedsAMemoryThatItCanReach) {
    Image("1 5: 2");
    trKCLMemory memory = EmptyMemory(8);
    memory.transfers8.write = [](uint32_t index, void*, uint32_t count) {
        gWrites.emplace_back(index, count);
        return kclFail(keErrorDevice);
    };
    EXPECT_FAILS(kclTextMemoryWrite(&memory, m_in.c_str()), keErrorDevice);
    EXPECT_EQ(gWrites.size(), 1u);

    for (const auto& [width, error] : {std::pair{9, keErrorUnsupported}, {49, keErrorBadSize}}) {
        memory.width = width;
        EXPECT_FAILS(kclTextMemoryWrite(&memory, m_in.c_str()), error);
        EXPECT_FAILS(Check(memory), error);
    }
}

}  // namespace
