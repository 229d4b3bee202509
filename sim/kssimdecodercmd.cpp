// The simulated decoder's microcode: commands, replies, and the way of the data.
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "common/ksbyteorder.h"
#include "common/ksformat.h"
#include "platform/ksclock.h"
#include "sim/kssimdecoder.h"

using namespace simdec;

namespace {

constexpr uint8_t gkaPlainCommands[] = {
    keMsgColorBars,   keMsgDecode,        keMsgDecodeMidstream,
    keMsgPlay,        keMsgPause,         keMsgContinue,
    keMsgSlow,        keMsgFastForward,   keMsgStep,
    keMsgScan,        keMsgStop,          keMsgStopFrozen,
    keMsgTime,        keMsgHardwareState, keMsgVideoSize,
    keMsgVideoStatus, keMsgGenlockDelay,
};

// An id that is not listed counts as taking a parameter. An unknown command of the right length
// therefore gets as far as the default case of Execute(), and one without a parameter is reported
// for its length.
bool TakesParameter(uint8_t id) {
    return std::count(std::begin(gkaPlainCommands), std::end(gkaPlainCommands), id) == 0;
}

// The commands whose parameter must be one of a few values, and those values.
struct trParameterList {
    uint8_t id;
    std::initializer_list<uint32_t> values;
};

const trParameterList gkaParameterLists[] = {
    {keMsgProceed, {1}},
    {keMsgBlank, {0, 1}},
    {keMsgSettingsFirst, {0, 1}},
    {keMsgSettingsSecond, {0, 1}},
    {keMsgSamplingRate, {0, 16000, 22050, 24000, 32000, 44100, 48000}},  // 0: there is no audio
    {keMsgVideoStandard, {keStandardNTSC, keStandardPAL, keStandardThird}},
    {keMsgStreamType,
     {keStreamVideo, keStreamAudio, keStreamMPEG1System, keStreamMPEG2Program,
      keStreamMPEG2Transport, keStreamSeparate}},
    {keMsgEndOfStream, {1}},
};

// Attenuation goes in steps of 2 dB, down to below 126 dB.
constexpr uint32_t gknAttenuationSteps = 64;

// A command without a rule here accepts any value, including those without a parameter, which
// arrive with 0.
bool IsParameterValid(uint8_t id, uint32_t value) {
    if (id == keMsgAttenuationLeft || id == keMsgAttenuationRight)
        return value < gknAttenuationSteps;
    if (id == keMsgPlayPictures)
        return value != 0;
    for (const auto& [listed, values] : gkaParameterLists) {
        if (listed == id)
            return std::count(values.begin(), values.end(), value) > 0;
    }
    return true;
}

// Gives the message that stands for a stream's data, used both to check the host's announcements
// and to reply during prefilling.
teMessage DataMessage(KSCSimPlayer::teStream stream) {
    if (stream == KSCSimPlayer::keCaptureMultiplexed)
        return keMsgMultiplexedData;
    return stream == KSCSimPlayer::keCaptureVideo ? keMsgVideoData : keMsgAudioData;
}

}  // namespace

// ---- The two rings ----

