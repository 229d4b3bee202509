// The simulated decoder's microcode: commands, replies, and the way of the data.
#include <algorithm>
#include <utility>

#include "common/ksbyteorder.h"
#include "common/ksformat.h"
#include "platform/ksclock.h"
#include "sim/kssimdecoder.h"

namespace {

constexpr uint8_t gkaPlainCommands[] = {
    keDecMsgColorBars,   keDecMsgDecode,        keDecMsgDecodeMidstream,
    keDecMsgPlay,        keDecMsgPause,         keDecMsgContinue,
    keDecMsgSlow,        keDecMsgFastForward,   keDecMsgStep,
    keDecMsgScan,        keDecMsgStop,          keDecMsgStopFrozen,
    keDecMsgTime,        keDecMsgHardwareState, keDecMsgVideoSize,
    keDecMsgVideoStatus, keDecMsgGenlockDelay,
};

bool TakesParameter(uint8_t id) {
    return std::count(std::begin(gkaPlainCommands), std::end(gkaPlainCommands), id) == 0;
}

teDecoderMessage DataMessage(KSCSimPlayer::teStream stream) {
    if (stream == KSCSimPlayer::keCaptureMultiplexed)
        return keDecMsgMultiplexedData;
    return stream == KSCSimPlayer::keCaptureVideo ? keDecMsgVideoData : keDecMsgAudioData;
}

}  // namespace

// ---- The two rings ----

void KSCSimDecoder::ReadCommands() {
    uint8_t& index = m_dpram[keDPRAMCommandRead];
    const uint8_t end = m_dpram[keDPRAMCommandWrite];
    const auto next = [&] { return m_dpram[keDPRAMCommands + index++]; };

    while (index != end) {
        const uint8_t waiting = end - index;
        const uint8_t length = next();
        const uint8_t id = next();
        const uint32_t count = TakesParameter(id) ? gknDecoderWordSize : 0;
        if (length != gknDecoderMessageHeader + count || length > waiting) {
            index = end;
            return Violation(kclFormatString("command %u has a length of %u", id, length));
        }

        uint8_t parameter[gknDecoderWordSize] = {};
        std::generate_n(parameter, count, next);
        const uint32_t value = kclLoadLE32(parameter);
        m_messages.push_back({id, count > 0 ? std::optional(value) : std::nullopt});
        Execute(id, value);
        Advance({});
    }
}

void KSCSimDecoder::Reply(teDecoderMessage id, std::initializer_list<uint32_t> words) {
    Bytes bytes{static_cast<uint8_t>(gknDecoderMessageHeader + words.size() * gknDecoderWordSize),
                id};
    for (const uint32_t word : words) {
        bytes.resize(bytes.size() + gknDecoderWordSize);
        kclStoreLE32(&bytes[bytes.size() - gknDecoderWordSize], word);
    }
    PutReplyBytes(bytes);
}

void KSCSimDecoder::PutReplyBytes(const Bytes& bytes) {
    uint8_t& index = m_dpram[keDPRAMReplyWrite];
    const uint8_t unread = index - m_dpram[keDPRAMReplyRead];
    if (unread + bytes.size() >= gknDecoderRingSize)
        return Violation("the host does not read its replies");
    for (const uint8_t byte : bytes)
        m_dpram[keDPRAMReplies + index++] = byte;
}

// ---- Commands ----

