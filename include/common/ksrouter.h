// What the demultiplexer and the depacketizer share.
#pragma once

#include <cstring>

#include "common/ksdemuxseq.h"
#include "common/ksmpgheaders.h"
#include "common/ksmpgpacket.h"
#include "common/ksparser.h"

// A parser that sends packet payloads to elementary streams. Parsing only queues ranges of the
// input buffers; a sequencer copies them, once, and then gives the buffers back. So an output that
// nobody reads holds up all the others; while one is full, the others' partly filled buffers go to
// their readers. A step fails with `keErrorFull` when the output that it waits for has neither an
// attached reader nor a file, and has stayed full for `gknStepsUnreadMax` steps in a row in which
// nothing was copied; a caller that empties such an output between steps keeps it going. `Start`
// fails with `keErrorWrongState` when the input or an output has no buffers.
//
// Moving or clearing the input (`Seek`, `Rewind`) drops what has not been copied yet. A derived
// class closes in its destructor.
class KSCMPEGPacketRouter : public KSCMPEGStreamParser {
public:
    // Keeps the state of parsing.
    void Reset() override;

    // One step, which may be to wait. Fails with `keErrorWrongState` unless initialized.
    [[nodiscard]] virtual boolean_t Parse() = 0;

    // Until the input has ended and the outputs' readers have consumed everything.
    boolean_t IsMore() override { return !m_bEnded || IsMoreOutput(); }

protected:
    boolean_t EvInitialize() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override;
    boolean_t EvStop() override;
    boolean_t EvClose() override;
    void EvReleasePool(KSCBufferPool* pool) override;
    void EvReleaseBuffer(KSCBuffer* buffer) override;
    void EvEOS() override;

    // Sends `keDemultiplexerPacketEvent`; FALSE when a dependent refuses it.
    [[nodiscard]] virtual boolean_t EvPacket(const KSCMPEGPacketDescriptor& packet);

    // The input starts anew: reset, and go to the first state.
    virtual void EvRestart() = 0;

    // Ends every output after the buffer that is being filled.
    void MarkEOS();

    // Makes the first input of that class the one that is read, and answers it; null without one.
    template <class Stream>
    Stream* SelectInput() {
        for (CIteratorIn each(this); each.Next();) {
            if (Stream* stream = Stream::TypeSafeDownCast(each.Item())) {
                SetInputPool(stream);
                return stream;
            }
        }
        return nullptr;
    }

    // The stream, or null when it has been detached since `Initialize`.
    KSCMPEGStreamElementary* IfAttached(KSCMPEGStreamElementary* output) const {
        return FindOutput(output) < GetOutputCount() ? output : nullptr;
    }

    // Looks for a start code from `first` to `last`, and begins the header after it. False when the
    // input has none ready, and after a few others, so that a step stays short.
    [[nodiscard]] bool SearchForCode(uint32_t first, uint32_t last);
    uint32_t GetStartCode() const { return m_uStartCode; }

    // The same for a start code that the caller has read itself, just before the read position.
    void BeginHeaderAfter(uint32_t code) {
        m_uStartCode = code;
        ResetHeader();
    }

    // Fetches the header in progress as far as its decoder asks. Still incomplete, it either waits
    // for input or, with a size above `limit(header)`, is too long.
    template <class Header, class Decoder, class Limit>
    trHeaderResult DecodeHeader(Decoder decode, Header& header, Limit limit) {
        for (;;) {
            const trHeaderResult result = decode(Scanner().GetHeader(), header);
            if (result.status != keHeaderIncomplete || result.size > limit(header) ||
                !FetchHeader(result.size))
                return result;
        }
    }
    template <class Header, class Decoder>
    trHeaderResult DecodeHeader(Decoder decode, Header& header) {
        return DecodeHeader(decode, header, [](auto&) { return KSCScanner::gknHeaderSizeMax; });
    }

    // `keErrorSyntax`, with the header in progress named by its start code and the offset of that
    // code: "a malformed packet header, in the packet of stream 0xE0 at byte 2048".
    [[nodiscard]] boolean_t FailHeaderSyntax(const char* what);

    // Of the packet whose header has just been fetched; without its SCR.
    KSCMPEGPacketDescriptor Describe(const trPacketHeader& header, KSCMPEGStreamElementary* output);

    // What is left of that packet.
    uint32_t PayloadSize(const trPacketHeader& header);

    // The next `size` bytes go to the output, or nowhere when it is null.
    void BeginPayload(KSCMPEGStreamElementary* output, uint32_t size);
    KSCMPEGStreamElementary* GetPayloadOutput() const { return m_pPayloadOutput; }
    bool IsPayloadDone() const { return m_uPayloadLeft == 0; }
    uint32_t GetPayloadLeft() const { return m_uPayloadLeft; }

    // Queues as much of the payload as the input has ready, and no more than `most` bytes.
    void SequencePayload(uint32_t most = UINT32_MAX);

    // Queues a buffer of the parser's own, whole, and then its release.
    void SequenceBuffer(KSCMPEGStreamElementary* output, KSCBuffer* buffer);

    // The output's buffer that is being filled, when nothing queued for that output is to go
    // before bytes that are copied there now and it has room for `size` of them; null otherwise.
    // Bytes that are not in an input buffer skip the queue this way, and the copy that it would
    // make.
    KSCBuffer* BufferForNow(KSCMPEGStreamElementary* output, uint32_t size);

    // Puts bytes in such a buffer as a queued copy would; they fit.
    static void CopyNow(KSCBuffer& buffer, std::span<const uint8_t> bytes) {
        if (!CanAppendNow(buffer, bytes.size())) {
            static_cast<void>(KSCDemultiplexerSequencer::CopyInto(buffer, bytes));
            return;
        }
        AppendNow(buffer, bytes.data(), bytes.size());
    }

    // Most copies leave room after them, and need no more than `AppendNow` does, inline.
    static bool CanAppendNow(const KSCBuffer& buffer, size_t count) {
        return !buffer.IsReady() && buffer.Pointer() &&
               count < buffer.Size() - buffer.GetFullness();
    }
    static void AppendNow(KSCBuffer& buffer, const uint8_t* bytes, size_t count) {
        const uint32_t fullness = buffer.GetFullness();
        std::memcpy(buffer.Pointer() + fullness, bytes, count);
        buffer.Full(fullness + static_cast<uint32_t>(count));
        buffer.Offset(buffer.GetFullness());
    }

private:
    // How many steps in a row an output without a reader or a file may stay full, with nothing
    // copied, before the run fails.
    static constexpr uint32_t gknStepsUnreadMax = 1024;

    [[nodiscard]] boolean_t CheckBuffers() const;
    [[nodiscard]] boolean_t CheckRoom();
    void HandOnPartlyFilled();
    bool IsInMidBuffer();
    void Sequence(KSCBufferPool* pool, KSCBuffer* buffer, uint32_t offset, uint32_t count);

    KSCDemultiplexerSequencer m_sequencer;
    KSCMPEGStreamElementary* m_pPayloadOutput = nullptr;
    uint32_t m_uPayloadLeft = 0;
    uint32_t m_uStartCode = 0;
    uint32_t m_uStepsUnread = 0;     // in a row, that an unread output has stayed full
    bool m_bBufferReleased = false;  // in the last step, so a file may read ahead
    bool m_bEnded = false;
    bool m_bDataLost = false;  // for want of memory, where no failure could be answered
};