void KSCSimDecoder::ReadCommands() {
    // A reference into the dual-port RAM, so the host sees the read index move as bytes are taken.
    // Being one byte wide, it wraps from 255 to 0 together with the ring.
    uint8_t& index = m_dpram[kePortCommandRead];
    const uint8_t end = m_dpram[kePortCommandWrite];
    const auto next = [&] { return m_dpram[kePortCommandRing + index++]; };

    while (index != end) {
        // Taken before the header is read, so it covers the whole command, as the length byte
        // does. With the index at 250 and the end at 4, ten bytes are waiting.
        const uint8_t waiting = end - index;
        const uint8_t length = next();
        const uint8_t id = next();
        const uint32_t count = TakesParameter(id) ? gknWordSize : 0;
        // After a wrong length the start of the next command is unknown, so everything posted is
        // dropped. Setting the index to the end also puts it right when a lone last byte made the
        // id come from beyond the end.
        if (length != gknMessageHeader + count || length > waiting) {
            index = end;
            return Violation(kclFormatString("command %u has a length of %u", id, length));
        }

        uint8_t parameter[gknWordSize] = {};
        std::generate_n(parameter, count, next);
        const uint32_t value = kclLoadLE32(parameter);
        // Recorded before the value is checked, so tests also see commands with a bad parameter,
        // though not those with a bad length.
        m_messages.push_back({id, count > 0 ? std::optional(value) : std::nullopt});
        if (!IsParameterValid(id, value)) {
            Violation(kclFormatString("command %u has a parameter of %u", id, value));
            // The length was right, so the next command can still be found and the rest of the
            // ring is read.
            continue;
        }
        Execute(id, value);
        // Lets a command take effect before the next one is read: announced data, for example,
        // moves from the FIFO to the player here, which an end of stream may follow at once.
        Advance({});
    }
}

void KSCSimDecoder::Reply(teMessage id, std::initializer_list<uint32_t> words) {
    // The length byte covers the header as well as the words, which follow with their lowest byte
    // first, as in commands.
    Bytes bytes{static_cast<uint8_t>(gknMessageHeader + words.size() * gknWordSize), id};
    for (const uint32_t word : words) {
        bytes.resize(bytes.size() + gknWordSize);
        kclStoreLE32(&bytes[bytes.size() - gknWordSize], word);
    }
    PutReplyBytes(bytes);
}

void KSCSimDecoder::PutReplyBytes(const Bytes& bytes) {
    uint8_t& index = m_dpram[kePortReplyWrite];
    const uint8_t unread = index - m_dpram[kePortReplyRead];
    // One byte of the ring always stays free. If it were filled completely, the two indices would
    // be equal and the ring would look empty. A reply that does not fit is dropped whole.
    if (unread + bytes.size() >= gknRingSize)
        return Violation("the host does not read its replies");
    for (const uint8_t byte : bytes)
        m_dpram[kePortReplyRing + index++] = byte;
    // The signal is raised last, when the bytes and the moved index are already there for the host
    // to read.
    m_dpram[kePortSignalToHost] = gknSignalled;
    Signal();
}

// ---- Commands ----

