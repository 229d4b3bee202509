/*
 * Passes command bytes to the DSP through one hardware FIFO, and moves the encoded stream from
 * another into a ring in memory. Prefetch fills the ring and advances the write index, while
 * ReadPartial drains it and advances the read index. Flush asks for the end: once
 * gknEndMilliseconds have passed, Prefetch empties the hardware FIFO, appends the trailing bits
 * held in the DSP's RAM and sets m_bEOS. An overflow stops the filling until Reset.
 */
#include "common/ksaudfifo.h"

#include <algorithm>

#include "common/ksbits.h"
#include "common/ksdevcpu.h"
#include "common/kserror.h"
#include "common/ksmem.h"
#include "common/ksmpgsyntax.h"
#include "common/ksmpgtime.h"
#include "common/ksstartcode.h"

namespace {

constexpr uint32_t gknFIFOWordSize = 2;
constexpr uint32_t gknTrailingBitsMax = 32;

}  // namespace

// ---- Commands to the DSP ----

KSCMPEGAudioEncoderDevice::CMessageFIFO::CMessageFIFO(CAudioDeviceInterface* board)
    : m_pBoard(board) {
    KSCMPEGAudioEncoderDevice::CMessageFIFO::Reset();
}

void KSCMPEGAudioEncoderDevice::CMessageFIFO::Reset() {
    m_pBoard->FIFOReset();
    m_uSize = m_pBoard->FIFOSizeGet();
}

// The hardware offers three flags and no count, so this is an estimate: for a size of 512 it
// answers 512, 256, 1 or 0.
uint32_t KSCMPEGAudioEncoderDevice::CMessageFIFO::Fullness() {
    if (IsFull())
        return m_uSize;
    if (IsEmpty())
        return 0;
    return IsHalf() ? m_uSize / 2 : 1;
}

boolean_t KSCMPEGAudioEncoderDevice::CMessageFIFO::Write(const void* data, uint32_t count) {
    if (!data || count == 0)
        return kclFail(keErrorRead);
    for (const uint8_t byte : std::span(static_cast<const uint8_t*>(data), count)) {
        // A full FIFO ends the write at once instead of waiting, and the bytes written before it
        // stay queued.
        if (IsFull())
            return kclFail(keErrorMessageTimeout);
        m_pBoard->MessageFIFOWrite(byte);
    }
    return TRUE;
}

// ---- The stream from the DSP ----

KSCMPEGAudioEncoderDevice::CEncodeFIFO::CEncodeFIFO(CAudioDeviceInterface* board, KSCDeviceCPU* dsp)
    : m_pBoard(board), m_pDSP(dsp), m_pRing(static_cast<uint8_t*>(kclMemAlignAlloc(gknRingSize))) {
    KSCMPEGAudioEncoderDevice::CEncodeFIFO::Reset();
}

KSCMPEGAudioEncoderDevice::CEncodeFIFO::~CEncodeFIFO() {
    kclMemAlignFree(m_pRing, gknRingSize);
}

void KSCMPEGAudioEncoderDevice::CEncodeFIFO::SetTrailingAddresses(uint32_t count, uint32_t bits) {
    m_uTrailingCountAddress = count;
    m_uTrailingBitsAddress = bits;
}

void KSCMPEGAudioEncoderDevice::CEncodeFIFO::Reset() {
    KSCMPEGStreamEncoderFIFO::Reset();
    m_pBoard->FIFOReset();
    // Half the FIFO, rounded down to whole words: a size of 1026 gives 513 and then 512.
    m_uBlockSize = m_pBoard->FIFOSizeGet() / 2 / gknFIFOWordSize * gknFIFOWordSize;
    m_uReadIndex = 0;
    m_uWriteIndex = 0;
    m_bOverflow = false;
    m_bEOS = false;
    m_bEndRequested = false;
    m_endTimer.Stop();
    m_bFirstFetch = true;
    m_bPackets = false;
    m_rTrailer = {};
    // After an overflow the lock is still taken, and clearing it here lets Prefetch work again.
    m_fetchLock.Clear();
}

