/*
 * Plays the part of the program that a host loads into the video chips, in an authoring and a
 * broadcast family. The host and this code meet in the chip's DRAM: the authoring family takes
 * messages from a ring and commands from a priority word, the broadcast family looks at a command
 * word and a transport word. On each Advance chip 0 takes the host's orders, and if a frame
 * arrives and all chips are in order it steps the flat video coder, puts the bytes into the video
 * FIFO and reports the picture. The other chips only have to be running with the right contents.
 */
#include "kssimmicrocode.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "common/ksformat.h"
#include "common/ksmpgvideoset.h"
#include "common/ksnumber.h"
#include "kssimflatvideo.h"
#include "sim/kssimdozmap.h"
#include "sim/kssimvideo.h"

using namespace simdoz;
using namespace simimage;

namespace {

// Longer than any table that fits a picture.
constexpr uint32_t gknClipTableLimit = 4096;

// ---- What both families do ----

// Runs on every chip of a model. Chip 0 does all the work, as long as the others are in order.
class KSCSimMicrocode : public KSCSimChipProgram {
public:
    // Product and index are read from DRAM once, here, so the host must have loaded them before
    // the chip starts.
    KSCSimMicrocode(KSCSimVideoHardware& hardware, KSCSimChip& chip)
        : m_hardware(hardware),
          m_chip(chip),
          m_uProduct(Word(keWordProduct)),
          m_uIndex(Word(keWordChipIndex)) {}

    // The host has loaded everything by the time that it lets a chip run.
    void Boot() {
        // Judged once, at the start: contents that are repaired later do not count until the chip
        // is started again. An unsound chip keeps running, but chip 0 then produces no video.
        m_bSound = HasBody() && HasParameters();
        if (m_uIndex == 0)
            BootFirstChip();
    }

    void Advance(std::chrono::microseconds duration) override {
        if (m_uIndex != 0 || !HasStarted())
            return;
        // Orders are taken even when no frame arrives or a chip is out of order, so the host's
        // handshakes go on while no video comes out.
        TakeCommands(duration);
        if (!m_hardware.IsFrameArriving() || !m_format.IsValid() || !AreAllChipsSound())
            return;
        // The counted time follows the frames that are taken in, so it stands still while the
        // coder is paused, stopping or inactive.
        if (m_video.IsTakingFrames())
            CountFrame();
        const KSCSimFlatVideo::trOutput output = m_video.Step(m_format);
        m_hardware.FIFOWrite(output.bytes);
        if (output.picture)
            Report(*output.picture, static_cast<uint32_t>(output.bytes.size()));
    }

protected:
    virtual bool HasParameters() = 0;
    virtual uint32_t CountChips() = 0;
    virtual void BootFirstChip() = 0;
    // Whether the first chip has set itself up after its boot; it may do so now.
    virtual bool HasStarted() { return true; }
    // Over the time that has just passed.
    virtual void TakeCommands(std::chrono::microseconds elapsed) = 0;
    virtual void CountFrame() {}
    virtual void Report(const KSCSimFlatVideo::trPicture& picture, uint32_t size) = 0;

    // The address wraps at the end of the DRAM, so a wild pointer loaded by the host cannot reach
    // outside the array.
    uint32_t& Word(uint32_t address) { return m_chip.DRAM()[address % simro4000::gknDRAMWords]; }
    // Goes through the map that the host has loaded: if the map word of an entry holds 0x2000,
    // offset 3 is the word at 0x2003. The result is a reference into the DRAM, so writing to it is
    // how the microcode answers the host.
    uint32_t& Entry(uint32_t entry, uint32_t offset = 0) {
        return Word(Word(keWordMap + entry) + offset);
    }

    KSCSimVideoHardware& m_hardware;
    KSCSimChip& m_chip;
    const uint32_t m_uProduct;
    const uint32_t m_uIndex;
    KSCSimVideoFormat m_format;
    KSCSimFlatVideo m_video;

private:
    // One differing word is enough to make the chip unsound.
    bool HasBody() {
        for (uint32_t address = keWordBody; address < keWordBodyEnd; ++address) {
            if (Word(address) != BodyWord(m_uProduct, address))
                return false;
        }
        return true;
    }