void KSCSimDecoder::Execute(uint8_t id, uint32_t value) {
    // ReadCommands() has checked the length and the parameter by now, and it runs only while the
    // microcode is alive, so the cases use m_microcode without a test.
    const KSCSimPlayer::trPictures& pictures = m_player.GetPictures();
    switch (id) {
    case keMsgBoardID:
        // Set even for a wrong number, so that one mistake brings one complaint and not a second
        // at keMsgProceed.
        m_microcode->named = true;
        return Expect(value == m_uID, "the host names another board");
    case keMsgProceed:
        return Expect(m_microcode->named, "the microcode proceeds before it is named its board");
    case keMsgDRAMTable:
    case keMsgDRAMTable + 1:
    case keMsgDRAMTable + 2:
    case keMsgDRAMTable + 3:
    case keMsgInstructions:
        return TakeTable(id, value, m_lastAccess);
    case keMsgVideoStandard:
        m_microcode->standardChosen = m_lastAccess;
        return;
    case keMsgSetGenlockDelay:
        m_microcode->genlockDelay = value;
        return;
    case keMsgSamplingRate:
        m_microcode->hasSamplingRate = true;
        return;
    case keMsgStreamType:
        Expect(!Run(), "the stream type changes during a run");
        m_microcode->type = static_cast<teStreamType>(value);
        return;
    case keMsgSettingsFirst:
    case keMsgSettingsSecond:
    case keMsgBlank:
    case keMsgColorBars:
    case keMsgGenlock:
    case keMsgMuteDirect:
    case keMsgMute:
    case keMsgAttenuationLeft:
    case keMsgAttenuationRight:
        return;  // nothing here to see or hear

    case keMsgDecode:
    case keMsgDecodeMidstream:
        BeginRun(true);
        return Reply(keMsgDecoding);
    case keMsgAudioData:
    case keMsgMultiplexedData:
    case keMsgVideoData:
        return Announce(id, value);
    case keMsgEndOfStream:
        if (!Run())
            return Violation("a stream ends that has not begun");
        // Unannounced bytes would not be drained, so the FIFO would not become empty and the end
        // would not be answered.
        Expect(!NeedsAnnouncement() || Run()->announced == m_fifo.size(),
               "the stream ends with unannounced data");
        Run()->ended = true;
        // A count and not a flag: if the end is posted twice, Advance() sends keMsgPlayedOut
        // twice.
        ++Run()->endsToAnswer;
        return;
    case keMsgStop:
    case keMsgStopFrozen:
        // Ends not yet answered go with the run, so a stopped stream brings no keMsgPlayedOut.
        m_microcode->run.reset();
        m_fifo.clear();
        return m_player.Drop();
    case keMsgPlay:
    case keMsgPlayPictures:
    case keMsgPause:
    case keMsgContinue:
    case keMsgSlow:
    case keMsgFastForward:
    case keMsgStep:
    case keMsgScan:
        return ExecuteTransport(id, value);

    case keMsgHardwareState:
        return Reply(keMsgHardwareState, {GetRunState()});
    case keMsgTime:
        return Reply(keMsgTime, {pictures.ticks});
    case keMsgVideoSize:
        return Reply(keMsgVideoSize, {pictures.size});
    case keMsgVideoStatus:
        return Reply(keMsgVideoStatus,
                     {pictures.byType[0], pictures.byType[1], pictures.byType[2], pictures.count});
    case keMsgGenlockDelay:
        return Reply(keMsgGenlockDelay, {m_microcode->genlockDelay});
    default:
        return Violation(kclFormatString("there is no command %u", id));
    }
}

void KSCSimDecoder::ExecuteTransport(uint8_t id, uint32_t value) {
    // Playing without a decode command begins a run that is not prefilled. The other transport
    // commands are ignored outside a run.
    if (!Run() && (id == keMsgPlay || id == keMsgPlayPictures))
        BeginRun(false);
    trRun* run = Run();
    if (!run)
        return;

    // In mid-stream a number of pictures comes with a "continue", which must not lift the limit.
    const bool joined = std::exchange(run->pictureLimitJoinsNext, false);
    switch (id) {
    case keMsgPlayPictures:
        // The first transport command of a run finds transportBegun still false, so its limit
        // stands alone. Later, playing 5 pictures and then "continue" leaves the limit at 5,
        // because the default case skips Play(); a second "continue" lifts it. The exchange above
        // lets the mark serve for one command only.
        run->pictureLimitJoinsNext = run->transportBegun;
        m_player.PlayPictures(value);
        break;
    case keMsgStep:
        m_player.PlayPictures(1);
        break;
    case keMsgScan:
        m_player.PlayToIntraPicture();
        break;
    case keMsgPause:
        m_player.Pause();
        break;
    case keMsgSlow:
    case keMsgFastForward:
        m_player.SetSpeed(id == keMsgSlow ? KSCSimPlayer::keSpeedSlow : KSCSimPlayer::keSpeedFast);
        m_player.Play();
        break;
    default:
        m_player.SetSpeed(KSCSimPlayer::keSpeedPlay);
        if (!joined)
            m_player.Play();
    }
    // Any transport command ends the prefilling, so keMsgPrefilled is not sent if the level had
    // not been reached before.
    run->prefilling = false;
    run->transportBegun = true;
}

teRunState KSCSimDecoder::GetRunState() {
    const trRun* run = Run();
    if (!run)
        return keRunIdle;
    // The end goes before the transport: once the end of the stream is posted, the host learns
    // whether it has been answered, not whether pictures are still playing.
    if (run->ended)
        return run->endsToAnswer > 0 ? keRunEndPosted : keRunFinished;
    if (run->transportBegun)
        return m_player.IsPlaying() ? keRunPlaying : keRunPaused;
    return run->prefilling ? keRunPrefilling : keRunReady;
}

