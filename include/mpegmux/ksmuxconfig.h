// How to multiplex. What to write is in the settings of the output stream.
#pragma once

#include "common/ksmpgtime.h"
#include "common/ksobject.h"

class KSCBuffer;
class KSCBufferPool;

class KSCMPEGMultiplexerConfig : public KSCPersistent {
public:
    enum teMode : int32_t {
        keModeSTDCompliant = 1,     // holds to the decoder's buffer model, or fails
        keModeFixedInterleave = 2,  // each stream at its own bit rate, whatever the buffers do
    };

    void Copy(const KSCMPEGMultiplexerConfig& other) { *this = other; }

    // Mode, delay and alignment; never the two pointers. A failed read changes nothing.
    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;

    teMode GetMode() const { return m_eMode; }
    void SetMode(teMode mode) { m_eMode = mode; }

    // From the first picture shown to the first audio frame; negative delays the video.
    const KSCMPEGTimeSigned& GetAVDelay() const { return m_avDelay; }
    void SetAVDelay(const KSCMPEGTimeSigned& delay) { m_avDelay = delay; }

    // Video is cut into packets only at the start of a picture or at a multiple of this many bytes,
    // so start codes that the encoder aligned stay aligned in each packet's payload. No byte is
    // ever added to the video.
    uint32_t GetVideoStartCodeAlign() const { return m_uVideoStartCodeAlign; }
    void SetVideoStartCodeAlign(uint32_t bytes) { m_uVideoStartCodeAlign = bytes; }

    // Borrowed, or null. Only an encoder whose board multiplexes uses them.
    KSCBufferPool* GetBoardInputPool() const { return m_pBoardInputPool; }
    void SetBoardInputPool(KSCBufferPool* pool) { m_pBoardInputPool = pool; }
    KSCBuffer* GetBoardOutputBuffer() const { return m_pBoardOutputBuffer; }
    void SetBoardOutputBuffer(KSCBuffer* buffer) { m_pBoardOutputBuffer = buffer; }

private:
    teMode m_eMode = keModeSTDCompliant;
    KSCMPEGTimeSigned m_avDelay;
    uint32_t m_uVideoStartCodeAlign = 1;
    KSCBufferPool* m_pBoardInputPool = nullptr;
    KSCBuffer* m_pBoardOutputBuffer = nullptr;
};