    // Looked up anew on each call, so video stops as soon as a needed chip is halted or replaced.
    // Chips count by the index in their own DRAM and not by their device ID, and one loaded for
    // another product does not count at all.
    bool AreAllChipsSound() {
        uint32_t sound = 0;  // a bit for each chip index
        for (uint32_t id = 0; id <= simro4000::gknDeviceIDMask; ++id) {
            const KSCSimChip* chip = m_chip.GetSet().Find(id);
            const auto* peer = chip && chip->IsRunning()
                                   ? dynamic_cast<const KSCSimMicrocode*>(chip->GetProgram())
                                   : nullptr;
            // The remainder is taken before the shift, so an absurd index cannot shift by more
            // than the word's width.
            if (peer && peer->m_bSound && peer->m_uProduct == m_uProduct)
                sound |= 1U << peer->m_uIndex % gknMaxChips;
        }
        // A model of two chips needs the indices 0 and 1; further sound chips do no harm.
        const uint32_t needed = kclBitMask32Get(CountChips());
        return m_bSound && (sound & needed) == needed;
    }

    bool m_bSound = false;
};

// ---- Authoring ----

// It looks at its host ring and its priority word all the time, so it takes a message the moment
// that it is posted; but it carries out what it has taken only a while later, and in order. A host
// that gives a priority command before then would have it act on the old state.
class KSCSimAuthoringMicrocode : public KSCSimMicrocode {
public:
    using KSCSimMicrocode::KSCSimMicrocode;

    // One of the host's polls for a message, three for a priority command.
    static constexpr std::chrono::milliseconds gknMessageWork{10};
    static constexpr std::chrono::milliseconds gknPriorityWork{30};

    // It sets itself up this long after it is told to run, and only then clears the indices of
    // its rings, which wipes whatever a host posted before. A host waits 100 ms for it.
    static constexpr std::chrono::milliseconds gknStartUpTime{50};

    // Sees the DRAM as it is after the host's write and checks that the host keeps to the
    // protocol. It only reports: what was written stays and is handled later by TakeCommands.
    void DRAMWritten(size_t first, size_t count) override {
        if (m_uIndex != 0)
            return;
        const auto written = [&](uint32_t offset) {
            const auto address = static_cast<size_t>(&Message(offset) - m_chip.DRAM().data());
            // Comparing the difference avoids an overflow in first + count.
            return address >= first && address - first < count;
        };
        if (!HasStarted()) {
            for (uint32_t offset = keOffsetHostRing; offset <= keOffsetPriorityParameter;
                 ++offset) {
                if (written(offset))
                    return m_hardware.Violation(
                        "the host writes to the microcode's rings before it has started");
            }
        }
        // These two indices belong to the host, which adds to the host ring and takes from the
        // report ring. The host tail and the report head are the microcode's.
        for (const teOffset index : {keOffsetHostHead, keOffsetReportTail}) {
            if (written(index) && Message(index) >= gknRingWords)
                m_hardware.Violation(
                    kclFormatString("the host sets a ring index to %u, outside "
                                    "the ring of %u words",
                                    Message(index), gknRingWords));
        }
        // A length other than 0 means that the command still waits; TakeCommands clears it when it
        // takes the command.
        const uint32_t command = Message(keOffsetPriority);
        if (MsgLength(command) == 0)
            return;
        // The parameter has to be in place before the command word is written. Written afterwards,
        // or together with it, it might be missed by a microcode that has already seen the
        // command.
        if (written(keOffsetPriorityParameter)) {
            m_hardware.Violation(kclFormatString(
                "the priority parameter is written while command %u waits", MsgID(command)));
        }
        const auto now = m_chip.GetSet().Now();
        // Work that is due but still in the queue does not count as busy, as it will be carried
        // out before anything taken later.
        const auto busy = std::find_if(m_taken.begin(), m_taken.end(),
                                       [&](const trTaken& taken) { return taken.due > now; });
        if (written(keOffsetPriority) && busy != m_taken.end()) {
            m_hardware.Violation(kclFormatString(
                "priority command %u comes before the microcode has carried out %s %u",
                MsgID(command), busy->priority ? "command" : "message", busy->id));
        }
    }

private:
    struct trTaken {
        teMsg id;
        bool priority;
        std::vector<uint32_t> data;  // a priority command's is its parameter
        std::chrono::microseconds due;
    };
    uint32_t& Message(uint32_t offset) { return Entry(keAddressMessages, offset); }
    uint32_t& RingWord(teOffset ring, uint32_t index) {
        return Message(ring + index % gknRingWords);
    }

