#include "common/ksintbuffer.h"

#include <cstring>
#include <limits>
#include <vector>

#include "common/ksalloc.h"
#include "common/ksbyteorder.h"
#include "common/ksfilbin.h"
#include "common/kstable.h"

namespace {

// 0 when the size does not fit in 32 bits.
uint32_t AreaSize(uint32_t count, uint32_t bits) {
    const uint64_t size = (uint64_t{bits} + 7) / 8 * count;
    return size <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(size) : 0;
}

// Goes through an array of its own, since the buffer's area need not be aligned for `Value`.
template <class Value>
bool LoadElements(KSCTableText& table, KSCBuffer& buffer, const char* section) {
    const uint32_t count = buffer.Size() / sizeof(Value);
    std::vector<Value> values;
    if (!kclTryAlloc([&] { values.resize(count); }))
        return kclFail(keErrorNoMemory);
    const bool loaded = table.Load(values.data(), count, section);
    if (count > 0)
        memcpy(buffer.Pointer(), values.data(), count * sizeof(Value));
    return loaded;
}

}  // namespace

KSCIntBuffer::KSCIntBuffer(uint32_t count, uint32_t bits)
    : KSCBuffer(AreaSize(count, bits)), m_uBits(bits) {}

KSCIntBuffer::KSCIntBuffer(void* data, uint32_t count, uint32_t bits)
    : KSCBuffer(data, AreaSize(count, bits), FALSE), m_uBits(bits) {}

uint32_t KSCIntBuffer::GetElementSize() const {
    return AreaSize(1, m_uBits);
}

void KSCIntBuffer::EndianSwap() {
    m_bNative = !m_bNative;
    if (GetElementSize() != sizeof(uint32_t))
        return;
    for (auto rest = Content(); rest.size() >= sizeof(uint32_t);
         rest = rest.subspan(sizeof(uint32_t)))
        kclStoreLE32(rest.data(), kclLoadBE32(rest.data()));
}

void KSCIntBuffer::EndianFix() {
    if (!m_bNative)
        EndianSwap();
}

boolean_t KSCIntBuffer::GetFrom(KSCFileBinary* file) {
    if (!KSCBuffer::GetFrom(file))
        return FALSE;

    // The words of an asynchronous file cannot be reversed before they have arrived.
    if (!m_bNative) {
        file->WaitForAllRequests();
        if (file->HasError())
            return FALSE;
    }
    EndianFix();
    return TRUE;
}

// A text table lies a room above the buffers, so it learns of their words here.
boolean_t KSCTableText::Load(KSCIntBuffer& buffer, const char* section) {
    KSCBuffer& area = buffer;
    if (buffer.GetElementSize() == sizeof(uint8_t))
        return Load(area, section);
    // Full from address 0, as the byte-wise `Load` leaves it, whatever the width.
    area.Address(0);
    area.Full(area.Size());
    switch (buffer.GetElementSize()) {
    case sizeof(uint16_t):
        return LoadElements<uint16_t>(*this, area, section);
    case sizeof(uint32_t):
        return LoadElements<uint32_t>(*this, area, section);
    default:
        return FALSE;
    }
}
