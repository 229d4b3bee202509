// Binary data files. Input: buffer size, how many filler bytes to put where, the file.
#include "support/datafile.h"

namespace {

constexpr uint32_t gknLargeBuffer = 65536;

uint32_t DataIDOf(View file) {
    Input header(file);
    header.Take(sizeof KSCFileBinaryData::gknFileID);
    return header.Number(4);
}

}  // namespace

void Fuzz(Input input) {
    const uint32_t bufferSize = input.OneOf<uint32_t>({4096, 4, 7, 64});

    // The filler lets a short input reach the end of a sector.
    const uint32_t fillerSize = input.Number(2);
    const View head = input.Take(input.Byte());
    const View tail = input.Rest();
    Bytes bytes(head.begin(), head.end());
    bytes.resize(head.size() + fillerSize, 0xFF);
    bytes.insert(bytes.end(), tail.begin(), tail.end());

    const std::string name = ScratchFile("data", bytes);
    const Budget budget(bytes.size());
    const auto data = ReadBlocks(name, DataIDOf(bytes), bufferSize, budget);
    Require(!data || data->size() <= bytes.size(), "no data is made up");
    Require(ReadBlocks(name, DataIDOf(bytes), gknLargeBuffer, budget) == data,
            "the result is the same whatever the buffer's size");
}
