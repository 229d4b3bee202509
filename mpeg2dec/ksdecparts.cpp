/*
 * Carries data between host memory and the board in 32-bit words, to and from the board's SRAM one
 * at a time, and into its FIFO in bursts. SRAM transfers check the host memory, then walk word by
 * word from the current position. The FIFO is written in big-endian order and keeps its own count
 * of bytes, which returns to zero on a reset or when the board reports it empty.
 */
#include "mpeg2dec/ksdecparts.h"

#include <cstring>

#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksmem.h"
#include "common/ksnumber.h"
#include "ksdecwait.h"

namespace {

constexpr uint32_t gknDrainMilliseconds = 1000;

// Copied with memcpy, because the data may start at an address not aligned for a word. The order
// stays the host's, unlike in CFIFO::Write.
uint32_t HostWordAt(const void* data, uint32_t index) {
    uint32_t word = 0;
    std::memcpy(&word, static_cast<const uint8_t*>(data) + index * gknDecoderWordSize,
                gknDecoderWordSize);
    return word;
}

}  // namespace

boolean_t KSCMPEG2DecoderDevice::Ci960::SetControl(teDecoderSRA value) {
    ChangeSRA(keSRAControl, value);
    return TRUE;
}

// ---- CSRAM ----

uint32_t KSCMPEG2DecoderDevice::CSRAM::Value32Read(uint32_t index) {
    // The index counts words and Address takes bytes, so index 3 is byte 12.
    Address(index * gknDecoderWordSize);
    return Value();
}

void KSCMPEG2DecoderDevice::CSRAM::Value32Write(uint32_t index, uint32_t value) {
    Address(index * gknDecoderWordSize);
    Value(value);
}

boolean_t KSCMPEG2DecoderDevice::CSRAM::EvRead(void* data, uint32_t count) {
    if (!kclMemIsDataWritable(data, count))
        return kclFail(keErrorWrite);
    // The count is in bytes and Tell() in words: 8 bytes at position 100 are words 100 and 101.
    for (uint32_t index = 0; index < count / gknDecoderWordSize; ++index) {
        const uint32_t word = Value32Read(Tell() + index);
        std::memcpy(static_cast<uint8_t*>(data) + index * gknDecoderWordSize, &word,
                    gknDecoderWordSize);
    }
    return TRUE;
}

boolean_t KSCMPEG2DecoderDevice::CSRAM::EvWrite(const void* data, uint32_t count) {
    if (!kclMemIsDataReadable(data, count))
        return kclFail(keErrorRead);
    for (uint32_t index = 0; index < count / gknDecoderWordSize; ++index)
        Value32Write(Tell() + index, HostWordAt(data, index));
    return TRUE;
}

boolean_t KSCMPEG2DecoderDevice::CSRAM::EvVerify(const void* data, uint32_t count) {
    if (!kclMemIsDataReadable(data, count))
        return kclFail(keErrorRead);
    for (uint32_t index = 0; index < count / gknDecoderWordSize; ++index) {
        const uint32_t address = Tell() + index;
        if (!kclValue32Verify(address, Value32Read(address), HostWordAt(data, index)))
            return FALSE;
    }
    return TRUE;
}

// ---- CFIFO ----

void KSCMPEG2DecoderDevice::CFIFO::Reset() {
    m_uFill = 0;
    ChangeSRB(keSRBFIFOEnable, 0);
    ChangeSRB(0, keSRBFIFOEnable);
}

// A partly drained FIFO still reports the full amount written, since the count falls back only on
// empty.
uint32_t KSCMPEG2DecoderDevice::CFIFO::Fullness() {
    if (IsEmpty())
        m_uFill = 0;
    return m_uFill;
}

boolean_t KSCMPEG2DecoderDevice::CFIFO::Write(const void* data, uint32_t count) {
    if (!kclMemIsDataReadable(data, count))
        return kclFail(keErrorRead);
    // The limit is the whole FIFO and not the room left in it, so a caller has to wait until it is
    // empty.
    if (count > Size())
        return kclFail(keErrorFull);

    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t words = 0;
    for (; words < count / gknDecoderWordSize; ++words, bytes += gknDecoderWordSize)
        m_burst[words] = kclLoadBE32(bytes);
    // Zeros fill up the last word: 10 bytes go out as three words, while the fill grows by 10.
    if (const uint32_t rest = count % gknDecoderWordSize) {
        uint8_t padded[gknDecoderWordSize] = {};
        std::memcpy(padded, bytes, rest);
        m_burst[words++] = kclLoadBE32(padded);
    }
    BlockOutpdw(m_burst.data(), words, keDecRegFIFO);
    m_uFill += count;
    return TRUE;
}

boolean_t KSCMPEG2DecoderDevice::CFIFO::WaitEmpty() {
    if (!kclPollBoard(gknDrainMilliseconds, [this] { return IsEmpty(); }))
        return kclFail(keErrorHardwareTimeout);
    m_uFill = 0;
    return TRUE;
}
