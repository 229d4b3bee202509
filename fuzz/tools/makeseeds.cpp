// Writes the seeds that no sample file can give into the folders "words" and "channel" of the
// current directory.
#include <fstream>

#include "common/ksbyteorder.h"
#include "common/kschannelmgr.h"
#include "support/persistent.h"

// The support code expects a target.
void Fuzz(Input) {}

namespace {

using Message = KSCChannelMgr::KSCChannelMessage;

void WriteSeed(const std::string& name, size_t choice, const Bytes& bytes) {
    std::ofstream file(name, std::ios::binary);
    file.put(static_cast<char>(choice));
    file.write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    Require(file.flush().good(), "a seed can be written");
}

void WriteWords() {
    for (size_t index = 0; index < gknPersistentClasses; ++index) {
        WithPersistentClass(index, [index]<class T>(T& object) {
            if constexpr (std::is_same_v<T, KSCMPEGVideoEncoderFilterList>)
                Require(object.Add(KSCMPEGVideoEncoderFilter()), "a filter can be listed");
            WriteSeed("words/" + std::to_string(index), index, WordsOf(object));
        });
    }
}

// One peer connects to both channels, asks one for data, feeds the other, and leaves.
void WriteConversation(const char* name, void (*store)(uint8_t*, uint32_t)) {
    constexpr uint8_t peer = 1;
    constexpr uint32_t supplier = 1;
    constexpr uint32_t receiver = 2;
    constexpr uint32_t count = 16;
    const Message messages[] = {
        {Message::keMsgAvailable, 7, Message::gknBroadcast},
        {Message::keMsgRequest, 7, supplier},
        {Message::keMsgConnect, 8, receiver},
        {Message::keMsgData, 8, receiver},
        {Message::keMsgEndOfStream, 8, receiver},
        {Message::keMsgDisconnect, 7, supplier},
    };

    Bytes bytes;
    for (Message message : messages) {
        message.SetWord(Message::keWordCount, count);
        bytes.push_back(peer);
        for (uint32_t word = 0; word < Message::gknWords; ++word) {
            bytes.resize(bytes.size() + sizeof word);
            store(&bytes[bytes.size() - sizeof word], message.GetWord(Message::teWord(word)));
        }
        // Zeros serve as data, as unlimited transfers and as steps without a message.
        bytes.resize(bytes.size() + count + 4);
    }
    WriteSeed(name, 0, bytes);
}

}  // namespace

int main() {
    WriteWords();
    WriteConversation("channel/little-endian", kclStoreLE32);
    WriteConversation("channel/big-endian", kclStoreBE32);
}
