#include "common/ksmemrng.h"

#include <algorithm>
#include <new>

#include "common/kserror.h"

// ---- KSCRingMemory ----

KSCRingMemory::KSCRingMemory(KSCMemory* backing)
    : KSCMemory(backing->Name().Text()), m_pBacking(backing), m_uSize(backing->Size()) {}

boolean_t KSCRingMemory::Get(void* data, uint32_t count) {
    if (!data || count == 0)
        return kclFail(keErrorRead);
    if (count > m_uFullness)
        return kclFail(keErrorEmpty);
    if (!Read(m_uHead, data, count))
        return FALSE;
    Discard(count);
    return TRUE;
}

boolean_t KSCRingMemory::Put(const void* data, uint32_t count) {
    if (!data || count == 0)
        return kclFail(keErrorWrite);
    if (count > m_uSize - m_uFullness)
        return kclFail(keErrorFull);
    if (!Write(m_uTail, data, count))
        return FALSE;
    TailAdvance(count);
    m_uFullness += count;
    return TRUE;
}

void KSCRingMemory::Discard(uint32_t count) {
    HeadAdvance(count);
    m_uFullness -= count;
}

void KSCRingMemory::HeadAdvance(uint32_t count) {
    m_uHead = Advanced(m_uHead, count);
}

void KSCRingMemory::TailAdvance(uint32_t count) {
    m_uTail = Advanced(m_uTail, count);
}

uint32_t KSCRingMemory::Advanced(uint32_t position, uint32_t count) const {
    const uint32_t toEnd = m_uSize - position;
    return count < toEnd ? position + count : count - toEnd;
}

// Calls `transfer(position, bytes done, bytes in this run)` for each stretch without a wrap.
template <class Function>
boolean_t KSCRingMemory::ForEachRun(uint32_t count, Function transfer) {
    if (m_uSize == 0)
        return kclFail(keErrorSeek);
    for (uint32_t done = 0, position = Tell(); done < count; position = 0) {
        const uint32_t run = std::min(count - done, m_uSize - position);
        if (!transfer(position, done, run))
            return FALSE;
        done += run;
    }
    return TRUE;
}

boolean_t KSCRingMemory::EvRead(void* data, uint32_t count) {
    return ForEachRun(count, [&](uint32_t position, uint32_t done, uint32_t run) {
        return m_pBacking->Read(position, static_cast<uint8_t*>(data) + done, run);
    });
}

boolean_t KSCRingMemory::EvWrite(const void* data, uint32_t count) {
    return ForEachRun(count, [&](uint32_t position, uint32_t done, uint32_t run) {
        return m_pBacking->Write(position, static_cast<const uint8_t*>(data) + done, run);
    });
}

// ---- KSCPacketMemory ----

KSCPacketMemory::KSCPacketMemory(uint32_t packetSize, KSCMemory* backing)
    : KSCRingMemory(backing), m_uPacketSize(packetSize) {
    KSCPacketMemory::Init();
}

boolean_t KSCPacketMemory::Init() {
    if (m_pZeroPacket || m_uPacketSize == 0)
        return TRUE;
    m_pZeroPacket.reset(new (std::nothrow) uint8_t[m_uPacketSize]());
    return m_pZeroPacket ? TRUE : kclFail(keErrorNoMemory);
}

boolean_t KSCPacketMemory::Get(void* data, uint32_t) {
    return KSCRingMemory::Get(data, m_uPacketSize);
}

boolean_t KSCPacketMemory::Put(const void* data, uint32_t) {
    return KSCRingMemory::Put(data, m_uPacketSize);
}

void KSCPacketMemory::HeadAdvance(uint32_t) {
    KSCRingMemory::HeadAdvance(m_uPacketSize);
}

void KSCPacketMemory::TailAdvance(uint32_t) {
    KSCRingMemory::TailAdvance(m_uPacketSize);
}

boolean_t KSCPacketMemory::ZeroPut(uint32_t count) {
    for (; count > 0; --count) {
        if (!Put(m_pZeroPacket.get(), m_uPacketSize))
            return FALSE;
    }
    return TRUE;
}

void KSCPacketMemory::Drop(uint32_t count) {
    for (; count > 0 && GetFullness() > 0; --count)
        Discard(m_uPacketSize);
}