    // The 4550 clears the DRAM and loads no block, which is how the shared images tell it apart.
    bool HasBlock() { return Entry(keAddressParameterBlock, keBlockVBVBits) != 0; }
    // Decides both how many chips must be sound and which layout of parameters is checked.
    bool IsTwoChipModel() {
        return m_uProduct == keProduct4500 || (m_uProduct == gknProductSIF && HasBlock());
    }
    uint32_t CountChips() override { return IsTwoChipModel() ? 2 : gknRoles; }

    bool HasParameters() override {
        if (Entry(keAddressXClip) != gkrXClip.first || Entry(keAddressYClip) != gkrYClip.first)
            return false;
        if (IsTwoChipModel()) {
            return HasBlock() &&
                   Entry(keAddressParameterBlock, keBlockBitRate) <= gknVariableRateUnits;
        }
        // The roles run against the indices: chip 0 has the highest role, gknRoles - 1, and the
        // last chip role 0.
        return Entry(keAddressVBVBits) != 0 && Entry(keAddressRole) == gknRoles - 1 - m_uIndex;
    }

    // No message gives the size, but a clip table marks the last macroblock.
    uint32_t MeasureClipTable(teAddress table, const trClipWords& words) {
        uint32_t at = 1;
        while (at < gknClipTableLimit && Entry(table, at) == words.inner)
            ++at;
        return Entry(table, at) == words.last ? at + gknMacroblockSize : 0;
    }

    void BootFirstChip() override { m_startsAt = m_chip.GetSet().Now() + gknStartUpTime; }

    // It counts on from the time code that the DRAM holds, which on a 4500, whose DRAM is never
    // cleared, is where the last run left it.
    bool HasStarted() override {
        if (m_bStarted || m_chip.GetSet().Now() < m_startsAt)
            return m_bStarted;
        m_bStarted = true;
        // Equal indices mean an empty ring. Clearing the priority word as well drops a command
        // that was left there.
        Message(keOffsetHostHead) = Message(keOffsetHostTail) = 0;
        for (uint32_t offset = keOffsetReportHead; offset <= keOffsetPriorityParameter; ++offset)
            Message(offset) = 0;
        m_inputTimecode.SetPacked(Message(keOffsetTimecode));
        // Withdraws the permission for audio that an earlier run may have left; the start command
        // gives it again.
        Entry(keAddressAudioStart) = 0;
        m_hardware.Messages() = {};
        m_format.mpeg2 = m_uProduct == keProduct4400;
        m_format.gop.size = 0;
        return true;
    }

    void CarryOut() {
        const auto now = m_chip.GetSet().Now();
        // Stops at the first item that is not due, which keeps the order. If a priority command is
        // due at 30 ms and a message taken after it at 15 ms, the message waits for the command.
        while (!m_taken.empty() && m_taken.front().due <= now) {
            const trTaken taken = std::move(m_taken.front());
            m_taken.pop_front();
            if (taken.priority)
                TakePriorityCommand(taken.id, taken.data.front());
            else
                TakeMessage(taken.id, taken.data);
        }
    }

