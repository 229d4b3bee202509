#include "common/ksringbuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "common/kserror.h"

namespace {

constexpr uint32_t gknDefaultGrowSteps = 8;

std::unique_ptr<uint8_t[]> NewStorage(uint32_t size) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

}  // namespace

// ---- KSCRingBuffer ----

KSCRingBuffer::KSCRingBuffer(uint32_t initial, uint32_t maximum, uint32_t grow)
    : m_pData(NewStorage(initial)), m_uSize(initial), m_uHalf(initial / 2) {
    Bound(initial, maximum, grow);
}

boolean_t KSCRingBuffer::I_KSCRingBuffer() {
    if (!m_pData)
        m_pData = NewStorage(m_uSize);
    return m_pData ? TRUE : kclFail(keErrorNoMemory);
}

void KSCRingBuffer::Bound(uint32_t initial, uint32_t maximum, uint32_t grow) {
    m_uMaximumSize = std::max(initial, maximum);
    m_uGrowStep = grow ? grow : std::max((m_uMaximumSize - initial) / gknDefaultGrowSteps, 1U);
}

boolean_t KSCRingBuffer::Enlarge() {
    if (m_uSize >= m_uMaximumSize || m_uGrowStep > std::numeric_limits<uint32_t>::max() - m_uSize)
        return FALSE;
    auto larger = NewStorage(m_uSize + m_uGrowStep);
    if (!larger)
        return FALSE;
    Peek(larger.get(), m_uFullness);
    m_pData = std::move(larger);
    m_uSize += m_uGrowStep;
    m_uReadIndex = 0;
    return TRUE;
}

void KSCRingBuffer::Reset() {
    m_uFullness = 0;
    m_uReadIndex = 0;
    m_uLost = 0;
}

boolean_t KSCRingBuffer::Put(uint8_t byte) {
    return Store(&byte, 1);
}

boolean_t KSCRingBuffer::Get(uint8_t* byte) {
    *byte = 0;
    return Take(byte, 1) == 1;
}

boolean_t KSCRingBuffer::Write(const void* data, uint32_t count) {
    return Store(static_cast<const uint8_t*>(data), count) ? TRUE : kclFail(keErrorFull);
}

boolean_t KSCRingBuffer::Read(void* data, uint32_t count) {
    return Take(static_cast<uint8_t*>(data), count) == count ? TRUE : kclFail(keErrorEmpty);
}

int KSCRingBuffer::ReadPartial(void* data, uint32_t count) {
    const uint32_t most = std::numeric_limits<int>::max();
    return static_cast<int>(Take(static_cast<uint8_t*>(data), std::min(count, most)));
}

boolean_t KSCRingBuffer::Contains(uint8_t byte) const {
    if (m_uFullness == 0)
        return FALSE;
    const uint32_t beforeEnd = std::min(m_uFullness, m_uSize - m_uReadIndex);
    return memchr(&m_pData[m_uReadIndex], byte, beforeEnd) ||
           memchr(m_pData.get(), byte, m_uFullness - beforeEnd);
}

bool KSCRingBuffer::Store(const uint8_t* bytes, uint32_t count) {
    while (count > 0) {
        if (!m_pData || ((IsFull() || m_uFullness == m_uSize) && !Enlarge())) {
            ++m_uLost;
            return false;
        }
        const uint32_t writeIndex = IndexAfter(m_uFullness);
        const uint32_t run = std::min({count, m_uSize - m_uFullness, m_uSize - writeIndex});
        memcpy(&m_pData[writeIndex], bytes, run);
        m_uFullness += run;
        bytes += run;
        count -= run;
    }
    return true;
}

uint32_t KSCRingBuffer::Take(uint8_t* bytes, uint32_t count) {
    count = std::min(count, m_uFullness);
    if (count == 0 || IsEmpty())
        return 0;
    Peek(bytes, count);
    m_uReadIndex = IndexAfter(count);
    m_uFullness -= count;
    return count;
}

// Copies the oldest `count` bytes, which the ring must hold.
void KSCRingBuffer::Peek(uint8_t* bytes, uint32_t count) const {
    const uint32_t beforeEnd = std::min(count, m_uSize - m_uReadIndex);
    std::copy_n(m_pData.get() + m_uReadIndex, beforeEnd, bytes);
    std::copy_n(m_pData.get(), count - beforeEnd, bytes + beforeEnd);
}

// The index that lies `count` bytes after the oldest.
uint32_t KSCRingBuffer::IndexAfter(uint32_t count) const {
    const uint32_t toEnd = m_uSize - m_uReadIndex;
    return count < toEnd ? m_uReadIndex + count : count - toEnd;
}

// ---- KSCRingBufferText ----

boolean_t KSCRingBufferText::Putc(char character) {
    return Put(static_cast<uint8_t>(character));
}

boolean_t KSCRingBufferText::Getc(char* character) {
    return Get(reinterpret_cast<uint8_t*>(character));
}

int KSCRingBufferText::Gets(char* buffer, uint32_t size) {
    if (!buffer || size == 0)
        return 0;
    uint32_t length = 0;
    if (Fullness() >= size || Contains('\n')) {
        for (char character = 0; character != '\n' && Getc(&character);) {
            if (length < size - 1)
                buffer[length++] = character;
        }
    }
    buffer[length] = '\0';
    return static_cast<int>(length);
}