void KSCMPEGAudioEncoderDevice::CEncodeFIFO::Flush(boolean_t flush) {
    // The timer starts before the request is set, so a Prefetch that sees the request measures
    // from this flush.
    m_endTimer.Start();
    KSCMPEGStreamEncoderFIFO::Flush(flush);
    m_bEndRequested = flush != FALSE;
}

// ---- Draining the ring ----

boolean_t KSCMPEGAudioEncoderDevice::CEncodeFIFO::Read(void* data, uint32_t count) {
    // A short read fails but still consumes what it copied: with 60 bytes in the ring and 100
    // asked for, the 60 are taken.
    const int taken = ReadPartial(data, count);
    if (taken < 0)
        return FALSE;
    return static_cast<uint32_t>(taken) == count ? TRUE : kclFail(keErrorEmpty);
}

int KSCMPEGAudioEncoderDevice::CEncodeFIFO::ReadPartial(void* data, uint32_t count) {
    if (!m_pRing || !data || count == 0)
        return kclFailWith(-1, m_pRing ? keErrorWrite : keErrorRead);
    const uint32_t readIndex = m_uReadIndex;
    const uint32_t size = std::min(count, GetRingBufferFullness());
    kclMemRingGet(data, m_pRing, gknRingSize, readIndex, size);
    // Moving the index hands the space back to Prefetch, so it must follow the copy.
    m_uReadIndex = (readIndex + size) % gknRingSize;
    return static_cast<int>(size);
}

// ---- Filling the ring ----

boolean_t KSCMPEGAudioEncoderDevice::CEncodeFIFO::Prefetch() {
    // A call that finds another fetch under way does nothing and still succeeds.
    if (m_bEOS || m_fetchLock.TestAndSet())
        return TRUE;

    const bool ending = m_bEndRequested && m_endTimer.GetMilliseconds() >= gknEndMilliseconds;
    // Fetch advances a local copy, so the reader sees no new bytes until the index is stored
    // below. A failure other than an overflow still stores it, since those bytes have already left
    // the hardware FIFO.
    uint32_t writeIndex = m_uWriteIndex;
    const boolean_t fetched = Fetch(writeIndex, ending);

    // What follows a gap must not reach the reader, so the lock stays taken.
    if (m_bOverflow)
        return FALSE;

    // The end is announced after the bytes, or the reader would stop short of them.
    m_uWriteIndex = writeIndex;
    m_bEOS = fetched && ending && !m_rTrailer.pending;
    m_fetchLock.Clear();
    return fetched;
}

boolean_t KSCMPEGAudioEncoderDevice::CEncodeFIFO::Fetch(uint32_t& writeIndex, bool ending) {
    if (!m_pRing)
        return kclFail(keErrorRead);
    if (m_pBoard->IsEncodeFIFOFull())
        return Overflow();

    // The half flag promises a whole block, which can then be read without testing for each word.
    // A block size of 0 would never make progress, so it skips the loop.
    while (m_uBlockSize > 0 && m_pBoard->IsEncodeFIFOHalf()) {
        if (!FetchBlock(writeIndex, m_uBlockSize))
            return FALSE;
    }
    // Less than half a FIFO is left and no flag tells how much, so the rest is read word by word
    // until it is empty.
    while (ending && !m_pBoard->IsEncodeFIFOEmpty()) {
        if (m_pBoard->IsEncodeFIFOFull())
            return Overflow();
        if (!FetchBlock(writeIndex, gknFIFOWordSize))
            return FALSE;
    }

    // A frame begins with ones, and a packet with zeros.
    if (m_bFirstFetch && writeIndex != 0) {
        m_bFirstFetch = false;
        m_bPackets = m_pRing[0] == 0;
    }
    return !ending || FetchTrailer(writeIndex);
}

boolean_t KSCMPEGAudioEncoderDevice::CEncodeFIFO::FetchBlock(uint32_t& writeIndex, uint32_t size) {
    if (!CheckRoom(writeIndex, size))
        return FALSE;
    // A block may run over the end of the ring: with 100 bytes left there, a block of 256 is read
    // as 100 and then 156 at the start.
    const uint32_t first = std::min(size, gknRingSize - writeIndex);
    m_pBoard->EncodeFIFORead(m_pRing + writeIndex, first / gknFIFOWordSize);
    if (first < size)
        m_pBoard->EncodeFIFORead(m_pRing, (size - first) / gknFIFOWordSize);
    writeIndex = (writeIndex + size) % gknRingSize;
    return TRUE;
}

