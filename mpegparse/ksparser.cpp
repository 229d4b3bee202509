/*
 * Feeds the scanner from a chain of input buffers and gives each one back through EvReleaseBuffer
 * when it is done with. The reading methods loop until they have what they want or no buffer is to
 * be had, so a short or empty result can mean that more input has yet to arrive. Replay puts other
 * bytes in front of the unread input by parking the current buffer in m_pResumed, which
 * FetchNextBuffer takes up again before it asks the input.
 */
#include "common/ksparser.h"

#include <algorithm>
#include <utility>

#include "common/kserror.h"

KSCMPEGStreamParser::~KSCMPEGStreamParser() {
    CancelAllDependencies();
    Close();
}

void KSCMPEGStreamParser::Reset() {
    ReleaseBuffer();
    m_bReplaying = false;
    if (m_pResumed)
        EvReleaseBuffer(std::exchange(m_pResumed, nullptr));
    // Comes last because ReleaseBuffer still moves the scanner's offset on.
    m_scanner.Reset();
}

// ---- Reading ----

void KSCMPEGStreamParser::ReleaseBuffer() {
    // A header may still point into the buffer, so it is copied out before the buffer goes back
    // and can be refilled.
    m_scanner.KeepHeader();
    m_scanner.SetData({});
    if (m_pBuffer)
        EvReleaseBuffer(std::exchange(m_pBuffer, nullptr));
}

KSCBuffer* KSCMPEGStreamParser::FetchNextBuffer() {
    ReleaseBuffer();
    m_bReplaying = false;
    if (m_pResumed) {
        m_pBuffer = std::exchange(m_pResumed, nullptr);
        // Content() starts before the place where reading stopped. If that was position 100 at
        // stream offset 5100, the content starts at 5000, and taking 100 bytes leads back to 5100.
        m_scanner.SetData(m_pBuffer->Content(), m_uResumedOffset - m_uResumedAt);
        m_scanner.Take(m_uResumedAt);
        return m_pBuffer;
    }
    if (!IsInputAttached())
        return nullptr;

    m_pBuffer = GetBufferToEmpty(m_pInput);
    if (m_pBuffer) {
        m_pBuffer->Dispatch(TRUE);
        m_scanner.SetData(m_pBuffer->Content());
    } else if (m_pInput->IsEOS()) {
        EvEOS();
    }
    return m_pBuffer;
}

void KSCMPEGStreamParser::Replay(KSCBuffer* buffer, std::span<const uint8_t> bytes,
                                 uint64_t offset) {
    // Copied before anything is released, so bytes may still lie in the current buffer.
    buffer->CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Only one buffer can be parked. If one already is, the unread rest of the current buffer is
    // appended to the new one, which needs room for both.
    if (m_pResumed) {
        const auto unread = m_scanner.Unread();
        buffer->CopyFrom(unread.data(), static_cast<uint32_t>(unread.size()));
        ReleaseBuffer();
    } else if (m_pBuffer && !m_scanner.IsAtEnd()) {
        m_scanner.KeepHeader();
        m_pResumed = std::exchange(m_pBuffer, nullptr);
        m_uResumedAt = m_scanner.GetPosition();
        m_uResumedOffset = m_scanner.GetOffset();
    } else {
        ReleaseBuffer();
    }
    buffer->MarkReady();
    // Pending, so that the pool does not hand it out again before its release.
    buffer->Dispatch(TRUE);
    m_pBuffer = buffer;
    m_bReplaying = true;
    m_scanner.SetData(buffer->Content(), offset);
}

uint32_t KSCMPEGStreamParser::GetNextBytes(uint8_t* target, uint32_t count) {
    uint32_t copied = 0;
    while (copied < count && FetchBuffer()) {
        const auto bytes = m_scanner.Take(count - copied);
        std::copy(bytes.begin(), bytes.end(), target + copied);
        copied += static_cast<uint32_t>(bytes.size());
    }
    return copied;
}

// Null means that the header is not complete yet or cannot fit. Bytes gathered so far stay in the
// scanner across the change of buffers.
const uint8_t* KSCMPEGStreamParser::GatherHeader(uint32_t count) {
    while (m_scanner.Fits(count) && m_scanner.IsAtEnd() && FetchNextBuffer()) {
        if (const uint8_t* header = m_scanner.FetchHeader(count))
            return header;
    }
    return nullptr;
}

int32_t KSCMPEGStreamParser::FindNextStartCode() {
    int32_t code = KSCScanner::gknNoStartCode;
    while (code == KSCScanner::gknNoStartCode && FetchBuffer())
        code = m_scanner.FindStartCode();
    // A buffer that ends with the code goes back now rather than a step later.
    if (code != KSCScanner::gknNoStartCode)
        FetchBuffer();
    return code;
}

// ---- Life cycle ----

boolean_t KSCMPEGStreamParser::EvInitialize() {
    if (!KSCMPEGStreamProcessor::EvInitialize())
        return FALSE;
    m_pInput = GetStreamIn();
    if (!m_pInput)
        return kclFail(keErrorWrongState);
    Reset();
    return m_scanner.AllocateBlock() || kclFail(keErrorNoMemory);
}

boolean_t KSCMPEGStreamParser::EvClose() {
    ReleaseBuffer();
    if (m_pResumed)
        EvReleaseBuffer(std::exchange(m_pResumed, nullptr));
    m_scanner.FreeBlock();
    m_pInput = nullptr;
    return KSCMPEGStreamProcessor::EvClose();
}

void KSCMPEGStreamParser::EvReleasePool(KSCBufferPool* pool) {
    KSCMPEGStreamProcessor::EvReleasePool(pool);
    // The qualified call stays with this class's Reset, even where a subclass has its own.
    if (pool == m_pInput)
        KSCMPEGStreamParser::Reset();
}
