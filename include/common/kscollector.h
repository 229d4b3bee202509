// Moving an encoder's bytes from the board's FIFO into the buffers of a stream.
#pragma once

#include "common/ksmpgset.h"
#include "common/kspro.h"

class KSCBuffer;
class KSCMPEGStream;
class KSCMPEGStreamEncoderFIFO;

// While the encoder runs, bytes move only in whole chunks (or what still fits the buffer). In
// postroll, after the encoder has been told to stop, whatever is there moves, until the stream
// ends.
//
// As a processor it fills the buffers of its stream. Without a stream its steps do nothing, and the
// owner brings buffers to `Collect`.
class KSCMPEGStreamEncoderCollector : public KSCProcessor {
public:
    // What `EvParseData` answers when it has recorded an error.
    static constexpr uint32_t gknParseFailed = 0xFFFFFFFF;

    // Borrows the stream and the FIFO, and resets the FIFO. `chunk` is the most bytes that one
    // `Collect` moves.
    KSCMPEGStreamEncoderCollector(KSCMPEGStream* stream, KSCMPEGStreamEncoderFIFO* fifo,
                                  uint32_t chunk);
    ~KSCMPEGStreamEncoderCollector() override = 0;
    KSCMPEGStreamEncoderCollector(const KSCMPEGStreamEncoderCollector&) = delete;

    virtual KSCMPEGStreamSettings::tkeType GetType() const = 0;

    // Leaves postroll and empties the FIFO.
    virtual void Reset();
    virtual void BeginPostroll();

    // One transfer, appended to what the buffer holds. The buffer becomes ready when it is full or
    // the stream has ended. `keErrorFull` when the FIFO has overrun, `keErrorRead` when it is
    // missing or fails.
    [[nodiscard]] boolean_t Collect(KSCBuffer& buffer);
    [[nodiscard]] boolean_t Collect(KSCBuffer* buffer) { return !buffer || Collect(*buffer); }

    // What the last `Collect` did: the bytes that it took from the FIFO, kept or not, and whether
    // it made its buffer ready.
    uint32_t GetBytesCollected() const { return m_uBytesCollected; }
    boolean_t IsBufferCompleted() const { return m_bBufferCompleted; }

    boolean_t IsPostroll() const { return m_bPostroll; }
    boolean_t IsEOS() const { return m_bEOS; }
    void SetEOS(boolean_t ended) { m_bEOS = ended != FALSE; }

    KSCMPEGStream* GetStream() const { return m_pStream; }
    void SetStream(KSCMPEGStream* stream) { m_pStream = stream; }
    KSCMPEGStreamEncoderFIFO* GetFIFO() const { return m_pFIFO; }

protected:
    boolean_t EvStart() override;
    boolean_t EvProcess() override;
    boolean_t EvStop() override;

    // Sees the bytes just appended to the buffer, may change them, and answers how many of them
    // stay there.
    virtual uint32_t EvParseData(uint8_t* data, uint32_t count);

    // The buffer has just become ready.
    [[nodiscard]] virtual boolean_t EvReady(KSCBuffer& buffer);

private:
    [[nodiscard]] boolean_t ReadFIFO(uint8_t* data, uint32_t wanted);

    KSCMPEGStreamEncoderFIFO* const m_pFIFO;
    KSCMPEGStream* m_pStream;
    const uint32_t m_uChunk;
    uint32_t m_uBytesCollected = 0;
    bool m_bPostroll = false;
    bool m_bEOS = false;
    bool m_bBufferCompleted = false;
};
