/*
 * Drives the broadcast encoder models by writing words into chip memory: mapped entries go through
 * `WriteEntries`, fixed addresses through `WriteWords`. `MicrocodeParamLoad` fills one chip's
 * parameters during the download, and the `Send` methods and `MsgPriPost` later talk to the
 * message chip alone. Picture reports come back by polling, with a ready word that the host clears
 * once it has copied the report. `IsFO` splits the behaviour: FO models get everything with the
 * download, while the non-FO class is prepared afterwards and sends its changeable words again
 * just before the transport starts.
 */
#include "common/ksdozbcast.h"

#include <algorithm>
#include <cstdio>

#include "common/kserror.h"

using namespace doz;

namespace {

// Takes the place of the bit rate in variable mode, where `WriteRate` still needs a number to
// send.
constexpr uint32_t gknVariableRateLimit = 15000000;  // bit/s
constexpr uint32_t gknFOOption2 = 1 << 2;
constexpr uint32_t gknFOOption3 = 1 << 0;

constexpr uint32_t gknWord33 = 5;
constexpr uint32_t gknWord35 = 0x40;
constexpr uint32_t gknWord36 = 0x400;
constexpr uint32_t gknWord37 = 0x400;

boolean_t CheckReferenceDistance(const KSCMPEGVideoEncoderGOP& gop) {
    return gop.referenceDistance == gknBroadcastReferenceDistance ||
           kclFail(keErrorRange, "Reference distance (M) must be 3");
}

uint32_t HeaderlessGroups(const KSCMPEGVideoEncoderGOP& gop) {
    // An interval of 4 gives 3, and both 1 and 0 give 0. Raising 0 to 1 first keeps the unsigned
    // subtraction from wrapping to a huge count.
    return std::max(gop.repeatInterval, 1U) - 1;
}

uint32_t AspectWord(const KSCMPEGStreamVideoSettings& settings) {
    return settings.GetPelAspectRatioMPEG2() & gknAspectMask;
}

uint32_t TimecodeWord(const KSCTimecode& timecode) {
    // Each field is masked before it is shifted, so an oversized value cannot spill into its
    // neighbour. Frames take the lowest bits.
    return (timecode.GetHours() & gknHoursMask) << gknHoursShift |
           (timecode.GetMinutes() & gknTimecodeFieldMask) << gknMinutesShift |
           (timecode.GetSeconds() & gknTimecodeFieldMask) << gknSecondsShift |
           (timecode.GetFrames() & gknTimecodeFieldMask);
}

KSCMPEGVideoPicture::tkeType ReportedType(uint32_t word) {
    using Picture = KSCMPEGVideoPicture;
    for (const auto type : {Picture::keTypeI, Picture::keTypeP, Picture::keTypeB}) {
        if (word == 1U << (type - Picture::keTypeI))
            return type;
    }
    return Picture::keTypeNone;
}

}  // namespace

// ---- The family ----

boolean_t KSCMPEGVideoEncoderDOZBroadcast::SendOutputTimecode(const KSCTimecode& timecode) {
    // A frame number has a meaning only at its own frame rate, so a timecode counted at another
    // rate is refused.
    if (timecode.GetFrameRate() != GetSettings().GetFrameRate())
        return kclFail(keErrorRange);
    // A non-FO model takes the timecode only while its transport word reads idle. An FO model is
    // already running after its download, so this test would shut it out.
    if (!IsFO()) {
        uint32_t transport = 0;
        if (!ReadWord(GetMessageVRP(), GetMapEntry(keEntryTransport), transport))
            return FALSE;
        if (transport != keWordIdle)
            return kclFail(keErrorWrongState);
    }
    return WriteEntries(GetMessageVRP(), {{keEntryOutputTimecode, TimecodeWord(timecode)}});
}

boolean_t KSCMPEGVideoEncoderDOZBroadcast::CheckFrameRate() const {
    // Refuses a frame rate whose half is not above zero, before `WriteRate` hands it to
    // `BitsPerField`.
    return GetSettings().GetFrameRate() / 2 > 0 || kclFail(keErrorRange);
}

boolean_t KSCMPEGVideoEncoderDOZBroadcast::CheckRateCanChange() {
    // Starting from "taken" lets a model whose transport is not started pass without a read. Once
    // started, the chip must have taken the previous command, or `WriteRate` would overwrite one
    // still pending.
    uint32_t command = keCommandTaken;
    if (GetTransportState() == keTransportStateStarted &&
        !ReadWord(GetMessageVRP(), GetMapEntry(keEntryCommand), command))
        return FALSE;
    return command == keCommandTaken ? CheckFrameRate() : kclFail(keErrorWrongState);
}

