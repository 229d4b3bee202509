/*
 * Supplies the simulated board, its data files and its input for decoder tests, and turns the
 * board's message log into short lists that a test can compare. Taking messages empties the log,
 * whereas counting leaves it alone.
 */
#include "support/decoderrig.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/ksextract.h"
#include "support/errors.h"

// GoogleTest finds this by its name and argument type and uses it in failure texts, as in 5(7), or
// just 5 without a value.
void PrintTo(const KSCSimDecoder::trMessage& message, std::ostream* out) {
    *out << message.id;
    if (message.value)
        *out << '(' << *message.value << ')';
}

// Runs when the test's board goes away, so a breach of protocol fails even a test that never asks
// for one.
CheckedDecoderBoard::~CheckedDecoderBoard() {
    EXPECT_EQ(GetViolations(), std::vector<std::string>{});
}

BoardMessages CheckedDecoderBoard::TakeCommands() {
    using namespace simdec;
    static const std::set<uint32_t> chatter{
        keMsgAudioData, keMsgMultiplexedData, keMsgVideoData,   keMsgHardwareState,
        keMsgTime,      keMsgVideoSize,       keMsgVideoStatus, keMsgGenlockDelay};
    BoardMessages messages = GetMessages();
    // Clears the whole log, so the messages filtered out below are gone for later calls too.
    ClearMessages();
    std::erase_if(messages, [](const trMessage& message) { return chatter.contains(message.id); });
    return messages;
}

BoardMessages CheckedDecoderBoard::TakeCommands(const std::set<uint32_t>& ids) {
    BoardMessages messages = GetMessages();
    ClearMessages();
    std::erase_if(messages, [&](const trMessage& message) { return !ids.contains(message.id); });
    return messages;
}

size_t CheckedDecoderBoard::Count(uint32_t id) const {
    const BoardMessages messages = GetMessages();
    return std::count_if(messages.begin(), messages.end(),
                         [id](const trMessage& message) { return message.id == id; });
}

DecoderRig::DecoderRig(uint32_t slot, KSCProduct::tkeType product, uint32_t revision)
    : board(slot, product, revision),
      homeVariable(KSCMPEGDecoder::gkszHomeVariable, home.Path().c_str()) {
    // The directory must exist before the board's files are written into it.
    std::filesystem::create_directory(home.Path("sys"));
    EXPECT_OK(KSCSimDecoder::WriteDataFiles(home.Path("sys")));
}

DecoderInput::DecoderInput(KSCMPEGDecoder& decoder, const std::string& path, uint32_t bufferCount,
                           uint32_t bufferSize)
    : stream(kscNewByAutoDetect(path.c_str(), bufferCount, bufferSize)),
      reader(path.c_str(), FALSE) {
    EXPECT_OK(reader.AttachOut(stream.get(), nullptr) && decoder.AttachIn(stream.get(), nullptr));
}

// The range must lie within the bytes, as nothing is clipped here.
Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    return {bytes.begin() + from, bytes.begin() + from + count};
}

// Rounds up to a multiple of 4: 5 bytes become 8, while 8 stay 8 and none stay none.
Bytes WordPadded(Bytes bytes) {
    bytes.resize((bytes.size() + 3) / 4 * 4);
    return bytes;
}

testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
    if (actual == expected)
        return testing::AssertionSuccess();
    // Stops at the end of the shorter string. If 10 bytes match the start of 12, the strings part
    // at byte 10.
    const auto parting =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first;
    return testing::AssertionFailure() << actual.size() << " bytes for " << expected.size()
                                       << ", differing from byte " << parting - actual.begin();
}