void KSCSimDecoder::TakeTable(uint8_t id, uint32_t words, std::chrono::microseconds at) {
    // The message is dropped and the bytes stay in the FIFO, so the host waits in vain for its
    // answer.
    if (m_eFault == keFaultStuckFIFO)
        return;
    // While one chunk is being written, the next one's bytes may already wait in the FIFO. Its
    // message is kept until FinishTable() takes it up, and there is room for just one.
    if (IsWritingTable()) {
        Expect(!m_microcode->nextChunk, "a table's chunk comes before the last one was taken");
        m_microcode->nextChunk = {id, words};
        return;
    }
    Expect(!Run(), "a table is loaded during a run");
    // The host does not count a word that it has padded.
    const size_t waiting = m_fifo.size() / gknWordSize;
    // A table of 1025 words may thus stand in the FIFO as 1025 or 1026 words.
    Expect(waiting == words || waiting == words + 1, "a table's length is not that in the FIFO");

    const bool instructions = id == keMsgInstructions;
    Bytes& table = instructions ? m_memories.instructionTable : m_memories.dramTable;
    // The first chunk empties the table and asks for an answer. Later chunks are appended and
    // bring no answer of their own.
    if (instructions || id == keMsgDRAMTable) {
        table.clear();
        m_microcode->tableAnswer = instructions ? keMsgInstructions : keMsgDRAMTableTaken;
    } else {
        Expect(id == m_microcode->nextDRAMChunk, "a table's chunks are out of order");
    }
    m_microcode->nextDRAMChunk = id + 1;
    const auto writing =
        std::chrono::microseconds(uint64_t{m_fifo.size()} * 1'000'000 / gknTableBytesPerSecond);
    // Counted from the given time, which for a waiting chunk is the end of the one before it, so a
    // host that looks in late does not slow the writing down.
    m_microcode->tableWritten = at + writing;
    table.insert(table.end(), m_fifo.begin(), m_fifo.end());
    m_fifo.clear();
}

// The chunk is in the video chip's memory.
void KSCSimDecoder::FinishTable() {
    // The time must be cleared before TakeTable() runs, or the waiting chunk would be taken for
    // one that comes during writing and be queued again. The answer goes out first because the
    // next chunk may set a new one.
    const auto written = *std::exchange(m_microcode->tableWritten, std::nullopt);
    if (const auto answer = std::exchange(m_microcode->tableAnswer, std::nullopt))
        Reply(*answer);
    if (const auto next = std::exchange(m_microcode->nextChunk, std::nullopt))
        TakeTable(next->first, next->second, written);
}

// ---- The way of the data ----

void KSCSimDecoder::BeginRun(bool prefill) {
    const auto type = m_microcode->type;
    Expect(!Run(), "a run begins before the last one was stopped");
    Expect(m_fifo.empty(), "a run begins with old data in the FIFO");
    Expect(type.has_value(), "a run begins without a stream type");
    Expect(type == keStreamVideo || m_microcode->hasSamplingRate, "the audio has no sampling rate");
    Expect(!prefill || !NeedsAnnouncement(), "this stream type is not prefilled");

    // The stream set here holds for types that are not announced. For the others Announce()
    // replaces it with each chunk.
    m_microcode->run =
        trRun{.prefilling = prefill,
              .stream = type == keStreamVideo ? keCaptureVideo : keCaptureMultiplexed};
    m_player.Begin(type != keStreamAudio);
}

bool KSCSimDecoder::NeedsAnnouncement() const {
    return m_microcode->type == keStreamAudio || m_microcode->type == keStreamSeparate;
}