    void TakeCommands(std::chrono::microseconds elapsed) override {
        // Comes first, so that a time code set by a command below is not overwritten by an older
        // store.
        FinishTimecode();
        CarryOut();
        // Whatever is found now is treated as noticed at the start of the elapsed time. After a
        // step of 33 ms a message is due 23 ms ago and is carried out in this same call; after one
        // of 5 ms it has to wait 5 ms more.
        const auto noticed = m_chip.GetSet().Now() - elapsed;
        uint32_t& tail = Message(keOffsetHostTail);
        while (const uint32_t waiting = RingWordsBetween(tail, Message(keOffsetHostHead))) {
            const uint32_t header = RingWord(keOffsetHostRing, tail);
            const uint32_t length = MsgLength(header);

            // A broken message blocks the ring, so that the host notices.
            if (length < 3 || length > waiting ||
                RingWord(keOffsetHostRing, tail + 1) != gknMsgLead) {
                // The same message is met again at each call, as the tail stays in front of it,
                // but its header is reported once.
                if (std::exchange(m_uBrokenHeader, header) != header)
                    m_hardware.Violation(kclFormatString(
                        "a broken message 0x%X in the host ring of the microcode", header));
                break;
            }
            std::vector<uint32_t> data;
            for (uint32_t at = 2; at < length; ++at)
                data.push_back(RingWord(keOffsetHostRing, tail + at));
            m_taken.push_back({MsgID(header), false, std::move(data), noticed + gknMessageWork});
            // Moving the tail gives the words back to the host, so the data has been copied out
            // before.
            tail = (tail + length) % gknRingWords;
        }
        // Looked at after the ring is empty, so messages posted before the command are ahead of it
        // in the queue.
        if (uint32_t& command = Message(keOffsetPriority); MsgLength(command) != 0) {
            // Writing back the ID alone clears the length, which tells the host that the word is
            // free again.
            command = MsgID(command);
            m_taken.push_back({MsgID(command),
                               true,
                               {Message(keOffsetPriorityParameter)},
                               noticed + gknPriorityWork});
        }
        // Called again because an order taken just above may already be due.
        CarryOut();
    }

    // The lead word is gone from the data.
    bool CheckMessage(teMsg id, const std::vector<uint32_t>& data) {
        bool sound = true;
        switch (id) {
        case keMsgOutputTimecode:
        case keMsgSceneChange:
            sound = data.size() == 1;
            break;
        case keMsgDefaults:
            sound = data.size() == 1 && data[0] < gkaStandardRates.size();
            break;
        case keMsgParameters:
            // One group and then pairs of index and value, so the count is odd: a group with two
            // parameters has 5 words.
            sound = data.size() >= 3 && data.size() % 2 == 1;
            for (size_t at = 1; sound && at + 1 < data.size(); at += 2) {
                const uint32_t group = data[0];
                const uint32_t index = data[at];
                // One unknown parameter refuses the whole message. It returns at once, so that the
                // general complaint below does not report it a second time.
                sound = std::any_of(gkaParameters.begin(), gkaParameters.end(), [&](trParameter p) {
                    return p.group == group && p.index == index;
                });
                if (!sound) {
                    m_hardware.Violation(kclFormatString(
                        "the microcode has no parameter %u in group %u", index, group));
                    return false;
                }
            }
            break;
        case keMsgFilter:
            sound = !data.empty() && data[0] >= gknFilterItemFirst && data[0] <= gknFilterItemLast;
            break;
        default:
            m_hardware.Violation(kclFormatString("the microcode takes no message %u", id));
            return false;
        }
        if (!sound)
            m_hardware.Violation(
                kclFormatString("message %u to the microcode has a wrong length or value", id));
        return sound;
    }

    void TakeMessage(teMsg id, const std::vector<uint32_t>& data) {
        KSCSimVideoHardware::trMessages& messages = m_hardware.Messages();
        // A refused message changes nothing; it has already left the ring, so those behind it are
        // still taken.
        if (!CheckMessage(id, data))
            return;
        switch (id) {
        case keMsgOutputTimecode:
            m_format.timecode.SetPacked(data[0]);
            break;
        case keMsgDefaults:
            m_format.frameRate =
                data[0] < std::size(gkaStandardRates) ? gkaStandardRates[data[0]] : 0;
            m_inputTimecode.SetFrameRate(m_format.frameRate);
            break;
        case keMsgParameters:
            // The values are kept under their group and index, so a message may carry just the
            // parameters that change.
            for (size_t at = 1; at + 1 < data.size(); at += 2)
                messages.parameters[{data[0], data[at]}] = data[at + 1];
            ApplyParameters();
            break;
        case keMsgSceneChange:
            m_video.ChangeScene(data[0] != 0);
            break;
        case keMsgFilter:
            messages.filterItems[data[0]].assign(data.begin() + 1, data.end());
            break;
        default:
            break;
        }
    }

