#include "mpeg2dec/ksdecdpram.h"

#include <algorithm>

#include "common/ksbyteorder.h"

namespace {

constexpr int gknAnswerPolls = 100;

constexpr uint32_t ReplyAddress(uint32_t index) {
    return keDPRAMReplies + index % gknDecoderRingSize;
}

}  // namespace

// ---- The memory ----

uint8_t KSCMPEG2DecoderDeviceDPRAM::Value8Read(uint32_t address) {
    Address(address);
    return Value();
}

void KSCMPEG2DecoderDeviceDPRAM::Value8Write(uint32_t address, uint8_t value) {
    Address(address);
    Value(value);
}

uint32_t KSCMPEG2DecoderDeviceDPRAM::Value32Read(uint32_t address) {
    const bool wraps = address > keDPRAMReplies + gknDecoderRingSize - gknDecoderWordSize;
    uint8_t bytes[gknDecoderWordSize];
    for (uint32_t byte = 0; byte < gknDecoderWordSize; ++byte)
        bytes[byte] = Value8Read(wraps ? ReplyAddress(address + byte) : address + byte);
    return kclLoadLE32(bytes);
}

boolean_t KSCMPEG2DecoderDeviceDPRAM::EvRead(void* data, uint32_t count) {
    for (uint32_t byte = 0; byte < count && Tell() + byte < keDPRAMSignalToHost; ++byte)
        static_cast<uint8_t*>(data)[byte] = Value8Read(Tell() + byte);
    return TRUE;
}

boolean_t KSCMPEG2DecoderDeviceDPRAM::EvWrite(const void* data, uint32_t count) {
    for (uint32_t byte = 0; byte < count && Tell() + byte < keDPRAMSignalToHost; ++byte)
        Value8Write(Tell() + byte, static_cast<const uint8_t*>(data)[byte]);
    return TRUE;
}

// ---- The channel: posting ----

// Polls for the mutex, so that the feed never goes to sleep on it.
class KSCMPEG2DecoderDevice::CDPRAMMessage::CGuard {
public:
    explicit CGuard(KSCSemaphore& mutex) : m_mutex(mutex) {
        while (!m_mutex.CondAcquire())
            KSCDevice::Sleep(0);
    }
    ~CGuard() { m_mutex.Release(); }
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;

private:
    KSCSemaphore& m_mutex;
};

void KSCMPEG2DecoderDevice::CDPRAMMessage::MessageForget() {
    const CGuard guard(m_mutex);
    m_nOutstanding = 0;
    for (trStateVar* variable :
         {&m_hardwareState, &m_genlockDelay, &m_time, &m_videoSize, &m_status})
        variable->requested = false;
}

void KSCMPEG2DecoderDevice::CDPRAMMessage::MessageInit() {
    MessageForget();
    const CGuard guard(m_mutex);
    m_uLevel = gknDecoderStreamBufferSize / 2;
    m_genlockDelay.words = {gknUnknown};
    m_status.words = {};
}

void KSCMPEG2DecoderDevice::CDPRAMMessage::MessagePending() {
    const CGuard guard(m_mutex);
    ++m_nOutstanding;
}

void KSCMPEG2DecoderDevice::CDPRAMMessage::MessagePost(teMsg id, const uint8_t* params,
                                                       uint32_t count) {
    const CGuard guard(m_mutex);

    // The board keeps up with its commands, so its read index is fetched but not heeded.
    Value8Read(keDPRAMCommandRead);
    uint8_t index = Value8Read(keDPRAMCommandWrite);
    const auto put = [&](uint8_t byte) { Value8Write(keDPRAMCommands + index++, byte); };

    put(static_cast<uint8_t>(gknDecoderMessageHeader + count));
    put(id);
    std::for_each_n(params, count, put);
    Value8Write(keDPRAMCommandWrite, index);
    Value8Write(keDPRAMSignalToBoard, 0);

    if (id == keDecMsgDRAMTable || id == keDecMsgInstructionTable) {
        m_hardwareState.words = {};
        ++m_nOutstanding;
    }
}

// ---- Replies ----

boolean_t KSCMPEG2DecoderDevice::CDPRAMMessage::IsMessagePending() {
    if (SRA() & keSRAMessages) {
        const CGuard guard(m_mutex);
        ReadReplies();
        ClearSignal();
        Value8Write(keDPRAMSignalToHost, 0);
    }
    return m_nOutstanding != 0;
}

void KSCMPEG2DecoderDevice::CDPRAMMessage::ReadReplies() {
    const uint8_t end = Value8Read(keDPRAMReplyWrite);
    for (uint8_t index = Value8Read(keDPRAMReplyRead); index != end;) {
        const uint8_t length = Value8Read(ReplyAddress(index));
        // After an impossible length there is no telling where the next reply begins.
        if (length < gknDecoderMessageHeader || length > static_cast<uint8_t>(end - index))
            break;

        const uint8_t id = Value8Read(ReplyAddress(index + 1));
        const uint32_t first = index + gknDecoderMessageHeader;
        const uint32_t count =
            std::min((length - gknDecoderMessageHeader) / gknDecoderWordSize, gknStatusWords);
        uint32_t params[gknStatusWords];
        for (uint32_t word = 0; word < count; ++word)
            params[word] = Value32Read(ReplyAddress(first + word * gknDecoderWordSize));

        ApplyReply(id, {params, count});
        index += length;
    }
    Value8Write(keDPRAMReplyRead, end);
}

