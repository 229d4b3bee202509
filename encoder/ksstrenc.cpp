#include "common/ksstrenc.h"

#include <cstring>

#include "common/ksbuffer.h"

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
