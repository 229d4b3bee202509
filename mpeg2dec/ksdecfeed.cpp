// The feed's process step, and the thread that it starts to fill the board's FIFO.
#include "mpeg2dec/ksdecfeed.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/kserror.h"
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

// Far longer than a board needs to play out all that it holds, of the slowest audio or in slow
// motion, once it has taken the last data. Time in pause does not count.
constexpr uint32_t gknPlayOutLimit = 300000;

// A board that takes this many pauses for one chunk is looked at less and less often.
constexpr uint32_t gknStallPerPause = 64;

// The first writes fill the board as fast as it takes them.
constexpr uint32_t gknUnpacedWrites = 41;

// After so many short pauses on a full board the feed ends, until the next process step.
constexpr uint32_t gknFIFOWaits = 33;

// Each of these polls sleeps a tick at least, so the heartbeat is looked at every 160 ms or more.
constexpr uint32_t gknEndPollsPerHeartbeat = 16;

}  // namespace

void NSleep(uint32_t milliseconds) {
    KSCHostClock::Get().Sleep(std::chrono::milliseconds(milliseconds));
}

// ---- The application's thread ----

KSCDecoderFeed::CRingBuffer& KSCDecoderFeed::Ring(teInput input) {
    if (input == keInputVideo)
        return m_video;
    return input == keInputAudio ? m_audio : m_multiplexed;
}

void KSCDecoderFeed::Restart(teInput first) {
    m_pRing = &Ring(first);
    m_uBytesFed = m_uWrites = m_uEndPolls = m_uStalledMilliseconds = m_uCarried = 0;
    m_bFineSleep = false;
}

bool KSCDecoderFeed::IsEmpty() const {
    return m_pRing->IsAtEnd() && (!HasSeparateInputs() || OtherRing().IsAtEnd());
}

bool KSCDecoderFeed::IsEOS() const {
    return m_pRing->IsEOS() && (!HasSeparateInputs() || OtherRing().IsEOS());
}

KSCDecoderFeed::teStep KSCDecoderFeed::Process() {
    if (!CheckStall())
        return keStepFailed;

    if (!SelectRing()) {
        if (!IsEmpty() || !FlushCarry())
            return keStepFeeding;
        m_pRing->GetBuffer();
        return keStepEnded;
    }

    // The previous feed is past its last use of the lock, so joining it here is safe.
    m_rArguments = ChooseArguments();
    // A host that has no thread for the feed now is unlikely to have one a moment later.
    m_bBusy = m_thread.Begin(FeedProc, this);
    if (!m_bBusy) {
        kclFailErrno(keErrorSystemCall, "The decoder's feed thread cannot be started", errno);
        return keStepFailed;
    }
    return keStepFeeding;
}

// Whether there is data to feed. With separate inputs one ring's want does not hold the other up.
bool KSCDecoderFeed::SelectRing() {
    if (!m_pRing->HasCurrent())
        m_pRing->GetBuffer();
    if (HasSeparateInputs()) {
        CRingBuffer& other = OtherRing();
        if (!other.HasCurrent())
            other.GetBuffer();
        if (!m_pRing->GetCurrentData() && other.GetCurrentData())
            m_pRing = &other;
    }
    return m_pRing->GetCurrentData() != nullptr;
}

KSCDecoderFeed::trArguments KSCDecoderFeed::ChooseArguments() const {
    if (m_pRing == &m_audio)
        return {keDecMsgAudioData, gknAudioChunk};
    return {m_pRing == &m_video ? keDecMsgVideoData : keDecMsgMultiplexedData, gknDecoderFIFOSize};
}

boolean_t KSCDecoderFeed::AwaitPlayedOut(Lock& lock) {
    ReadReplies();
    if (GetState() != keDecoderEndPosted)
        return TRUE;
    if (!IsFIFOEmpty()) {
        WaitForBoard(lock, gknShortPause);
        return CheckStall();
    }
    if (++m_uEndPolls % gknEndPollsPerHeartbeat == 0 && !IsRunning())
        return kclFail(keErrorHardwareTimeout, "The decoder's microcode has stopped.");
    WaitForBoard(lock, gknShortPause);
    return m_uStalledMilliseconds < gknPlayOutLimit ||
           kclFail(keErrorHardwareTimeout, "The decoder does not finish its stream.");
}

boolean_t KSCDecoderFeed::CheckStall() {
    return m_uStalledMilliseconds < gknStallLimit ||
           kclFail(keErrorHardwareTimeout, "The decoder takes no data.");
}

void KSCDecoderFeed::End() {
    m_bStopRequest = true;
    m_thread.Join();
    m_bStopRequest = false;
}

void KSCDecoderFeed::Drop() {
    End();
    m_uCarried = 0;
    for (CRingBuffer* ring : {&m_multiplexed, &m_audio, &m_video})
        ring->FreeBuffers();
}

