// The messages between the host and authoring microcode. Every word of the message area has one
// writer, and a ring's head is written last, so neither side needs a lock.
#include <algorithm>

#include "common/ksdoz.h"
#include "common/ksdozauth.h"
#include "common/kserror.h"

using namespace doz;

namespace {

constexpr uint32_t gknPollTime = 10000;  // microseconds
// 101 polls of 10 milliseconds make a time limit of about one second.
constexpr uint32_t gknPolls = 101;
constexpr uint32_t gknMaxIncomingLength = 254;

// The data of a message from the host, which begins with the lead word.
class KSCMessageData {
public:
    // `at` throws on an eleventh word instead of writing past the array.
    void Add(uint32_t word) { m_words.at(m_uCount++) = word; }
    boolean_t Post(KSCMPEGVideoEncoderDOZ& model, tkeMsg id) const {
        return model.MsgPost(id, m_uCount, m_words.data());
    }

private:
    // Lead word, group and four pairs of index and value: 1 + 1 + 8 = 10.
    std::array<uint32_t, 10> m_words{gknMsgLead};  // the longest is the GOP
    uint32_t m_uCount = 1;
};

// Callers may count an index past the end of the ring; the remainder brings it back to the start.
tkeOffset RingWord(tkeOffset ring, uint32_t index) {
    return static_cast<tkeOffset>(ring + index % gknRingWords);
}

// A word of 0 gives 5. From 20 on, every 4 add a grade: 23 gives 1, 24 gives 2, and 48 or more
// gives 8.
uint32_t EstimateQuality(uint32_t word) {
    constexpr uint32_t unknown = 5, worst = 1, best = 8, firstStep = 20, step = 4;
    if (word == 0)
        return unknown;
    return word < firstStep ? worst : std::min(worst + (word - firstStep) / step, best);
}

}  // namespace

// ---- The message area ----

boolean_t KSCMPEGVideoEncoderDOZ::MsgRead(tkeOffset offset, uint32_t& value) {
    return ReadWord(m_rModel.messageChip, m_rLoad.authoringMap[keAddressMessages] + offset, value);
}

uint32_t KSCMPEGVideoEncoderDOZ::MsgDataIn(tkeOffset offset) {
    uint32_t value = 0;
    return MsgRead(offset, value) ? value : KSCDeviceRO4000Memory::gknWordBad;
}

boolean_t KSCMPEGVideoEncoderDOZ::MsgDataOut(tkeOffset offset, uint32_t value) {
    return WriteWords(m_rModel.messageChip,
                      {{m_rLoad.authoringMap[keAddressMessages] + offset, value}});
}

// Equal positions mean that the microcode has taken everything. On a failed read `busy` stays as
// the caller set it.
boolean_t KSCMPEGVideoEncoderDOZ::ReadRingBusy(bool& busy) {
    uint32_t head = 0, tail = 0;
    if (!MsgRead(keOffsetHostHead, head) || !MsgRead(keOffsetHostTail, tail))
        return FALSE;
    busy = head != tail;
    return TRUE;
}

boolean_t KSCMPEGVideoEncoderDOZ::ReadPriorityBusy(bool& busy) {
    uint32_t word = 0;
    if (!MsgRead(keOffsetPriority, word))
        return FALSE;
    busy = MsgLength(word) != 0;
    return TRUE;
}

boolean_t KSCMPEGVideoEncoderDOZ::MsgIsEmpty() {
    bool busy = true;
    return ReadRingBusy(busy) && !busy;
}

// A failed read counts as busy here and as not empty in `MsgIsEmpty`, so neither gives a go-ahead
// on a bad read.
boolean_t KSCMPEGVideoEncoderDOZ::MsgPriBusy() {
    bool busy = true;
    return !ReadPriorityBusy(busy) || busy;
}

boolean_t KSCMPEGVideoEncoderDOZ::MsgPost(tkeMsg id, uint32_t count, const uint32_t* data) {
    uint32_t tail = 0, head = 0;
    if (!MsgRead(keOffsetHostTail, tail) || !MsgRead(keOffsetHostHead, head))
        return FALSE;

    // One word always stays free, since a full ring would look empty.
    const uint32_t room = RingWordsBetween(head + 1, tail);
    // The header takes a word too, so `count` must be below the room: a room of 5 holds the header
    // and four data words, and a `count` of 5 is refused.
    if (count >= room)
        return kclFail(keErrorFull);
    if (!MsgDataOut(RingWord(keOffsetHostRing, head++), MsgHeader(id, count + 1)))
        return FALSE;
    for (const uint32_t word : std::span(data, count)) {
        if (!MsgDataOut(RingWord(keOffsetHostRing, head++), word))
            return FALSE;
    }
    // Until this write the microcode sees the old head, so a message that failed halfway stays out
    // of sight and the next one overwrites it.
    return MsgDataOut(keOffsetHostHead, head % gknRingWords);
}