    // Works out the format anew from all parameters received since the microcode started. One that
    // was never sent counts as 0, which for the quantizer means a constant rate.
    void ApplyParameters() {
        const auto value = [this](trParameter parameter) {
            return m_hardware.Messages().Find(parameter).value_or(0);
        };
        m_format.bitRate = value(gkrBitRate) * gknBitRateUnit;
        m_format.quantizerScaleCode = value(gkrQuantizerScaleCode);
        m_format.vbvBits = value(gkrVBVSize) * gknVBVUnitBits;
        m_format.vbvInitialBits = value(gkrVBVInitialBits);
        m_format.aspectCode = value(gkrPelAspectRatio);
        m_format.gop.size = value(gkrGOPSize);
        m_format.gop.intraDistance = value(gkrIntraDistance);
        m_format.gop.referenceDistance = value(gkrReferenceDistance);
        m_format.gop.repeatInterval = value(gkrRepeatInterval);
        m_format.timecode.SetFrameRate(
            gkaTimecodeRates[value(gkrTimecodeRate) % std::size(gkaTimecodeRates)]);
    }

    void TakePriorityCommand(teMsg id, uint32_t parameter) {
        switch (id) {
        case keMsgStart:
            // The size is measured at the start of a stream, so the clip tables must be in the
            // DRAM by then; a table loaded later counts from the next start.
            m_format.width = MeasureClipTable(keAddressXClip, gkrXClip);
            m_format.height = MeasureClipTable(keAddressYClip, gkrYClip);
            m_video.Start();
            Entry(keAddressAudioStart) = gknAudioMayStart;
            break;
        case keMsgStop:
            // The coder first codes the frames it holds and then ends the stream, so output goes
            // on for some steps.
            m_video.Stop();
            break;
        case keMsgPause:
        case keMsgContinue:
            m_video.Pause(id == keMsgPause);
            break;
        case keMsgSetTimecode:
            // Sets both the word that the host reads and the counter, or the next frame would
            // count on from the old time.
            Message(keOffsetTimecode) = parameter;
            m_inputTimecode.SetPacked(Message(keOffsetTimecode));
            break;
        default:
            m_hardware.Violation(kclFormatString("the microcode has no priority command %u", id));
        }
    }

    // It stores the frames before the rest, so that a host which reads the word between the two
    // stores at the turn of a second sees the new frames with the old second.
    void CountFrame() override {
        // At 30 frames a second, 00:00:01:29 is followed by 00:00:02:00; the word first becomes
        // 00:00:01:00 and the rest is kept for later. If only the frames change, the first store
        // is already complete and nothing is kept.
        const uint32_t before = m_inputTimecode.GetPacked();
        const uint32_t after = (++m_inputTimecode).GetPacked();
        const uint32_t torn = (before & ~gknTimecodeFramesByte) | (after & gknTimecodeFramesByte);
        Message(keOffsetTimecode) = torn;
        m_timecodeStored = torn == after ? std::nullopt : std::optional(after);
    }

    void DRAMRead(size_t first, size_t count) override {
        const auto address = static_cast<size_t>(&Message(keOffsetTimecode) - m_chip.DRAM().data());
        // A read of the word lets the second store happen, so a host that reads twice and compares
        // can tell that the first value was torn.
        if (m_uIndex == 0 && address >= first && address - first < count)
            FinishTimecode();
    }

    void FinishTimecode() {
        // The exchange empties the optional, so the second store happens once, at the host's read
        // or at the next Advance.
        if (m_timecodeStored)
            Message(keOffsetTimecode) = *std::exchange(m_timecodeStored, std::nullopt);
    }

