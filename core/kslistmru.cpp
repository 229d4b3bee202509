#include "common/kslistmru.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/kserror.h"
#include "common/ksfiltxt.h"
#include "common/ksstrans.h"

namespace {

constexpr uint32_t gknLengthSize = sizeof(uint32_t);
constexpr uint32_t gknOverhead = 2 * gknLengthSize;

std::string_view ContentOf(const uint8_t* entry) {
    uint32_t length = 0;
    std::memcpy(&length, entry, gknLengthSize);
    return {reinterpret_cast<const char*>(entry) + gknLengthSize, length};
}

const uint8_t* Behind(const uint8_t* entry) {
    return entry + ContentOf(entry).size() + gknOverhead;
}

bool BeginsWith(std::string_view content, const char* prefix, uint32_t length) {
    // Where `length` reaches beyond the prefix, its terminator has to match too.
    const size_t compared = std::min<size_t>(strnlen(prefix, length) + 1, length);
    return content.size() >= length &&
           std::equal(prefix, prefix + compared, content.begin(),
                      [](char a, char b) { return kclCharCaseICmp(a, b) == 0; });
}

}  // namespace

void KSCListMRU::Reset() {
    KSCBuffer::Reset();
    m_uCount = 0;
    m_uPosition = 0;
}

boolean_t KSCListMRU::Put(const void* data, uint32_t length) {
    if (!data && length > 0)
        return kclFail(keErrorBadArgument);
    if (Size() < gknOverhead || length > Size() - gknOverhead)
        return kclFail(keErrorFull);
    if (m_uMaxEntries == 0)
        return TRUE;
    while (Size() - GetFullness() < length + gknOverhead || m_uCount >= m_uMaxEntries)
        DropOldest();

    uint8_t* entry = Pointer() + GetFullness();
    std::memcpy(entry, &length, gknLengthSize);
    std::copy_n(static_cast<const uint8_t*>(data), length, entry + gknLengthSize);
    std::memcpy(entry + gknLengthSize + length, &length, gknLengthSize);
    Full(GetFullness() + length + gknOverhead);
    m_uPosition = m_uCount++;
    return TRUE;
}

void KSCListMRU::DropOldest() {
    const uint8_t* second = Behind(Pointer());
    Full(GetFullness() - static_cast<uint32_t>(second - Pointer()));
    std::memmove(Pointer(), second, GetFullness());
    --m_uCount;
}

boolean_t KSCListMRU::TextPut(const char* text) {
    text = text ? text : "";
    return Put(text, static_cast<uint32_t>(std::strlen(text) + 1));
}

uint32_t KSCListMRU::Get(void* out, uint32_t size) {
    if (m_uCount == 0 || !out)
        return 0;
    m_uPosition = std::min(m_uPosition, m_uCount - 1);
    return static_cast<uint32_t>(ContentOf(AtPos(m_uPosition)).copy(static_cast<char*>(out), size));
}

const uint8_t* KSCListMRU::AtPos(uint32_t index) const {
    if (m_uCount == 0)
        return nullptr;
    const uint8_t* entry = Pointer();
    for (index = std::min(index, m_uCount - 1); index > 0; --index)
        entry = Behind(entry);
    return entry;
}

boolean_t KSCListMRU::TextSearch(const char* prefix, uint32_t length) {
    prefix = prefix ? prefix : "";
    if (length == gknWholeText)
        length = static_cast<uint32_t>(std::strlen(prefix));
    uint32_t index = m_uPosition;
    for (uint32_t tried = 0; tried < m_uCount; ++tried) {
        index = (index == 0 || index >= m_uCount ? m_uCount : index) - 1;
        if (BeginsWith(ContentOf(AtPos(index)), prefix, length)) {
            m_uPosition = index;
            return TRUE;
        }
    }
    return FALSE;
}

boolean_t KSCListMRU::TextSave(const char* fileName) const {
    KSCFileText file(fileName);
    if (!file.OpenFor(KSCFile::keAccessWrite))
        return FALSE;
    const uint8_t* entry = Pointer();
    for (uint32_t i = 0; i < m_uCount; ++i, entry = Behind(entry)) {
        for (const char c : ContentOf(entry)) {
            if (kclCharIsPrintable(c))
                file.Putc(c);
        }
        file.Putc('\n');
    }
    return file.EvClose();
}

boolean_t KSCListMRU::TextLoad(const char* fileName, char* buffer, uint32_t size) {
    Reset();
    if (m_uMaxEntries == 0 || !buffer || size < 2)
        return TRUE;
    const KSCErrorProbe probe;
    KSCFileText file(fileName);
    if (!file.OpenFor(KSCFile::keAccessRead))
        return TRUE;
    while (file.Gets(buffer, size) != KSCFileText::gknNoLine) {
        if (*buffer)
            TextPut(buffer);
    }
    return TRUE;
}