// ---- Waiting ----

boolean_t KSCMPEGVideoEncoderDOZ::MsgWait() {
    return WaitUntilTaken(&KSCMPEGVideoEncoderDOZ::ReadRingBusy,
                          "Message buffer of video microcode is busy");
}

boolean_t KSCMPEGVideoEncoderDOZ::MsgPriWait() {
    return WaitUntilTaken(&KSCMPEGVideoEncoderDOZ::ReadPriorityBusy,
                          "Priority buffer of video microcode is busy");
}

// Polls one of the two busy tests until the microcode has caught up, or fails with `complaint`. A
// broadcast model has nothing to wait for here, and before preparation only the chip's status
// counts.
boolean_t KSCMPEGVideoEncoderDOZ::WaitUntilTaken(
    boolean_t (KSCMPEGVideoEncoderDOZ::*readBusy)(bool&), const char* complaint) {
    KSCDeviceRO4000* const chip = m_rModel.messageChip;
    if (IsBroadcastInterface())
        return TRUE;
    if (!IsPrepared())
        return chip ? chip->Status() : kclFail(keErrorInvalid);

    bool busy = false;
    if (!(this->*readBusy)(busy))
        return FALSE;

    // Taken is not yet done, so the microcode gets a poll or two more.
    uint32_t idlePollsNeeded = busy ? 3 : 2;
    for (uint32_t polls = 0; polls < gknPolls; ++polls) {
        chip->MicrosecondsWait(gknPollTime);
        if (!(this->*readBusy)(busy))
            return FALSE;
        // The count falls on idle polls only, and they need not follow one another. Idle at the
        // first look returns after two idle polls, about 20 milliseconds; busy at first needs
        // three.
        if (!busy && --idlePollsNeeded == 0)
            return TRUE;
    }
    return kclFail(keErrorMessageTimeout, complaint);
}

// ---- Messages to the microcode ----

boolean_t KSCMPEGVideoEncoderDOZ::PostMessage(tkeMsg id, std::initializer_list<uint32_t> words) {
    KSCMessageData data;
    for (const uint32_t word : words)
        data.Add(word);
    return data.Post(*this, id);
}

// One message carries the group once and then an index and a value for each parameter. The group
// comes from the first entry, so the list must not be empty and all its parameters must share that
// group.
boolean_t KSCMPEGVideoEncoderDOZ::PostParameters(std::initializer_list<trParameterValue> values) {
    if (IsBroadcastInterface())
        return TRUE;
    KSCMessageData data;
    data.Add(values.begin()->parameter.group);
    for (const auto& [parameter, value] : values) {
        data.Add(parameter.index);
        data.Add(value);
    }
    return data.Post(*this, keMsgParameters);
}

// The message carries the rate's position in `gkaStandardRates`, not the rate itself. A rate that
// is not in the table fails with nothing sent.
boolean_t KSCMPEGVideoEncoderDOZ::SendDefaultValues() {
    const uint32_t rate = KSCMPEGClock::GetPictureRate(GetSettings().GetPictureRate()).frameRate;
    for (uint32_t standard = 0; standard < std::size(gkaStandardRates); ++standard) {
        if (gkaStandardRates[standard] == rate)
            return PostMessage(keMsgDefaults, {standard});
    }
    return kclFail(keErrorRange);
}

boolean_t KSCMPEGVideoEncoderDOZ::SendGOP() {
    const KSCMPEGVideoEncoderGOP& gop = GetGOP();
    return PostParameters({{gkrGOPSize, gop.size},
                           {gkrIntraDistance, gop.intraDistance},
                           {gkrReferenceDistance, gop.referenceDistance},
                           {gkrRepeatInterval, gop.repeatInterval}});
}

boolean_t KSCMPEGVideoEncoderDOZ::SendVBVBufferSize() {
    // The division drops a remainder, so the microcode is not told of a larger buffer than was
    // set.
    const uint32_t units =
        GetSettings().GetVBVBufferSize() / KSCMPEGStreamVideoSettings::gknVBVUnit;
    return PostParameters({{gkrVBVSize, units}, {gkrVBVInitialBits, GetVBVInitialBits()}});
}

boolean_t KSCMPEGVideoEncoderDOZ::SendPelAspectRatio() {
    const uint32_t code = m_rModel.mpeg2Aspect ? GetSettings().GetPelAspectRatioMPEG2()
                                               : GetSettings().GetPelAspectRatioMPEG1();
    return PostParameters({{gkrPelAspectRatio, code & gknAspectMask}});
}