boolean_t KSCMPEGVideoEncoderDOZBroadcast::WriteRate(uint32_t bitsPerSecond) {
    const uint32_t bitsPerField = BitsPerField(bitsPerSecond, GetSettings().GetFrameRate());
    // The command announces the two rate words, so it stays behind them in the list.
    return WriteEntries(GetMessageVRP(), {{keEntryBitRate, bitsPerSecond},
                                          {keEntryBitsPerField, bitsPerField},
                                          {keEntryCommand, keCommandNewRate}});
}

boolean_t KSCMPEGVideoEncoderDOZBroadcast::SendBitRate(const KSCMPEGBitRate& rate) {
    // The two senders forward to each other, but at most once: this one passes on a variable rate,
    // the other passes back only the stored rate when that is fixed. Store a variable rate with
    // `SetBitRate` before sending it, or the old fixed rate goes out instead.
    if (rate.IsVariable())
        return SendQuantizerScaleCode(GetQuantizerScaleCode());
    // The check comes before any write, so a refused change leaves the chip's current mode and
    // rate untouched.
    return CheckRateCanChange() &&
           WriteWords(GetMessageVRP(),
                      {{keFixedVariableRate, 0}, {keFixedQuantizerScaleCode, 0}}) &&
           WriteRate(rate.bps());
}

boolean_t KSCMPEGVideoEncoderDOZBroadcast::SendQuantizerScaleCode(uint32_t code) {
    if (!GetBitRate().IsVariable())
        return SendBitRate(GetBitRate());
    if (IsFO()) {
        return kclFail(keErrorUnsupported,
                       "Broadcast FO microcode supports fixed-rate encoding only!");
    }
    std::fputs("<VBR>", stdout);
    // The limit goes out first, then the scale code, and the variable flag stands last, after the
    // code it depends on.
    return CheckRateCanChange() && WriteRate(gknVariableRateLimit) &&
           WriteWords(GetMessageVRP(),
                      {{keFixedQuantizerScaleCode, code}, {keFixedVariableRate, 1}});
}

boolean_t KSCMPEGVideoEncoderDOZBroadcast::SendSliceHeaderInterval(uint32_t interval) {
    // Only 0 passes, and it writes nothing.
    return interval == 0 || kclFail(keErrorUnsupported);
}

boolean_t KSCMPEGVideoEncoderDOZBroadcast::MsgPriPost(tkeMsg id) {
    const auto post = [this](tkeTransportWord word) {
        return WriteEntries(GetMessageVRP(), {{keEntryTransport, word}});
    };
    switch (id) {
    // Starting and continuing post the same run word; the chip is not told which of the two was
    // meant.
    case keMsgStart:
    case keMsgContinue:
        return post(keWordRun);
    case keMsgStop:
        return post(IsFO() ? keWordStop : keWordStopNonFO);
    case keMsgPause:
        return post(keWordPause);
    default:
        return kclFail(keErrorUnknownCode);
    }
}

boolean_t KSCMPEGVideoEncoderDOZBroadcast::MsgPriPost(tkeMsg, uint32_t) {
    return kclFail(keErrorInternal);
}

boolean_t KSCMPEGVideoEncoderDOZBroadcast::FetchPictureReport() {
    // TRUE means only that the poll worked. With no report ready it returns at once and leaves the
    // pictures as they were.
    KSCDeviceRO4000* const chip = GetMessageVRP();
    uint32_t ready = 0;
    if (!ReadWord(chip, keFixedReportReady, ready))
        return FALSE;
    if (ready == 0)
        return TRUE;

    // One slot for each address from `keFixedReportBroadcast` to `keFixedReportType`, both
    // included: if they were 5 apart, there would be 6 slots. A report word added to the list
    // below must lie within that span, as `word` indexes by the distance from the first.
    std::array<uint32_t, keFixedReportType - keFixedReportBroadcast + 1> words{};
    const auto word = [&](tkeFixedWord at) -> uint32_t& {
        return words[at - keFixedReportBroadcast];
    };
    for (const tkeFixedWord at :
         {keFixedReportValid, keFixedReportBroadcast, keFixedReportQuantizerSum,
          keFixedReportQuality, keFixedReportDetail, keFixedReportType}) {
        if (!ReadWord(chip, at, word(at)))
            return FALSE;
    }
    // Cleared only after every word has been copied, since this gives the report area back to the
    // chip. If a read fails earlier, the ready word stays set and the next poll can try the same
    // report again.
    if (!WriteWords(chip, {{keFixedReportReady, 0}}))
        return FALSE;

    // A zero valid word replaces the type with 0, which `ReportedType` turns into `keTypeNone`, so
    // an invalid report ends below without filling in a picture.
    KSCMPEGVideoPicture& picture =
        BeginReport(ReportedType(word(keFixedReportValid) ? word(keFixedReportType) : 0));
    if (picture.type == KSCMPEGVideoPicture::keTypeNone)
        return TRUE;
    picture.reportWord = word(keFixedReportValid);
    picture.broadcastWord = word(keFixedReportBroadcast);
    picture.detailWord = word(keFixedReportDetail);
    picture.qualityWord = word(keFixedReportQuality);
    // The quantizer sum goes in before the estimate is looked up, because the lookup uses
    // `quantizerScaleAverage`.
    CompleteReport(word(keFixedReportQuantizerSum));

    const auto& estimates = g_kaQuantizerScaleCodeToQualityEstimate;
    // An average beyond the table uses its last entry: with 32 entries, 40 would read entry 31.
    picture.qualityEstimate =
        estimates[std::min<size_t>(picture.quantizerScaleAverage, estimates.size() - 1)];
    return TRUE;
}