    // A report that does not fit the ring is dropped.
    void Report(const KSCSimFlatVideo::trPicture& picture, uint32_t size) override {
        std::array<uint32_t, keReportWords> words{};
        words[keReportType] = picture.type - KSCMPEGVideoPicture::keTypeI;
        words[keReportQuantizerSum] = picture.quantizerScaleSum;
        words[keReportValid] = size;

        uint32_t head = Message(keOffsetReportHead);
        // A report takes a header and keReportWords words. One word of the ring stays free, as a
        // full ring would otherwise look empty: with equal indices a ring of 64 words has room for
        // 63.
        if (RingWordsBetween(head + 1, Message(keOffsetReportTail)) <= keReportWords)
            return;
        RingWord(keOffsetReportRing, head++) = MsgHeader(keMsgPictureReport, 1 + keReportWords);
        for (const uint32_t word : words)
            RingWord(keOffsetReportRing, head++) = word;
        // Stored last, so that the head does not cover words that are still unwritten. The local
        // head may run past the end, as RingWord wraps it.
        Message(keOffsetReportHead) = head % gknRingWords;
    }

    std::chrono::microseconds m_startsAt{};
    bool m_bStarted = false;
    KSCTimecode m_inputTimecode;
    std::optional<uint32_t> m_timecodeStored;  // the rest of the word, still to be stored
    uint32_t m_uBrokenHeader = 0;              // the last that was reported
    std::deque<trTaken> m_taken;               // and not yet carried out
};

// ---- Broadcast ----

class KSCSimBroadcastMicrocode : public KSCSimMicrocode {
public:
    using KSCSimMicrocode::KSCSimMicrocode;

private:
    bool IsFO() const { return m_uProduct == keProduct4750 || m_uProduct == keProduct4760; }

    // The list of chip IDs ends with a 0 or when it is full.
    uint32_t CountChips() override {
        uint32_t count = 0;
        while (count < gknMaxChips && Entry(keEntryChipIDs, count) != 0)
            ++count;
        return count;
    }

    bool HasParameters() override {
        // The chip must find its own device ID at its own index, so an image loaded into the wrong
        // chip is noticed.
        return Entry(keEntryChipIndex) == m_uIndex &&
               Entry(keEntryChipIDs, m_uIndex) == m_chip.GetDeviceID() &&
               Word(keFixedMode) & gknModeFO;
    }

    // Cleared DRAM would say "run".
    void BootFirstChip() override {
        Entry(keEntryTransport) = keWordIdle;
        m_format.mpeg2 = true;
    }

    void TakeCommands(std::chrono::microseconds) override {
        uint32_t& command = Entry(keEntryCommand);
        if (command == keCommandNewRate) {
            TakeRate();
            // Setting the word back tells the host that the command is done. An unknown command is
            // also taken, or the host would wait for it in vain.
            command = keCommandTaken;
        } else if (command != keCommandTaken) {
            m_hardware.Violation(kclFormatString("the microcode has no command %u", command));
            command = keCommandTaken;
        }

        // The word is a state and not a queue: a stop may have overwritten a start.
        uint32_t& transport = Entry(keEntryTransport);
        // The stop word differs between the models, so the other family's stop is refused here
        // like any unknown word.
        if (transport != keWordRun && transport != keWordPause && transport != keWordIdle &&
            transport != (IsFO() ? keWordStop : keWordStopNonFO)) {
            // Reported when the word changes and not on each call. The coder stays in its last
            // state.
            if (std::exchange(m_uRefusedTransport, transport) != transport)
                m_hardware.Violation(
                    kclFormatString("the microcode has no transport word %u", transport));
            return;
        }
        const bool stop = transport == (IsFO() ? keWordStop : keWordStopNonFO);
        // The coder has written the end of the stream since the stop was taken; going to idle is
        // how the host learns of it.
        if (stop && m_bStopping && !m_video.IsActive()) {
            transport = keWordIdle;
            m_bStopping = false;
            return;
        }
        // A stop with nothing active and none in progress means that it has replaced a start
        // before it was seen. The stream is then started and stopped at once, so the coder writes
        // a sequence header and an end code, and the next call sets the word to idle. A run during
        // a stop begins a new stream without waiting for the old one to end.
        if (transport == keWordRun ? m_bStopping || !m_video.IsActive()
                                   : stop && !m_bStopping && !m_video.IsActive())
            Start();
        // Each accepted word other than pause lets the coder go on.
        m_video.Pause(transport == keWordPause);
        if (stop) {
            m_video.Stop();
            m_bStopping = true;
        }
    }