// ---- The feed's thread ----

void FeedProc(void* feed) {
    static_cast<KSCDecoderFeed*>(feed)->Run();
}

void KSCDecoderFeed::Run() {
    Lock lock(m_lock);
    m_bFineSleep = KSCHostThread::HoldPriority(gknFeedPriority);
    Feed(lock, m_rArguments);
    m_bBusy = false;
}

void KSCDecoderFeed::Feed(Lock& lock, trArguments arguments) {
    while (MayFeed() && m_pRing->GetCurrentData() && WaitForFIFO(lock)) {
        // While it prefills, the board answers each write before it is given the next.
        if (ReadReplies() && IsPrefilling()) {
            WaitForBoard(lock, gknTickPause);
            continue;
        }
        WriteChunk(lock, arguments);

        if (!HasSeparateInputs())
            continue;
        const CRingBuffer* written = std::exchange(m_pRing, &OtherRing());
        SelectRing();
        if (m_pRing == written)
            continue;
        arguments = ChooseArguments();
        if (m_pRing == &m_audio)
            arguments.chunk = gknInterleavedAudioChunk;
    }
}

bool KSCDecoderFeed::MayFeed() const {
    return !m_bStopRequest && m_uStalledMilliseconds < gknStallLimit;
}

// Continuing makes the board play, and stop answering, although the state does not change.
bool KSCDecoderFeed::IsPrefilling() const {
    return !HasSeparateInputs() && GetState() == keDecoderPrefilling &&
           GetTransportState() == KSCTransportControllable::keTransportStateIdle;
}

// False when the feed is to end instead.
bool KSCDecoderFeed::WaitForFIFO(Lock& lock) {
    for (uint32_t waits = 0; !IsFIFOEmpty();) {
        WaitForBoard(lock, gknShortPause);
        if (!MayFeed())
            return false;

        // A prefilled board that can take no more starts playing by itself.
        ReadReplies();
        if (GetTransportState() == KSCTransportControllable::keTransportStateIdle &&
            GetState() == keDecoderReady)
            StartPlaying();
        else if (GetTransportState() >= KSCTransportControllable::keTransportStateRunning &&
                 waits++ == gknFIFOWaits)
            return false;
    }
    return true;
}

// The FIFO is empty, so a whole chunk fits, and its fill afterwards is what has been written.
void KSCDecoderFeed::WriteChunk(Lock& lock, trArguments arguments) {
    KSCBuffer buffer(m_pRing->GetCurrentData());
    const bool announced = arguments.message == keDecMsgAudioData || HasSeparateInputs();
    const uint32_t carried = m_uCarried;
    const uint32_t taken = std::min(buffer.GetFullness(), arguments.chunk - carried);
    uint32_t count = carried + taken;
    if (!announced)
        count -= count % gknDecoderWordSize;

    if (WriteWords(buffer.Cursor(), count)) {
        ReadReplies();
        m_uBytesFed += count;
        m_uStalledMilliseconds = 0;
        if (announced || count == arguments.chunk)
            Announce(arguments.message, count);
        if (IsPrefilling())
            ExpectReply();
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
bool KSCDecoderFeed::WriteWords(const uint8_t* bytes, uint32_t count) {
    if (count == 0)
        return false;
    if (m_uCarried == 0)
        return WriteFIFO(bytes, count);
    m_joined.resize(count);
    std::copy_n(m_carry.begin(), m_uCarried, m_joined.begin());
    std::copy_n(bytes, count - m_uCarried, m_joined.begin() + m_uCarried);
    return WriteFIFO(m_joined.data(), count);
}

// The stream has ended: what it carries goes to the board padded. False while there is no room.
bool KSCDecoderFeed::FlushCarry() {
    if (m_uCarried == 0)
        return true;
    if (!IsFIFOEmpty())
        return false;
    // At most three bytes into an empty FIFO: the FIFO cannot refuse them.
    static_cast<void>(WriteFIFO(m_carry.data(), m_uCarried));
    m_uBytesFed += std::exchange(m_uCarried, 0);
    return true;
}

// Only the waiter's own pauses count towards a stall, and only those that the user did not ask for.
void KSCDecoderFeed::WaitForBoard(Lock& lock, uint32_t milliseconds) {
    const uint32_t slept =
        Pause(lock, std::max(milliseconds, m_uStalledMilliseconds / gknStallPerPause));
    if (GetTransportState() != KSCTransportControllable::keTransportStatePaused &&
        !PausesByItself())
        m_uStalledMilliseconds += slept;
}

// Answers how long it slept: at an ordinary priority nothing shorter than a tick can be had.
uint32_t KSCDecoderFeed::Pause(Lock& lock, uint32_t milliseconds) {
    const uint32_t duration = m_bFineSleep ? milliseconds : gknTickPause;
    lock.unlock();
    NSleep(duration);
    lock.lock();
    return duration;
}
