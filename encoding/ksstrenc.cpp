#include "common/ksstrenc.h"

#include <cstring>
#include <vector>

#include "common/ksalloc.h"
#include "common/ksbuffer.h"
#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksmemory.h"

KSCMPEGStreamEncoder::~KSCMPEGStreamEncoder() = default;

boolean_t KSCMPEGStreamEncoder::IsA(teKSClassID id) const {
    return KSCProcessor::IsA(id) || KSCTransportControllable::IsA(id);
}

teKSClassID KSCMPEGStreamEncoder::GetClassID() const {
    return keClassNone;
}

void KSCMPEGStreamEncoder::SetMap(const uint32_t* words, uint32_t count) {
    for (uint32_t index = 0; words && index < count; ++index)
        SetMapEntry(index, words[index]);
}

void KSCMPEGStreamEncoder::SetMap(const KSCBuffer& words) {
    const uint32_t count = words.Pointer() ? words.Size() / sizeof(uint32_t) : 0;
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t word = 0;
        std::memcpy(&word, words.Pointer() + index * sizeof word, sizeof word);
        SetMapEntry(index, word);
    }
}

boolean_t KSCMPEGStreamEncoder::WriteImageBlock(uint32_t tag, KSCBuffer& block) {
    const std::span<const uint8_t> bytes = block.Content();
    if (bytes.empty())
        return TRUE;
    KSCMemory* const memory = GetDownloadImageMemory(tag);
    if (!memory || bytes.size() % sizeof(uint32_t) != 0 ||
        uint64_t{block.Address()} + bytes.size() / sizeof(uint32_t) > memory->Size())
        return kclFail(keErrorBadImage);

    std::vector<uint32_t> words;
    if (!kclTryAlloc([&] { words.resize(bytes.size() / sizeof(uint32_t)); }))
        return kclFail(keErrorNoMemory);
    for (size_t index = 0; index < words.size(); ++index)
        words[index] = kclLoadBE32(&bytes[index * sizeof(uint32_t)]);
    if (!memory->Write(block.Address(), words.data(), block.GetFullness()))
        return FALSE;
    block.MarkEmpty();
    return TRUE;
}