void KSCSimDecoder::Execute(uint8_t id, uint32_t value) {
    const KSCSimPlayer::trPictures& pictures = m_player.GetPictures();
    switch (id) {
    case keDecMsgBoardID:
        return Expect(value == m_uID, "the host names another board");
    case keDecMsgDRAMTable:
    case keDecMsgDRAMTable + 1:
    case keDecMsgDRAMTable + 2:
    case keDecMsgDRAMTable + 3:
    case keDecMsgInstructionTable:
        return TakeTable(id, value);
    case keDecMsgVideoStandard:
        return Expect(value <= keBoardThirdStandard, "there is no such video standard");
    case keDecMsgSetGenlockDelay:
        m_microcode->genlockDelay = value;
        return;
    case keDecMsgSamplingRate:
        m_microcode->hasSamplingRate = true;
        return;
    case keDecMsgStreamType:
        Expect(!Run(), "the stream type changes during a run");
        Expect(value <= keBoardSeparate, "there is no such stream type");
        m_microcode->type = static_cast<teBoardStreamType>(value);
        return;
    case keDecMsgProceed:
    case keDecMsgSetUpFirst:
    case keDecMsgSetUpSecond:
    case keDecMsgBlank:
    case keDecMsgColorBars:
    case keDecMsgGenlock:
    case keDecMsgMuteDirect:
    case keDecMsgMute:
    case keDecMsgAttenuationLeft:
    case keDecMsgAttenuationRight:
        return;  // nothing here to see or hear

    case keDecMsgDecode:
    case keDecMsgDecodeMidstream:
        BeginRun(true);
        return Reply(keDecMsgDecoding);
    case keDecMsgAudioData:
    case keDecMsgMultiplexedData:
    case keDecMsgVideoData:
        return Announce(id, value);
    case keDecMsgEndOfStream:
        if (!Run())
            return Violation("a stream ends that has not begun");
        Expect(!NeedsAnnouncement() || Run()->announced == m_fifo.size(),
               "the stream ends with unannounced data");
        Run()->ended = true;
        ++Run()->endsToAnswer;
        return;
    case keDecMsgStop:
    case keDecMsgStopFrozen:
        m_microcode->run.reset();
        m_fifo.clear();
        return m_player.Drop();
    case keDecMsgPlay:
    case keDecMsgPlayFrames:
    case keDecMsgPause:
    case keDecMsgContinue:
    case keDecMsgSlow:
    case keDecMsgFastForward:
    case keDecMsgStep:
    case keDecMsgScan:
        return ExecuteTransport(id, value);

    case keDecMsgHardwareState:
        return Reply(keDecMsgHardwareState, {GetRunState()});
    case keDecMsgTime:
        return Reply(keDecMsgTime, {pictures.ticks});
    case keDecMsgVideoSize:
        return Reply(keDecMsgVideoSize, {pictures.size});
    case keDecMsgVideoStatus:
        return Reply(keDecMsgVideoStatus,
                     {pictures.byType[0], pictures.byType[1], pictures.byType[2], pictures.count});
    case keDecMsgGenlockDelay:
        return Reply(keDecMsgGenlockDelay, {m_microcode->genlockDelay});
    default:
        return Violation(kclFormatString("there is no command %u", id));
    }
}

void KSCSimDecoder::ExecuteTransport(uint8_t id, uint32_t value) {
    if (!Run() && (id == keDecMsgPlay || id == keDecMsgPlayFrames))
        BeginRun(false);
    trRun* run = Run();
    if (!run)
        return;

    // In mid-stream a number of pictures comes with a "continue", which must not lift the limit.
    const bool joined = std::exchange(run->pictureLimitJoinsNext, false);
    switch (id) {
    case keDecMsgPlayFrames:
        run->pictureLimitJoinsNext = run->transportBegun;
        m_player.PlayPictures(value);
        break;
    case keDecMsgStep:
        m_player.PlayPictures(1);
        break;
    case keDecMsgScan:
        m_player.PlayToIntraPicture();
        break;
    case keDecMsgPause:
        m_player.Pause();
        break;
    case keDecMsgSlow:
    case keDecMsgFastForward:
        m_player.SetSpeed(id == keDecMsgSlow ? KSCSimPlayer::keSpeedSlow
                                             : KSCSimPlayer::keSpeedFast);
        m_player.Play();
        break;
    default:
        m_player.SetSpeed(KSCSimPlayer::keSpeedPlay);
        if (!joined)
            m_player.Play();
    }
    run->prefilling = false;
    run->transportBegun = true;
}

teDecoderState KSCSimDecoder::GetRunState() {
    const trRun* run = Run();
    if (!run)
        return keDecoderIdle;
    if (run->ended)
        return run->endsToAnswer > 0 ? keDecoderEndPosted : keDecoderFinished;
    if (run->transportBegun)
        return m_player.IsPlaying() ? keDecoderPlaying : keDecoderPaused;
    return run->prefilling ? keDecoderPrefilling : keDecoderReady;
}