// One byte always stays free, since equal indexes mean an empty ring.
boolean_t KSCMPEGAudioEncoderDevice::CEncodeFIFO::CheckRoom(uint32_t writeIndex, uint32_t size) {
    // With 10 bytes unused, 9 are accepted and 10 are not.
    return gknRingSize - FullnessUpTo(writeIndex) > size || Overflow();
}

boolean_t KSCMPEGAudioEncoderDevice::CEncodeFIFO::Overflow() {
    m_bOverflow = true;
    return kclFail(keErrorFull);
}

// ---- The last bytes ----

boolean_t KSCMPEGAudioEncoderDevice::CEncodeFIFO::FetchTrailer(uint32_t& writeIndex) {
    if (!FetchTrailingBits())
        return FALSE;
    while (IsTrailingByte()) {
        if (!CheckRoom(writeIndex, 1))
            return FALSE;
        m_pRing[writeIndex] = GetTrailingByte();
        writeIndex = (writeIndex + 1) % gknRingSize;
    }
    return TRUE;
}

boolean_t KSCMPEGAudioEncoderDevice::CEncodeFIFO::FetchTrailingBits() {
    if (!m_rTrailer.pending)
        return TRUE;
    if (m_uTrailingCountAddress == 0 || m_uTrailingBitsAddress == 0)
        return kclFail(keErrorRange);

    // The DSP is halted while its RAM is read and changed, and runs again afterwards only if it
    // was running before.
    const bool wasRunning = m_pDSP->IsRunning();
    if (wasRunning && !m_pDSP->Halt())
        return FALSE;

    const uint32_t bitCount = m_pBoard->RAMValueGet(m_uTrailingCountAddress);
    // While the count is unknown the trailer stays pending, which holds back m_bEOS, and the next
    // Prefetch asks again.
    if (bitCount != gknTrailingCountUnknown) {
        const uint32_t bits = m_pBoard->RAMValueGet(m_uTrailingBitsAddress);
        // The bits arrive in one 32-bit word and must make whole bytes: 24 is accepted, 20 and 40
        // are not.
        if (bitCount > gknTrailingBitsMax || bitCount % 8 != 0)
            return kclFail(keErrorDevice);
        m_rTrailer.pending = false;
        if (bitCount > 0) {
            m_pBoard->RAMValueSet(m_uTrailingBitsAddress, 0);
            m_pBoard->RAMValueSet(m_uTrailingCountAddress, 0);
            BuildTrailer(bits, bitCount);
        }
    }
    return !wasRunning || m_pDSP->Run();
}

void KSCMPEGAudioEncoderDevice::CEncodeFIFO::BuildTrailer(uint32_t bits, uint32_t bitCount) {
    KSCBitWriter out(m_rTrailer.bytes);
    if (m_bPackets) {
        // ISO 11172-1, 2.4.3.3, stuffed to the same size for any number of bytes
        constexpr uint32_t length = sizeof m_rTrailer.bytes - gknPacketPrefixSize;
        out.Write(32, kclStartCodeWord(keCodeAudioFirst));
        out.Write(16, length);
        // The used bytes are the closing time stamp byte and the audio: 24 bits use 1 + 3 = 4, and
        // stuffing fills the rest of the length.
        for (uint32_t used = 1 + bitCount / 8; used < length; ++used)
            out.Write(8, gknStuffingByte);
        out.Write(8, KSCMPEGTime::gknNoTimeStamp);
    }
    // The bits sit at the top of the word, so 24 of them are shifted down by 8. The caller rules
    // out a count of 0, which would shift by the full width of 32.
    out.Write(bitCount, bits >> (gknTrailingBitsMax - bitCount));
    m_rTrailer.size = static_cast<uint32_t>(out.BytesWritten());
}
