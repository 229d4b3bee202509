/*
 * Passes buffer descriptors from the application to the feed through a ring of slots, with the one
 * being fed held outside the slots as the current one. The end of the stream travels through the
 * ring as a marker in its turn.
 */
#include "mpeg2dec/ksdecring.h"

#include <utility>

boolean_t KSCMPEG2DecoderDevice::CRingBuffer::PutBuffer(KSCBuffer::trBuffer* descriptor) {
    const std::lock_guard lock(m_lock);
    if (IsFull())
        return FALSE;
    m_slots[m_uHead] = descriptor;
    m_uHead = (m_uHead + 1) % gknSlots;
    if (descriptor == EndOfStream())
        m_bEOS = true;
    return TRUE;
}

KSCBuffer::trBuffer* KSCMPEG2DecoderDevice::CRingBuffer::GetBuffer() {
    const std::lock_guard lock(m_lock);
    if (m_uTail == m_uHead) {
        // The end mark lasts until the slots run empty, and HasRoom answers false until then.
        m_bEOS = false;
        return m_pCurrent = nullptr;
    }
    KSCBuffer::trBuffer* taken = std::exchange(m_slots[m_uTail], nullptr);
    m_uTail = (m_uTail + 1) % gknSlots;
    return m_pCurrent = taken;
}

// Starts with the current buffer, which has already left the slots. The marker is passed over
// without being marked empty.
void KSCMPEG2DecoderDevice::CRingBuffer::FreeBuffers() {
    do {
        if (KSCBuffer::trBuffer* descriptor = GetCurrentData())
            KSCBuffer(descriptor).MarkEmpty();
    } while (GetBuffer());
}

KSCBuffer::trBuffer* KSCMPEG2DecoderDevice::CRingBuffer::GetCurrentData() const {
    KSCBuffer::trBuffer* current = m_pCurrent;
    return current == EndOfStream() ? nullptr : current;
}

bool KSCMPEG2DecoderDevice::CRingBuffer::HasRoom() const {
    const std::lock_guard lock(m_lock);
    return !m_bEOS && !IsFull();
}