void KSCSimDecoder::TakeTable(uint8_t id, uint32_t words) {
    if (m_eFault == keFaultStuckFIFO)
        return;
    Expect(!Run(), "a table is loaded during a run");
    // The host does not count a word that it has padded.
    const size_t waiting = m_fifo.size() / gknDecoderWordSize;
    Expect(waiting == words || waiting == words + 1, "a table's length is not that in the FIFO");

    const bool instructions = id == keDecMsgInstructionTable;
    Bytes& table = instructions ? m_memories.instructionTable : m_memories.dramTable;
    if (instructions || id == keDecMsgDRAMTable) {
        table.clear();
        Reply(instructions ? keDecMsgInstructionTable : keDecMsgDRAMTableTaken);
    } else {
        Expect(id == m_microcode->nextDRAMChunk, "a table's chunks are out of order");
    }
    m_microcode->nextDRAMChunk = id + 1;
    table.insert(table.end(), m_fifo.begin(), m_fifo.end());
    m_fifo.clear();
}

// ---- The way of the data ----

void KSCSimDecoder::BeginRun(bool prefill) {
    const auto type = m_microcode->type;
    Expect(!Run(), "a run begins before the last one was stopped");
    Expect(m_fifo.empty(), "a run begins with old data in the FIFO");
    Expect(type.has_value(), "a run begins without a stream type");
    Expect(type == keBoardVideo || m_microcode->hasSamplingRate, "the audio has no sampling rate");
    Expect(!prefill || !NeedsAnnouncement(), "this stream type is not prefilled");

    m_microcode->run =
        trRun{.prefilling = prefill,
              .stream = type == keBoardVideo ? keCaptureVideo : keCaptureMultiplexed};
    m_player.Begin(type != keBoardAudio);
}

bool KSCSimDecoder::NeedsAnnouncement() const {
    return m_microcode->type == keBoardAudio || m_microcode->type == keBoardSeparate;
}

void KSCSimDecoder::Announce(uint8_t id, uint32_t count) {
    trRun* run = Run();
    if (!run)
        return Violation("data is announced outside a run");
    if (!NeedsAnnouncement())
        return Expect(id == DataMessage(run->stream) && count == gknDecoderFIFOSize,
                      "the announcement is not that of a whole chunk of this stream");

    const bool isAudio = id == keDecMsgAudioData;
    if (!isAudio && (id != keDecMsgVideoData || m_microcode->type == keBoardAudio))
        return Violation("data of another stream type is announced");
    if (run->announced > 0 || count > m_fifo.size() || m_fifo.size() - count >= gknDecoderWordSize)
        return Violation("the announced length is not that in the FIFO");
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

    Reply(DataMessage(run->stream), {m_player.GetRoom()});
    if (m_player.GetLevel() >= gknPrefillLevel) {
        run->prefilling = false;
        Reply(keDecMsgPrefilled);
    }
}

void KSCSimDecoder::DrainFIFO() {
    trRun& run = *Run();
    const size_t offered = NeedsAnnouncement() ? run.announced : m_fifo.size();
    const auto count = static_cast<uint32_t>(std::min<size_t>(offered, m_player.GetRoom()));
    if (count == 0 || m_eFault == keFaultStuckFIFO)
        return;
    m_player.Put(run.stream, {m_fifo.data(), count});
    m_fifo.erase(m_fifo.begin(), m_fifo.begin() + count);
    run.announced -= std::min(run.announced, count);
}

void KSCSimDecoder::Advance(std::chrono::microseconds extra) {
    const auto now = KSCHostClock::Get().Monotonic();
    // Simulated time starts again at 0, which counts as no time.
    const auto elapsed = std::max(now - std::exchange(m_lastAccess, now), {}) + extra;
    trRun* run = Run();
    if (!run)
        return;

    m_player.Elapse(elapsed);
    DrainFIFO();
    m_player.Resume();
    Expect(m_player.GetPictures().count == 0 ||
               (!m_memories.instructionTable.empty() && !m_memories.dramTable.empty()),
           "pictures are played without the video tables");
    for (; run->endsToAnswer > 0 && m_fifo.empty() && m_player.GetLevel() == 0; --run->endsToAnswer)
        Reply(keDecMsgPlayedOut);
}
