// Text memory images. Input: the memory's width, the sector size, how often to repeat the text, the
// text.
#include <fstream>
#include <iterator>
#include <map>

#include "common/kstextmem.h"
#include "support/datafile.h"

namespace {

constexpr uint32_t gknDataID = 0x54455354;
constexpr uint32_t gknBufferSize = 4096;

// Enough to fill a work area.
constexpr size_t gknRepeatedSizeMax = 26000;

// The memory that the images are loaded into, with one entry per element whatever the width. It is
// global because the callbacks get an index but no pointer to a context.
std::map<uint32_t, uint32_t> gMemory;

template <class Element>
boolean_t Write(uint32_t index, void* buffer, uint32_t count) {
    for (const Element& element : std::span(static_cast<Element*>(buffer), count)) {
        // A 48-bit element keeps just its lower part, as the map holds 32 bits; get48 widens it
        // again from there.
        if constexpr (std::is_same_v<Element, UINT48>)
            gMemory[index++] = element.lower;
        else
            gMemory[index++] = element;
    }
    return TRUE;
}

uint32_t Get(uint32_t index) {
    // An element not yet written reads as 0, and the lookup adds it to the map.
    return gMemory[index];
}

void LoadAndCheck(const char* image, uint32_t width) {
    gMemory.clear();
    const trKCLMemory memory{
        .width = width,
        .get8 = Get,
        .get16 = Get,
        .get32 = Get,
        .get48 = [](uint32_t index, UINT48* element) { *element = UINT48::From(Get(index)); },
        .transfers8 = {.write = Write<uint8_t>},
        .transfers16 = {.write = Write<uint16_t>},
        .transfers32 = {.write = Write<uint32_t>},
        .transfers48 = {.write = Write<UINT48>},
    };
    Require(kclTextMemoryWrite(&memory, image), "any image loads");
    // Has to follow the write, whose elements it reads back through the same callbacks. Unlike the
    // load, it is not required to succeed.
    Succeeded(kclTextMemoryCheck(&memory, image, ScratchPath("report").c_str()));
}

void Convert(const char* image, uint32_t sectorKB, Budget budget) {
    const std::string words = ScratchPath("words");
    const std::string blocks = ScratchPath("blocks");
    Require(kclTextMemory32ToBinary(words.c_str(), image, FALSE) &&
                kclTextMemory32ToBDF(blocks.c_str(), image, gknDataID, 0, 0, sectorKB, 1),
            "any image converts");

    std::ifstream file(words, std::ios::binary);
    // Both files come from one image, so the data read back from the blocks must equal the plain
    // words whatever the sector size.
    Require(ReadBlocks(blocks, gknDataID, gknBufferSize, budget) ==
                Bytes(std::istreambuf_iterator<char>(file), {}),
            "the data file holds the image's words");
}

}  // namespace

void Fuzz(Input input) {
    // The order of these reads is the layout of the input, so changing it gives stored inputs
    // another meaning. Widths 1, 13 and 40 match none of the four access sizes.
    const uint32_t width = input.OneOf<uint32_t>({32, 1, 8, 13, 16, 40, 48});
    const uint32_t sectorKB = input.OneOf<uint32_t>({32, 1, 2, 3, 48});
    // From 1 to 256: the sum is an int, so a byte of 255 does not wrap to 0.
    const size_t copies = input.Byte() + 1;
    const Bytes bytes = Repeated(input.Rest(), copies, gknRepeatedSizeMax);
    const std::string image = ScratchFile("image", bytes);

    LoadAndCheck(image.c_str(), width);
    Convert(image.c_str(), sectorKB, Budget(bytes.size()));
}
