// The device's process step, and the thread that it starts to fill the board's FIFO.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/kserror.h"
#include "mpeg2dec/ksdecdpram.h"
#include "mpeg2dec/ksdecparts.h"
#include "mpeg2dec/ksm2decdev.h"
#include "platform/ksclock.h"

namespace {

constexpr int gknFeedPriority = 39;

// Bytes to a write. Between two pieces of video, audio goes in smaller ones.
constexpr uint32_t gknAudioChunk = 4096;
constexpr uint32_t gknInterleavedAudioChunk = 1024;

// In milliseconds.
constexpr uint32_t gknShortPause = 1;
constexpr uint32_t gknPacingPause = 5;
constexpr uint32_t gknTickPause = KSCHostClock::gknSchedulerTick.count();

// Far longer than the slowest stream needs for one chunk in slow motion.
constexpr uint32_t gknStallLimit = 30000;

// A board that takes this many pauses for one chunk is looked at less and less often.
constexpr uint32_t gknStallPerPause = 64;

// The first writes fill the board as fast as it takes them.
constexpr uint32_t gknUnpacedWrites = 41;

// After so many short pauses on a full board the feed ends, until the next process step.
constexpr uint32_t gknFIFOWaits = 33;

constexpr uint32_t gknEndPollsPerHeartbeat = 16384;

}  // namespace

void NSleep(uint32_t milliseconds) {
    KSCHostClock::Get().Sleep(std::chrono::milliseconds(milliseconds));
}

// ---- The application's thread ----

boolean_t KSCMPEG2DecoderDevice::IsEmpty() {
    const Lock lock(m_lock);
    return m_pRing->IsAtEnd() && (!m_bSeparateInputs || OtherRing().IsAtEnd());
}

boolean_t KSCMPEG2DecoderDevice::IsEOS() {
    const Lock lock(m_lock);
    return m_pRing->IsEOS() && (!m_bSeparateInputs || OtherRing().IsEOS());
}

boolean_t KSCMPEG2DecoderDevice::TransferReady() {
    return m_pFIFO->IsEmpty();
}

boolean_t KSCMPEG2DecoderDevice::EvInterrupt() {
    return !IsStarted() || !TransferReady() || EvProcess();
}

boolean_t KSCMPEG2DecoderDevice::EvProcess() {
    Lock lock(m_lock);
    if (GetState() >= keDecoderEndPosted)
        return AwaitPlayedOut(lock);
    if (m_bFeedBusy) {
        // The caller is polling, and the feed may be waiting for this very core.
        lock.unlock();
        Sleep(0);
        return TRUE;
    }
    if (GetState() == keDecoderIdle)
        return kclFail(keErrorWrongState);
    if (!CheckStall())
        return FALSE;

    if (!SelectRing()) {
        if (!IsEmpty() || !FlushCarry())
            return TRUE;
        m_pRing->GetBuffer();
        return ProcessEndOfStream();
    }

    // The previous feed is past its last use of the lock, so joining it here is safe.
    m_rFeedArguments = ChooseFeedArguments();
    m_bFeedBusy = m_feed.Begin(FeedProc, this);
    if (!m_bFeedBusy)
        std::perror("Feed");
    return TRUE;
}

// Whether there is data to feed. With separate inputs one ring's want does not hold the other up.
bool KSCMPEG2DecoderDevice::SelectRing() {
    if (!m_pRing->HasCurrent())
        m_pRing->GetBuffer();
    if (m_bSeparateInputs) {
        CRingBuffer& other = OtherRing();
        if (!other.HasCurrent())
            other.GetBuffer();
        if (!m_pRing->GetCurrentData() && other.GetCurrentData())
            m_pRing = &other;
    }
    return m_pRing->GetCurrentData() != nullptr;
}

KSCMPEG2DecoderDevice::trFeedArguments KSCMPEG2DecoderDevice::ChooseFeedArguments() const {
    if (m_pRing == &m_audio)
        return {keDecMsgAudioData, gknAudioChunk};
    return {m_pRing == &m_video ? keDecMsgVideoData : keDecMsgMultiplexedData, gknDecoderFIFOSize};
}

// Playing out may take minutes, so there is no time limit, only a watch on the signs of life.
boolean_t KSCMPEG2DecoderDevice::AwaitPlayedOut(Lock& lock) {
    IsMessagePending();
    if (GetState() != keDecoderEndPosted)
        return TRUE;
    if (!TransferReady()) {
        WaitForBoard(lock, gknShortPause);
        return CheckStall();
    }
    return ++m_uEndPolls % gknEndPollsPerHeartbeat != 0 || IsRunning() ||
           kclFail(keErrorHardwareTimeout, "The decoder's microcode has stopped.");
}

boolean_t KSCMPEG2DecoderDevice::CheckStall() {
    return m_uStalledMilliseconds < gknStallLimit ||
           kclFail(keErrorHardwareTimeout, "The decoder takes no data.");
}

boolean_t KSCMPEG2DecoderDevice::KillFeedThread() {
    m_bFeedStopRequest = true;
    m_feed.Join();
    m_bFeedStopRequest = false;
    return TRUE;
}

void KSCMPEG2DecoderDevice::DropInput() {
    KillFeedThread();
    m_uCarried = 0;
    for (CRingBuffer* ring : {&m_multiplexed, &m_audio, &m_video})
        ring->FreeBuffers();
}

// ---- The feed's thread ----