// ---- The chip-id map ----

KSCMPEGVideoEncoderDOZ47xx::KSCMPEGVideoEncoderDOZ47xx(uint32_t product,
                                                       KSCDeviceRO4000::CArray* chips)
    : KSCMPEGVideoEncoderDOZBroadcast(product, chips) {
    // The count comes from the chip array and not from the id map, so the map may hold more ids
    // than there are chips.
    SetChipCount(GetArrayCount());
    EnableDRAMClearing();
}

void KSCMPEGVideoEncoderDOZ47xx::Copy(const KSCMPEGVideoEncoderDOZ47xx& other) {
    KSCMPEGVideoEncoderDOZBroadcast::Copy(other);
    m_chipIDs = other.m_chipIDs;
}

void KSCMPEGVideoEncoderDOZ47xx::SetChipIDMap(const uint32_t* ids, uint32_t count) {
    // Clearing first leaves 0 in the slots past `count`, and in all of them when `ids` is null.
    // Ids beyond `gknMaxChips` are dropped.
    m_chipIDs.fill(0);
    if (ids)
        std::copy_n(ids, std::min(count, gknMaxChips), m_chipIDs.begin());
}

uint32_t KSCMPEGVideoEncoderDOZ47xx::GetDeviceID(uint32_t index) const {
    return GetChipIDEntry(index) | gknDeviceIDHighBits;
}

uint32_t KSCMPEGVideoEncoderDOZ47xx::DeviceIDToIndex(uint32_t deviceID) const {
    // Map entries lack the high bits that `GetDeviceID` adds, so the id is masked before
    // comparing. Only the entries of chips in use are searched, and an unknown id gives
    // `gknNotGiven`.
    for (uint32_t index = 0; index < GetChipCount(); ++index) {
        if (GetChipIDEntry(index) == (deviceID & ro4000::gknDeviceIDMask))
            return index;
    }
    return gknNotGiven;
}

boolean_t KSCMPEGVideoEncoderDOZ47xx::EvInitialize() {
    // More chips than the id map can hold are refused before the download begins.
    return GetChipCount() <= gknMaxChips ? BeginDownloadDownwards() : kclFail(keErrorUnsupported);
}

boolean_t KSCMPEGVideoEncoderDOZ47xx::Prepare() {
    // Fails unless a derived class replaces it, as the non-FO class does.
    return kclFail(keErrorInternal);
}

// ---- The parameter load ----

boolean_t KSCMPEGVideoEncoderDOZ47xx_FO::MicrocodeParamLoad(KSCDeviceRO4000* chip) {
    if (!chip)
        return kclFail(keErrorInvalid);
    if (!CheckFrameRate() || !LoadChipIDs(*chip))
        return FALSE;

    const KSCMPEGVideoEncoderGOP& gop = GetGOP();
    // The watch gives a word address, but the chip is told a byte address, hence the
    // multiplication below.
    const uint32_t audioStart = WatchAudioStart(keEntryAudioStart);
    if (!WriteEntries(chip, {{keEntryAudioStartPointer, audioStart * ro4000::gknWordBytes},
                             {keEntryPES, GetSettings().IsPES() != FALSE},
                             {keEntrySTC, GetSTCAddress()},
                             {keEntryIntraDistance, gop.intraDistance}}))
        return FALSE;
    // The chain stops at its first failure and leaves the later words unwritten. `SendBitRate`
    // writes to the message chip, whichever chip is being loaded here.
    return CheckReferenceDistance(gop) &&
           WriteEntries(chip, {{keEntryHeaderlessGroups, HeaderlessGroups(gop)},
                               {keEntryInputPolarity, GetInputPolarity()},
                               {keEntryWord33, gknWord33},
                               {keEntryWord34, 0},
                               {keEntryWord35, gknWord35},
                               {keEntryWord36, gknWord36},
                               {keEntryWord37, gknWord37}}) &&
           SendBitRate(GetBitRate()) &&
           WriteEntries(chip, {{keEntryVBVBits, GetVBVBits()},
                               {keEntryPelAspectRatio, AspectWord(GetSettings())}}) &&
           LoadOptions(*chip);
}