void KSCMPEG2DecoderDevice::CDPRAMMessage::ApplyReply(uint8_t id,
                                                      std::span<const uint32_t> params) {
    switch (id) {
    case keDecMsgAudioData:
    case keDecMsgMultiplexedData:
    case keDecMsgVideoData:
        --m_nOutstanding;
        m_uLevel = params.empty() ? m_uLevel - gknDecoderFIFOSize : params[0];
        return;
    case keDecMsgDRAMTableTaken:
    case keDecMsgInstructionTable:
    case keDecMsgDecoding:
        return Acknowledge();
    case keDecMsgPrefilled:
        AdvanceState(keDecoderPrefilling, keDecoderReady);
        return Acknowledge();
    case keDecMsgDrained:
        AdvanceState(keDecoderDraining, keDecoderFinished);
        return Acknowledge();
    case keDecMsgPlayedOut:
        AdvanceState(keDecoderEndPosted, keDecoderFinished);
        return Acknowledge();
    case keDecMsgHardwareState:
        return Answer(m_hardwareState, params);
    case keDecMsgTime:  // also comes unasked
        return Answer(m_time, params, m_time.requested);
    case keDecMsgVideoSize:
        return Answer(m_videoSize, params);
    case keDecMsgVideoStatus:
        return Answer(m_status, params);
    case keDecMsgGenlockDelay:
        return Answer(m_genlockDelay, params);
    }
}

void KSCMPEG2DecoderDevice::CDPRAMMessage::Answer(trStateVar& variable,
                                                  std::span<const uint32_t> params, bool counted) {
    std::copy(params.begin(), params.end(), variable.words.begin());
    variable.requested = false;
    if (counted)
        --m_nOutstanding;
}

void KSCMPEG2DecoderDevice::CDPRAMMessage::Acknowledge() {
    if (m_nOutstanding != 0)
        --m_nOutstanding;
}

// It is the reading that clears the board's interrupt.
void KSCMPEG2DecoderDevice::CDPRAMMessage::ClearSignal() {
    Value8Read(keDPRAMSignalToHost);
    SRB();
}

// ---- Questions ----

// The count may pass through zero on its way up, so only the answer itself ends the polling early.
boolean_t KSCMPEG2DecoderDevice::CDPRAMMessage::Get32BitStateVar(teMsg id, trStateVar& variable) {
    variable.requested = true;
    MessagePending();
    MessagePost(id, nullptr, 0);

    boolean_t pending = TRUE;
    for (int poll = 0; poll < gknAnswerPolls && variable.requested; ++poll)
        pending = IsMessagePending();
    return pending;
}

boolean_t KSCMPEG2DecoderDevice::CDPRAMMessage::Fetch(teMsg id, trStateVar& variable, bool ask,
                                                      uint32_t* value) {
    if (ask && !variable.requested)
        Get32BitStateVar(id, variable);
    const CGuard guard(m_mutex);
    if (value)
        *value = variable.words[0];
    return TRUE;
}

bool KSCMPEG2DecoderDevice::CDPRAMMessage::IsStreamOpen() const {
    const tkeState state = GetState();
    return state >= keDecoderPrefilling && state <= keDecoderFinished;
}

boolean_t KSCMPEG2DecoderDevice::CDPRAMMessage::GetDecoderHardwareState(
    tkeDecoderHardwareState* state) {
    return Fetch(keDecMsgHardwareState, m_hardwareState, true, state);
}

boolean_t KSCMPEG2DecoderDevice::CDPRAMMessage::VideoGenlockDelayGet(uint32_t* delay) {
    return Fetch(keDecMsgGenlockDelay, m_genlockDelay, true, delay);
}

boolean_t KSCMPEG2DecoderDevice::CDPRAMMessage::TimeGet(uint32_t* ticks) {
    return Fetch(keDecMsgTime, m_time, IsStreamOpen(), ticks);
}

boolean_t KSCMPEG2DecoderDevice::CDPRAMMessage::VideoSizeGet(uint32_t* size) {
    return Fetch(keDecMsgVideoSize, m_videoSize, IsStreamOpen(), size);
}

boolean_t KSCMPEG2DecoderDevice::CDPRAMMessage::VideoDecoderStatusGet(
    trVideoDecoderStatus* status) {
    Fetch(keDecMsgVideoStatus, m_status, IsStreamOpen(), nullptr);
    const CGuard guard(m_mutex);
    const auto [first, second, third, frames] = m_status.words;
    if (status)
        *status = {{first, second, third}, frames};
    return TRUE;
}

boolean_t KSCMPEG2DecoderDevice::CDPRAMMessage::GetFinalState() {
    return VideoDecoderStatusGet(nullptr) && TimeGet(nullptr) && VideoSizeGet(nullptr);
}

// ---- Signs of life ----

boolean_t KSCMPEG2DecoderDevice::CDPRAMMessage::Ack() {
    const CGuard guard(m_mutex);
    if (Value8Read(keDPRAMAck) != gknDecoderAck)
        return FALSE;
    ClearSignal();
    return TRUE;
}

void KSCMPEG2DecoderDevice::CDPRAMMessage::AckClear() {
    const CGuard guard(m_mutex);
    Value8Write(keDPRAMAck, 0);
}

uint8_t KSCMPEG2DecoderDevice::CDPRAMMessage::GetHeartbeat() {
    const CGuard guard(m_mutex);
    return Value8Read(keDPRAMHeartbeat);
}