void FeedProc(void* device) {
    auto& self = *static_cast<KSCMPEG2DecoderDevice*>(device);
    KSCMPEG2DecoderDevice::Lock lock(self.m_lock);
    self.m_bFineSleep = KSCHostThread::HoldPriority(gknFeedPriority);
    self.Feed(lock, self.m_rFeedArguments);
    self.m_bFeedBusy = false;
}

void KSCMPEG2DecoderDevice::Feed(Lock& lock, trFeedArguments arguments) {
    while (MayFeed() && m_pRing->GetCurrentData() && WaitForFIFO(lock)) {
        // While it prefills, the board answers each write before it is given the next.
        if (IsMessagePending() && IsPrefilling()) {
            WaitForBoard(lock, gknTickPause);
            continue;
        }
        WriteChunk(lock, arguments);

        if (!m_bSeparateInputs)
            continue;
        const CRingBuffer* written = std::exchange(m_pRing, &OtherRing());
        SelectRing();
        if (m_pRing == written)
            continue;
        arguments = ChooseFeedArguments();
        if (m_pRing == &m_audio)
            arguments.chunk = gknInterleavedAudioChunk;
    }
}

bool KSCMPEG2DecoderDevice::MayFeed() const {
    return !m_bFeedStopRequest && m_uStalledMilliseconds < gknStallLimit;
}

// Continuing makes the board play, and stop answering, although the state does not change.
bool KSCMPEG2DecoderDevice::IsPrefilling() const {
    return !m_bSeparateInputs && GetState() == keDecoderPrefilling &&
           GetTransportState() == keTransportStateIdle;
}

// False when the feed is to end instead.
bool KSCMPEG2DecoderDevice::WaitForFIFO(Lock& lock) {
    for (uint32_t waits = 0; !TransferReady();) {
        WaitForBoard(lock, gknShortPause);
        if (!MayFeed())
            return false;

        // A prefilled board that can take no more starts playing by itself.
        IsMessagePending();
        if (GetTransportState() == keTransportStateIdle && GetState() == keDecoderReady)
            TransportStart();
        else if (GetTransportState() >= keTransportStateRunning && waits++ == gknFIFOWaits)
            return false;
    }
    return true;
}

// The FIFO is empty, so a whole chunk fits, and its fill afterwards is what has been written.
void KSCMPEG2DecoderDevice::WriteChunk(Lock& lock, trFeedArguments arguments) {
    KSCBuffer buffer(m_pRing->GetCurrentData());
    const bool announced = arguments.message == keDecMsgAudioData || m_bSeparateInputs;
    const uint32_t carried = m_uCarried;
    const uint32_t taken = std::min(buffer.GetFullness(), arguments.chunk - carried);
    uint32_t count = carried + taken;
    if (!announced)
        count -= count % gknDecoderWordSize;

    if (WriteWords(buffer.Cursor(), count)) {
        IsMessagePending();
        m_uBytesFed += count;
        m_uStalledMilliseconds = 0;
        if (announced || count == arguments.chunk)
            MessageValuePost(arguments.message, count);
        if (IsPrefilling())
            m_pChannel->MessagePending();
        if (++m_uWrites > gknUnpacedWrites)
            Pause(lock, gknPacingPause);
    }
    const uint32_t kept = count > 0 ? 0 : carried;
    const uint32_t used = count > 0 ? count - carried : 0;
    std::copy(buffer.Cursor() + used, buffer.Cursor() + taken, m_carry.begin() + kept);
    m_uCarried = kept + taken - used;

    // With its last byte the buffer is the pool's again, so the ring lets go of it first.
    if (taken == buffer.GetFullness())
        m_pRing->GetBuffer();
    buffer.Consume(taken);
}

// Writes the carried bytes and then so many of these that `count` bytes go in one write.
bool KSCMPEG2DecoderDevice::WriteWords(const uint8_t* bytes, uint32_t count) {
    if (count == 0)
        return false;
    if (m_uCarried == 0)
        return m_pFIFO->Write(bytes, count);
    m_joined.resize(count);
    std::copy_n(m_carry.begin(), m_uCarried, m_joined.begin());
    std::copy_n(bytes, count - m_uCarried, m_joined.begin() + m_uCarried);
    return m_pFIFO->Write(m_joined.data(), count);
}

// The stream has ended: what it carries goes to the board padded. False while there is no room.
bool KSCMPEG2DecoderDevice::FlushCarry() {
    if (m_uCarried == 0)
        return true;
    if (!TransferReady())
        return false;
    m_pFIFO->Write(m_carry.data(), m_uCarried);
    m_uBytesFed += std::exchange(m_uCarried, 0);
    return true;
}

// Only the waiter's own pauses count towards a stall, and only those that the user did not ask for.
void KSCMPEG2DecoderDevice::WaitForBoard(Lock& lock, uint32_t milliseconds) {
    const uint32_t slept =
        Pause(lock, std::max(milliseconds, m_uStalledMilliseconds / gknStallPerPause));
    if (GetTransportState() != keTransportStatePaused && !m_bPausesByItself)
        m_uStalledMilliseconds += slept;
}

// Answers how long it slept: at an ordinary priority nothing shorter than a tick can be had.
uint32_t KSCMPEG2DecoderDevice::Pause(Lock& lock, uint32_t milliseconds) {
    const uint32_t duration = m_bFineSleep ? milliseconds : gknTickPause;
    lock.unlock();
    NSleep(duration);
    lock.lock();
    return duration;
}