boolean_t KSCMPEGVideoEncoderDOZ47xx_FO::LoadChipIDs(KSCDeviceRO4000& chip) {
    // Tells the chip its own position in the id list that follows.
    if (!WriteEntries(&chip, {{keEntryChipIndex, DeviceIDToIndex(chip.GetDeviceID())}}))
        return FALSE;
    for (uint32_t index = 0; index < GetChipCount(); ++index) {
        // The ids go to consecutive addresses in index order, without their high bits, so the
        // position written above matches this list.
        const uint32_t id = GetDeviceID(index) & ro4000::gknDeviceIDMask;
        if (!WriteWords(&chip, {{GetMapEntry(keEntryChipIDs) + index, id}}))
            return FALSE;
    }
    return TRUE;
}

boolean_t KSCMPEGVideoEncoderDOZ47xx_FO::LoadOptions(KSCDeviceRO4000& chip) {
    uint32_t mode = 0;
    // Reads before writing so that the other mode bits survive.
    if (!ReadWord(&chip, keFixedMode, mode) ||
        !WriteWords(&chip, {{keFixedMode, mode | gknModeFO}}))
        return FALSE;
    const trMicrocodeOptions& options = GetMicrocodeOptions();
    if (options.foOption1)
        return kclFail(keErrorUnsupported);
    // Options 2 and 3 together give 4 | 1 = 5; neither gives 0, which is still written.
    const uint32_t word =
        (options.foOption2 ? gknFOOption2 : 0) | (options.foOption3 ? gknFOOption3 : 0);
    return WriteEntries(&chip, {{keEntryFOOptions, word}});
}

// ---- The models ----

KSCMPEGVideoEncoderDOZ4750::KSCMPEGVideoEncoderDOZ4750(KSCDeviceRO4000::CArray* chips)
    : KSCMPEGVideoEncoderDOZ47xx_FO(gknProduct, chips) {
    SetChipIDMap(gkaChipIDMap4750.data(), gkaChipIDMap4750.size());
}

KSCMPEGVideoEncoderDOZ4750::~KSCMPEGVideoEncoderDOZ4750() = default;

KSCMPEGVideoEncoderDOZ4760::KSCMPEGVideoEncoderDOZ4760(KSCDeviceRO4000::CArray* chips)
    : KSCMPEGVideoEncoderDOZ47xx_FO(gknProduct, chips) {
    SetChipIDMap(gkaChipIDMap4760.data(), gkaChipIDMap4760.size());
}

KSCMPEGVideoEncoderDOZ4760::~KSCMPEGVideoEncoderDOZ4760() = default;

KSCMPEGVideoEncoderDOZ47xx_NonFO::KSCMPEGVideoEncoderDOZ47xx_NonFO(uint32_t product,
                                                                   KSCDeviceRO4000::CArray* chips)
    : KSCMPEGVideoEncoderDOZ47xx_FO(product, chips) {
    // The class inherits the FO parameter load, so this mark is what switches the `IsFO` branches
    // to non-FO behaviour.
    MarkNonFO();
    SetChipIDMap(gkaChipIDMapMPEG2.data(), gkaChipIDMapMPEG2.size());
}

boolean_t KSCMPEGVideoEncoderDOZ47xx_NonFO::Prepare() {
    // A second call skips readying the chips and just sends the settings again. The timecode comes
    // last and goes out only if one was set.
    return (IsPrepared() || ReadyAllChips()) && SendBitRate(GetBitRate()) &&
           SendSliceHeaderInterval(GetSliceHeaderIntervalSetting()) &&
           (!IsOutputTimecodeSet() || SendOutputTimecode(GetOutputTimecode()));
}

// No setter sends these words, and they may have changed since the download.
boolean_t KSCMPEGVideoEncoderDOZ47xx_NonFO::TransportStart() {
    // A running transport is left alone, so changes to these words wait for the next start.
    if (GetTransportState() == keTransportStateStarted)
        return TRUE;
    // The base class starts the transport only after every word has been written.
    return CheckReferenceDistance(GetGOP()) &&
           WriteEntries(GetMessageVRP(), {{keEntryWidth, GetSettings().GetHorizontalSize()},
                                          {keEntryHeight, GetSettings().GetVerticalSize()},
                                          {keEntryPelAspectRatio, AspectWord(GetSettings())},
                                          {keEntryVBVBits, GetVBVBits()},
                                          {keEntryIntraDistance, GetGOP().intraDistance},
                                          {keEntryHeaderlessGroups, HeaderlessGroups(GetGOP())},
                                          {keEntryInputPolarity, GetInputPolarity()},
                                          {keEntrySTC, GetSTCAddress()}}) &&
           KSCMPEGVideoEncoderDOZ47xx_FO::TransportStart();
}
