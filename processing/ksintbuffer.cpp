#include "common/ksintbuffer.h"

#include <limits>

#include "common/ksbyteorder.h"
#include "common/ksfilbin.h"

namespace {

// 0 when the size does not fit in 32 bits.
uint32_t AreaSize(uint32_t count, uint32_t bits) {
    const uint64_t size = (uint64_t{bits} + 7) / 8 * count;
    return size <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(size) : 0;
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