boolean_t KSCMPEGVideoEncoderDOZ::SendEncodingWindowVerticalOffset() {
    return PostParameters({{gkrWindowOffset, static_cast<uint32_t>(m_rCoding.windowOffset)}});
}

boolean_t KSCMPEGVideoEncoderDOZ::SendInputPolarity() {
    return PostParameters({{gkrInputPolarity, m_rCoding.inputPolarity}});
}

boolean_t KSCMPEGVideoEncoderDOZ::SendPTSInsertion() {
    return PostParameters({{gkrPTSInsertion, m_rCoding.ptsInsertion ? UINT32_MAX : 0},
                           {gkrPTSTime, m_rCoding.ptsTime.Low()}});
}

// Lead word and item leave room for eight values in the ten words of `KSCMessageData`.
boolean_t KSCMPEGVideoEncoderDOZ::PostFilterItem(tkeFilterItem item,
                                                 std::span<const int32_t> values) {
    KSCMessageData data;
    data.Add(item);
    for (const int32_t value : values)
        data.Add(static_cast<uint32_t>(value));
    return data.Post(*this, keMsgFilter);
}

boolean_t KSCMPEGVideoEncoderDOZ::SendPreprocessingFilter(const KSCMPEGVideoEncoderFilter& filter) {
    if (IsBroadcastInterface() || GetProduct() != KSCMPEGVideoEncoderDOV4550::gknProduct)
        return TRUE;
    const auto& taps = filter.GetTaps();
    const auto& fields = filter.GetFields();
    // Each item is a message of its own, so a failure partway leaves the earlier items posted.
    return PostFilterItem(keFilterEvenFieldLuma, taps.evenFieldLuma) &&
           PostFilterItem(keFilterOddFieldLuma, taps.oddFieldLuma) &&
           PostFilterItem(keFilterChroma, taps.chroma) &&
           PostFilterItem(keFilterSecondField, {&fields.second, 1}) &&
           PostFilterItem(keFilterThirdField, {&fields.third, 1}) &&
           PostFilterItem(keFilterFirstField, {&fields.first, 1});
}

// ---- Messages from the microcode ----

boolean_t KSCMPEGVideoEncoderDOZ::HandleIncomingMessages() {
    if (IsBroadcastInterface())
        return TRUE;
    uint32_t tail = 0, head = 0;
    if (!MsgRead(keOffsetReportTail, tail) || !MsgRead(keOffsetReportHead, head))
        return FALSE;
    if (RingWordsBetween(tail, head) == 0)
        return TRUE;

    // `head` is read once, so what arrives during the loop waits for the next call.
    while (const uint32_t waiting = RingWordsBetween(tail, head)) {
        uint32_t header = 0;
        if (!MsgRead(RingWord(keOffsetReportRing, tail), header))
            return FALSE;

        // After a length that cannot be right, no later header can be found.
        const uint32_t length = MsgLength(header);
        // A length of 0 would never move `tail`, and one above `waiting` would run past the head.
        if (length == 0 || length > std::min(waiting, gknMaxIncomingLength))
            break;
        if (MsgID(header) == keMsgPictureReport) {
            if (length != 1 + keReportWords)
                return kclFail(keErrorUnexpectedMessage);
            // On failure the tail word stays unwritten, so these messages still count as waiting.
            if (!ReadPictureReport(tail + 1))
                return FALSE;
        }
        tail += length;
    }
    // Writes `head` rather than `tail`, so that after a broken length the rest of the ring is
    // given up and reading starts afresh at the next message.
    return MsgDataOut(keOffsetReportTail, head % gknRingWords);
}

boolean_t KSCMPEGVideoEncoderDOZ::ReadPictureReport(uint32_t first) {
    using Picture = KSCMPEGVideoPicture;
    constexpr std::array types{Picture::keTypeI, Picture::keTypeP, Picture::keTypeB};

    std::array<uint32_t, keReportWords> words{};
    // All words are read before a report is begun, so a failed read leaves no half-filled picture.
    for (uint32_t& word : words) {
        if (!MsgRead(RingWord(keOffsetReportRing, first++), word))
            return FALSE;
    }

    // Type words 0, 1 and 2 are I, P and B. From 3 on the report is still begun, with no type, but
    // not completed.
    const bool known = words[keReportType] < types.size();
    Picture& picture = BeginReport(known ? types[words[keReportType]] : Picture::keTypeNone);
    if (!known || words[keReportValid] == 0)
        return TRUE;
    picture.reportWord = words[keReportValid];
    picture.detailWord = words[keReportDetail];
    picture.qualityWord = words[keReportQuality];
    picture.qualityEstimate = EstimateQuality(words[keReportQuality]);
    CompleteReport(words[keReportQuantizerSum]);
    return TRUE;
}
