// The two FIFOs between the host and the audio DSP. A `Reset` of either empties the hardware of
// both, and each constructor makes one.
#pragma once

#include <array>
#include <atomic>

#include "common/ksauddev.h"
#include "common/kssemaphore.h"
#include "common/kstimer.h"

class KSCDeviceCPU;

class KSCMPEGAudioEncoderDevice::CMessageFIFO : public KSCOutputFIFO {
public:
    // Borrows the board.
    explicit CMessageFIFO(CAudioDeviceInterface* board);

    void Reset() override;
    uint32_t Size() override { return m_uSize; }

    // The hardware has only flags, so this is the size, half of it, 1 or 0.
    uint32_t Fullness() override;

    boolean_t IsFull() override { return m_pBoard->IsMessageFIFOFull(); }
    boolean_t IsHalf() override { return m_pBoard->IsMessageFIFOHalf(); }
    boolean_t IsEmpty() override { return m_pBoard->IsMessageFIFOEmpty(); }

    // `keErrorMessageTimeout` when it is full; the bytes that fitted stay written.
    boolean_t Write(const void* data, uint32_t count) override;

private:
    CAudioDeviceInterface* const m_pBoard;
    uint32_t m_uSize = 0;
};

// The hardware FIFO with a ring in the host's memory before it. `Prefetch` fills the ring and
// reading drains it, and those two may run on different threads.
//
// While the DSP encodes, only half a hardware FIFO at a time is fetched. The rest follows 200 ms
// after `Flush`, and then the stream's last bytes, which fill no word and stay in the DSP's RAM.
class KSCMPEGAudioEncoderDevice::CEncodeFIFO : public KSCMPEGStreamEncoderFIFO {
public:
    static constexpr uint32_t gknRingSize = 0x40000;
    static constexpr uint32_t gknEndMilliseconds = 200;

    // What the DSP keeps at the trailing count's address until its stream has ended.
    static constexpr uint32_t gknTrailingCountUnknown = 0xFFFFFFFF;

    // Borrows both.
    CEncodeFIFO(CAudioDeviceInterface* board, KSCDeviceCPU* dsp);
    ~CEncodeFIFO() override;

    // Where the DSP leaves the number of the last bits, and those bits, left-aligned.
    void SetTrailingAddresses(uint32_t count, uint32_t bits);

    void Reset() override;
    void Flush(boolean_t flush) override;

    // Does nothing while another call runs. When the hardware FIFO or the ring has overrun it fails
    // once with `keErrorFull`; from then until `Reset` it moves nothing, and `IsFull` is TRUE.
    [[nodiscard]] boolean_t Prefetch();

    // The last byte has reached the ring.
    boolean_t IsEOS() override { return m_bEOS; }

    // These three are about the ring alone.
    uint32_t Size() override { return gknRingSize; }
    uint32_t Fullness() override { return GetRingBufferFullness(); }
    uint32_t GetRingBufferFullness() const { return FullnessUpTo(m_uWriteIndex); }

    boolean_t IsFull() override { return m_bOverflow || m_pBoard->IsEncodeFIFOFull(); }
    boolean_t IsEmpty() override { return Fullness() == 0 && m_pBoard->IsEncodeFIFOEmpty(); }

    // With too few bytes it takes those, and fails with `keErrorEmpty`.
    boolean_t Read(void* data, uint32_t count) override;
    int ReadPartial(void* data, uint32_t count) override;

    // Halts the DSP for a moment and takes the last bytes, if it has left them yet. In a stream of
    // packets they get an MPEG-1 packet of their own.
    [[nodiscard]] boolean_t FetchTrailingBits();

    // Hand out those bytes; 0 when none is left.
    boolean_t IsTrailingByte() const { return m_rTrailer.next < m_rTrailer.size; }
    uint8_t GetTrailingByte() { return IsTrailingByte() ? m_rTrailer.bytes[m_rTrailer.next++] : 0; }

private:
    struct trTrailer {
        std::array<uint8_t, 16> bytes{};
        uint32_t size = 0;
        uint32_t next = 0;
        bool pending = true;
    };

    uint32_t FullnessUpTo(uint32_t writeIndex) const {
        return (writeIndex - m_uReadIndex) % gknRingSize;
    }

    // Each advances `writeIndex`, which the reader does not see yet.
    [[nodiscard]] boolean_t Fetch(uint32_t& writeIndex, bool ending);
    [[nodiscard]] boolean_t FetchBlock(uint32_t& writeIndex, uint32_t size);
    [[nodiscard]] boolean_t FetchTrailer(uint32_t& writeIndex);

    void BuildTrailer(uint32_t bits, uint32_t bitCount);
    [[nodiscard]] boolean_t CheckRoom(uint32_t writeIndex, uint32_t size);
    [[nodiscard]] boolean_t Overflow();

    CAudioDeviceInterface* const m_pBoard;
    KSCDeviceCPU* const m_pDSP;
    uint8_t* const m_pRing;
    std::atomic<uint32_t> m_uReadIndex = 0;
    std::atomic<uint32_t> m_uWriteIndex = 0;
    std::atomic<bool> m_bOverflow = false;
    std::atomic<bool> m_bEOS = false;

    // Set once the end timer runs, for `Prefetch` on another thread.
    std::atomic<bool> m_bEndRequested = false;
    KSCTimer m_endTimer;

    // The rest belongs to whoever holds the lock.
    KSCMutex m_fetchLock;
    uint32_t m_uBlockSize = 0;
    uint32_t m_uTrailingCountAddress = 0;
    uint32_t m_uTrailingBitsAddress = 0;
    bool m_bFirstFetch = true;
    bool m_bPackets = false;
    trTrailer m_rTrailer;
};