void KSCSimDecoder::Announce(uint8_t id, uint32_t count) {
    trRun* run = Run();
    if (!run)
        return Violation("data is announced outside a run");
    if (!NeedsAnnouncement()) {
        // Part of the chunk may have gone to the player already, so the announcement is compared
        // with the bytes received and not with those still in the FIFO.
        Expect(count <= m_uReceived, "more is announced than the FIFO has received");
        return Expect(id == DataMessage(run->stream) && count == gknFIFOSize,
                      "the announcement is not that of a whole chunk of this stream");
    }

    const bool isAudio = id == keMsgAudioData;
    if (!isAudio && (id != keMsgVideoData || m_microcode->type == keStreamAudio))
        return Violation("data of another stream type is announced");
    // Data travels in whole words, so up to 3 bytes of padding may follow: 1001 bytes arrive as
    // 1004 and pass, but announcing 1000 of 1004 fails. The size test comes before the
    // subtraction, which would otherwise wrap.
    if (run->announced > 0 || count > m_fifo.size() || m_fifo.size() - count >= gknWordSize)
        return Violation("the announced length is not that in the FIFO");
    // Cuts off the padding, so that it does not reach the player.
    m_fifo.resize(count);
    run->announced = count;
    run->stream = isAudio ? keCaptureAudio : keCaptureVideo;
}

// Outside a run the bytes wait for the message that says which table they are.
void KSCSimDecoder::DataWritten() {
    trRun* run = Run();
    if (!run)
        return;
    Expect(!run->ended, "data follows the end of the stream");
    Expect(run->announced == 0, "data is written before the last has been taken");
    DrainFIFO();
    if (!run->prefilling)
        return;

    // Sent after draining, so the room reported already allows for the data just written. The host
    // gets this reply before keMsgPrefilled.
    Reply(DataMessage(run->stream), {m_player.GetRoom()});
    if (m_player.GetLevel() >= gknPrefillLevel) {
        run->prefilling = false;
        Reply(keMsgPrefilled);
    }
}

void KSCSimDecoder::DrainFIFO() {
    trRun& run = *Run();
    // For separate or audio streams nothing moves until it has been announced, since until then it
    // is not known which stream the bytes belong to.
    const size_t offered = NeedsAnnouncement() ? run.announced : m_fifo.size();
    const auto count = static_cast<uint32_t>(std::min<size_t>(offered, m_player.GetRoom()));
    if (count == 0 || m_eFault == keFaultStuckFIFO)
        return;
    m_player.Put(run.stream, {m_fifo.data(), count});
    m_fifo.erase(m_fifo.begin(), m_fifo.begin() + count);
    // Streams without announcements keep this at 0, and the minimum stops it from wrapping below
    // that.
    run.announced -= std::min(run.announced, count);
}

void KSCSimDecoder::Advance(std::chrono::microseconds extra) {
    // Register accesses and the command loop drive the simulation from here; nothing happens
    // between them. The extra time goes to the player alone, while start-up and table writing
    // follow the clock.
    const auto now = KSCHostClock::Get().Monotonic();
    // Simulated time starts again at 0, which counts as no time.
    const auto elapsed = std::max(now - std::exchange(m_lastAccess, now), {}) + extra;
    if (m_microcode && !m_microcode->started && now >= m_microcode->startsAt)
        StartUp();
    // A loop, because finishing one chunk may start the waiting one at a time already past, so
    // that one access can complete both.
    while (IsWritingTable() && now >= *m_microcode->tableWritten)
        FinishTable();
    trRun* run = Run();
    if (!run)
        return;

    // The data is drained after the time has been played, so that DrainFIFO() works with the room
    // there is now.
    m_player.Elapse(elapsed);
    DrainFIFO();
    m_player.Resume();
    Expect(m_player.GetPictures().count == 0 ||
               (!m_memories.instructionTable.empty() && !m_memories.dramTable.empty()),
           "pictures are played without the video tables");
    // The end is answered when both the FIFO and the player are empty. Once the count reaches 0,
    // GetRunState() goes from keRunEndPosted to keRunFinished.
    for (; run->endsToAnswer > 0 && m_fifo.empty() && m_player.GetLevel() == 0; --run->endsToAnswer)
        Reply(keMsgPlayedOut);
}