    // The frame rate shows only in how many bits a field gets.
    void TakeRate() {
        m_format.bitRate = Entry(keEntryBitRate);
        m_format.quantizerScaleCode =
            Word(keFixedVariableRate) ? std::clamp(Word(keFixedQuantizerScaleCode), 1U, 31U) : 0;
        m_format.frameRate = 0;
        for (const uint32_t rate : gkaStandardRates) {
            // At 6000000 bit/s, plain division gives 120000 bits a field for 25 frames a second
            // and 100100 for 29.97, which tells the two apart. If no rate matches, it stays 0.
            if (BitsPerField(m_format.bitRate, rate) == Entry(keEntryBitsPerField))
                m_format.frameRate = rate;
        }
    }

    void Start() {
        KSCMPEGStreamVideoSettings full;
        // The picture size of the FO models follows from the frame rate, so the host has to give
        // the new-rate command before it lets the chip run.
        full.SetFrameRate(m_format.frameRate);
        full.SetResolution(KSCMPEGStreamVideoSettings::keResolutionFull);
        m_format.width = IsFO() ? full.GetHorizontalSize() : Entry(keEntryWidth);
        m_format.height = IsFO() ? full.GetVerticalSize() : Entry(keEntryHeight);
        m_format.aspectCode = Entry(keEntryPelAspectRatio);
        // The decoder's buffer counts as full when the first picture is taken out.
        m_format.vbvBits = m_format.vbvInitialBits = Entry(keEntryVBVBits);
        m_format.gop.size = m_format.gop.intraDistance = Entry(keEntryIntraDistance);
        // The coder counts groups from header to header: 0 groups without a header give an
        // interval of 1, a header before each group, and 2 give one before every third.
        m_format.gop.repeatInterval = Entry(keEntryHeaderlessGroups) + 1;

        const uint32_t timecode = Entry(keEntryOutputTimecode);
        m_format.timecode.SetFrameRate(m_format.frameRate);
        m_format.timecode.Set(timecode >> gknHoursShift & gknHoursMask,
                              timecode >> gknMinutesShift & gknTimecodeFieldMask,
                              timecode >> gknSecondsShift & gknTimecodeFieldMask,
                              timecode & gknTimecodeFieldMask);
        m_video.Start();
        m_bStopping = false;
        Entry(keEntryAudioStart) = gknAudioMayStart;
    }

    // A report is dropped while the host has yet to take the one before.
    void Report(const KSCSimFlatVideo::trPicture& picture, uint32_t size) override {
        if (Word(keFixedReportReady) != 0)
            return;
        Word(keFixedReportValid) = size;
        Word(keFixedReportQuantizerSum) = picture.quantizerScaleSum;
        Word(keFixedReportType) = 1U << (picture.type - KSCMPEGVideoPicture::keTypeI);
        // Set last, as it hands the other words over to the host; reports are dropped until the
        // host has cleared it.
        Word(keFixedReportReady) = 1;
    }

    bool m_bStopping = false;
    uint32_t m_uRefusedTransport = keWordIdle;
};

}  // namespace

std::unique_ptr<KSCSimChipProgram> kclSimStartMicrocode(KSCSimVideoHardware& hardware,
                                                        KSCSimChip& chip) {
    std::unique_ptr<KSCSimMicrocode> microcode;
    // Relies on the product numbers being in order, with the broadcast models from keProduct4700
    // upward.
    if (chip.DRAM()[keWordProduct] >= keProduct4700)
        microcode = std::make_unique<KSCSimBroadcastMicrocode>(hardware, chip);
    else
        microcode = std::make_unique<KSCSimAuthoringMicrocode>(hardware, chip);
    // Not done in the constructor, as Boot calls virtual methods that the derived class provides.
    microcode->Boot();
    return microcode;
}
