// The video encoder: DOZ microcode on an array of RO4000 chips.
#pragma once

#include <array>
#include <initializer_list>
#include <span>

#include "common/ksdozmap.h"
#include "common/ksgop.h"
#include "common/ksmpgvideoset.h"
#include "common/kspicture.h"
#include "common/ksro4000array.h"
#include "common/ksstrenc.h"
#include "common/kstc.h"
#include "common/ksvidfilter.h"

// What all models share. Authoring microcode takes messages (ksdozauth.h), and broadcast microcode
// has its parameters written into its DRAM (ksdozbcast.h). `KSCMPEGVideoEncoderBringUp` knows the
// order in which a model wants its settings, its map and its images.
//
// Until the model is prepared, a setter only stores its value. From then on it also sends it, and
// answers FALSE when that fails. A chip's failure carries the chip's error.
class KSCMPEGVideoEncoderDOZ : public KSCMPEGStreamEncoder {
public:
    using tkeAddress = doz::tkeAddress;
    using tkeMsg = doz::tkeMsg;
    using tkeOffset = doz::tkeOffset;

    static constexpr uint32_t gknMaxChips = 16;
    static constexpr uint32_t gknNotGiven = 0xFFFFFFFF;

    // The work area in which the motion-estimation tables are built.
    using TableBuffer = std::array<uint32_t, 4096>;

    // The array must outlive the model and its copies.
    KSCMPEGVideoEncoderDOZ(uint32_t product, KSCDeviceRO4000::CArray* chips);

    void Copy(const KSCMPEGVideoEncoderDOZ& other);

    KSCMPEGStreamSettings::tkeType GetType() const override;

    // Names the object "DOZ4400" and the like.
    void SetProduct(uint32_t product);
    uint32_t GetProduct() const { return m_rModel.product; }

    virtual boolean_t IsAuthoringInterface() const = 0;
    virtual boolean_t IsBroadcastInterface() const = 0;
    boolean_t IsFO() const { return IsBroadcastInterface() && !m_rModel.nonFO; }

    // The chips that get an image, which may be fewer than the array has.
    uint32_t GetChipCount() const { return m_rModel.chipCount; }

    boolean_t IsPrepared() const { return m_rLoad.prepared; }

    // ---- The map and the download, one chip after the other ----

    void SetMapEntry(uint32_t index, uint32_t value) override;
    uint32_t GetMapLength() const override;
    uint32_t GetMapName(char* name, uint32_t size) override;

    // 0 from `GetMapLength` on.
    uint32_t GetMapEntry(uint32_t index) const;

    // These are about the chip whose turn it is. Without one, its letter and its digit are '?'.
    uint32_t GetDownloadImageName(char* name, uint32_t size) override;
    uint32_t GetDownloadImageKey() override;
    KSCMemory* GetDownloadImageMemory(uint32_t tag) override;
    char GetDownloadChipName() const;
    virtual boolean_t IsDownloaded();

    // Both are `keErrorInvalid` when it is no chip's turn. `NextDownload` finishes the chip that
    // has just got its image, and after a failure it is still that chip's turn.
    [[nodiscard]] boolean_t MarkDownloaded();
    [[nodiscard]] virtual boolean_t NextDownload() = 0;

    // No chip counts as downloaded any more.
    [[nodiscard]] boolean_t Unload() { return WriteToArray(doz::gknKeyAddress, 0); }

    // Tries every chip that has been detected, and reports the first failure.
    [[nodiscard]] boolean_t WriteToArray(uint32_t address, uint32_t value);

    // ---- Starting one chip ----

    // Brings it to the microcode's start; `keErrorInvalid` when the map names none.
    [[nodiscard]] boolean_t MicrocodeReset(KSCDeviceRO4000* chip);

    // The bootstrap from its image, the parameters and the tables.
    [[nodiscard]] boolean_t MicrocodePrepare(KSCDeviceRO4000* chip);

    // `keErrorRange`, with nothing written, for settings that would be divided by 0.
    [[nodiscard]] virtual boolean_t MicrocodeParamLoad(KSCDeviceRO4000* chip) = 0;

    // Prepares the chip and runs it, once after each `Initialize`.
    [[nodiscard]] boolean_t ReadyChip(uint32_t index);

    // ---- The motion-estimation tables of authoring microcode ----

    // Each builds, writes and verifies. A size that does not suit a table is `keErrorInternal`.
    [[nodiscard]] boolean_t MicrocodeClipTablesLoad(KSCDeviceRO4000* chip, uint32_t width,
                                                    uint32_t height);
    [[nodiscard]] boolean_t MEXClipDataLoad(KSCDeviceRO4000* chip, TableBuffer& buffer,
                                            uint32_t width);
    [[nodiscard]] boolean_t MEYClipDataLoad(KSCDeviceRO4000* chip, TableBuffer& buffer,
                                            uint32_t height);
    [[nodiscard]] boolean_t PTableLoad(KSCDeviceRO4000* chip, TableBuffer& buffer,
                                       uint32_t macroblocksPerRow);
    [[nodiscard]] boolean_t BTableLoad(KSCDeviceRO4000* chip, TableBuffer& buffer,
                                       uint32_t macroblocksPerRow);

    // The search window of every block of the half-size picture, from `left` to `right` and from
    // `up` to `down` pixels around it.
    [[nodiscard]] boolean_t ME1ClipLoad(KSCDeviceRO4000* chip, TableBuffer& buffer,
                                        tkeAddress entry, uint32_t width, uint32_t height,
                                        int32_t blockSize, int32_t vertical, int32_t left,
                                        int32_t right, int32_t up, int32_t down,
                                        uint32_t wordsPerBlock);

    // ---- Settings ----

    // Before `Prepare` this also resets the GOP, so set that afterwards.
    [[nodiscard]] boolean_t SetSettings(const KSCMPEGStreamVideoSettings& settings);
    const KSCMPEGStreamVideoSettings& GetSettings() const { return m_rCoding.settings; }

    // Whether the model can change to these settings in its present state.
    boolean_t IsSupported(const KSCMPEGStreamVideoSettings& settings) const;

    // These keep a value that could not be sent. All but the first two send only a changed value,
    // so repeating a call that failed answers TRUE.
    [[nodiscard]] boolean_t SetGOP(const KSCMPEGVideoEncoderGOP& gop);
    [[nodiscard]] boolean_t SetOutputTimecode(const KSCTimecode& timecode);
    [[nodiscard]] boolean_t SetBitRate(const KSCMPEGBitRate& rate) override;
    [[nodiscard]] boolean_t EnablePTSInsertion(boolean_t enable);
    [[nodiscard]] boolean_t SetInputPolarity(boolean_t polarity);
    [[nodiscard]] boolean_t SetEncodingWindowVerticalOffset(int32_t lines);

    // These keep the old value when the new one cannot be sent. The quantizer scale code counts at
    // a variable rate; the interval is in macroblocks, and 0 is one row.
    [[nodiscard]] boolean_t SetPreprocessingFilter(const KSCMPEGVideoEncoderFilter& filter);
    [[nodiscard]] boolean_t SetQuantizerScaleCode(uint32_t code);
    [[nodiscard]] boolean_t SetSliceHeaderInterval(uint32_t interval);

    // Sends nothing. `gknNotGiven` is a full buffer; a count of bits that needs more than a word
    // is `keErrorRange`.
    [[nodiscard]] boolean_t SetVBVBufferInitialFullness(uint32_t bytes);

    const KSCMPEGBitRate& GetBitRate() const override { return GetSettings().GetBitRate(); }
    const KSCMPEGVideoEncoderGOP& GetGOP() const { return m_rCoding.gop; }
    const KSCMPEGVideoEncoderFilter& GetPreprocessingFilter() const { return m_rCoding.filter; }
    const KSCTimecode& GetOutputTimecode() const { return m_rCoding.outputTimecode; }
    uint32_t GetSliceHeaderInterval() const;

    // In 90 kHz ticks.
    uint32_t GetVBVDelay() const { return m_rCoding.vbvDelay; }

    // 0 unless the stream carries time stamps.
    uint32_t GetSTCAddress() const;

    // `keErrorUnsupported` unless the model provides them.
    virtual boolean_t BeginFade();
    virtual boolean_t EndFade();
    virtual boolean_t ChangeScene();

    // ---- Transport ----

    // Starting while started, and stopping while not, succeed and send nothing.
    boolean_t TransportStart() override;
    boolean_t TransportStop() override;
    boolean_t TransportPause() override { return MsgPriSend(doz::keMsgPause); }
    boolean_t TransportContinue() override { return MsgPriSend(doz::keMsgContinue); }

    // Timing is the board's business. These record no error.
    boolean_t TransportStart(const KSCTimecode&) override { return FALSE; }
    boolean_t TransportStop(const KSCTimecode&) override { return FALSE; }
    boolean_t TransportPause(const KSCTimecode&) override { return FALSE; }
    boolean_t TransportContinue(const KSCTimecode&) override { return FALSE; }

    // The count of the input's frames, which only authoring microcode keeps.
    [[nodiscard]] boolean_t SetCurrentTimeCode(const KSCTimecode& timecode) override;
    [[nodiscard]] boolean_t SetCurrentTimecodeToZero();
    KSCTimecode GetCurrentTimeCode() override;

    boolean_t IsReadyToStartAudio() const;

    // ---- Picture reports ----

    // Takes what authoring microcode has posted, of which only the last report is kept.
    boolean_t HandleIncomingMessages();

    // Each report once, else null. It is borrowed until the next one is read.
    const KSCMPEGVideoPicture* GetNextPicture();

    // Pictures are reported in coding order, as 'I', 'P' or 'B'. The time codes are those of the
    // last one's place in display order.
    void ResetEncodedFrame();
    void AddEncodedFrame(char type);
    KSCTimecode GetEncodedReferenceTimecode() const;
    KSCTimecode GetEncodedOutputTimecode() const;

    // ---- Sending, whether or not the model is prepared ----

    [[nodiscard]] virtual boolean_t SendOutputTimecode(const KSCTimecode& timecode) = 0;
    [[nodiscard]] virtual boolean_t SendBitRate(const KSCMPEGBitRate& rate) = 0;
    [[nodiscard]] virtual boolean_t SendSliceHeaderInterval(uint32_t interval) = 0;
    [[nodiscard]] virtual boolean_t SendQuantizerScaleCode(uint32_t code) = 0;

    // The stored values, as messages. Except for the first, they do nothing on a broadcast model.
    [[nodiscard]] boolean_t SendDefaultValues();
    [[nodiscard]] boolean_t SendGOP();
    [[nodiscard]] boolean_t SendVBVBufferSize();
    [[nodiscard]] boolean_t SendPelAspectRatio();
    [[nodiscard]] boolean_t SendEncodingWindowVerticalOffset();
    [[nodiscard]] boolean_t SendInputPolarity();
    [[nodiscard]] boolean_t SendPTSInsertion();

    // Only the 4550 has a filter.
    [[nodiscard]] boolean_t SendPreprocessingFilter(const KSCMPEGVideoEncoderFilter& filter);

    // A command that overtakes the ring. Sending is posting and then `MsgPriWait`.
    [[nodiscard]] virtual boolean_t MsgPriPost(tkeMsg id) = 0;
    [[nodiscard]] virtual boolean_t MsgPriPost(tkeMsg id, uint32_t parameter) = 0;
    [[nodiscard]] boolean_t MsgPriSend(tkeMsg id) { return MsgPriPost(id) && MsgPriWait(); }
    [[nodiscard]] boolean_t MsgPriSend(tkeMsg id, uint32_t parameter) {
        return MsgPriPost(id, parameter) && MsgPriWait();
    }

    // ---- The message area of authoring microcode ----

    // A word that cannot be read is all ones.
    [[nodiscard]] boolean_t MsgDataOut(tkeOffset offset, uint32_t value);
    uint32_t MsgDataIn(tkeOffset offset);

    boolean_t MsgIsEmpty();
    boolean_t MsgPriBusy();

    // The microcode sees all of the message or none of it. `keErrorFull` when it does not fit.
    [[nodiscard]] boolean_t MsgPost(tkeMsg id, uint32_t count, const uint32_t* data);

    // Until a prepared model's microcode has taken what was posted and had time to act on it;
    // `keErrorMessageTimeout` after about a second.
    [[nodiscard]] boolean_t MsgWait();
    [[nodiscard]] boolean_t MsgPriWait();
    [[nodiscard]] boolean_t Wait() { return MsgPriWait() && MsgWait(); }

protected:
    // In microseconds: how long microcode needs after its chip has been told to run.
    static constexpr uint32_t gknStartupTime = 100000;

    // A value for a DRAM word, or for the word that a map entry names.
    struct trWord {
        uint32_t where;
        uint32_t value;
    };

    struct trParameterValue {
        doz::trParameter parameter;
        uint32_t value;
    };

    // For microcode that needs them; the models of this library leave them as they are.
    struct trMicrocodeOptions {
        bool resetMode = false;
        uint32_t stcAddress = gknNotGiven;
        uint32_t firstParameter = 1, secondParameter = 1, thirdParameter = 0;
        bool foOption1 = false, foOption2 = false, foOption3 = false;
    };

    // ---- What the model is; only constructors call the setters ----

    // The chips that get an image; at first none.
    void SetChipCount(uint32_t count) { m_rModel.chipCount = count; }

    // From now on a download downwards begins by clearing the DRAM of the whole array, and a reset
    // clears the chip's DRAM unless `IsDownloaded`.
    void EnableDRAMClearing() { m_rModel.clearDRAMOnReset = true; }

    // `SendPelAspectRatio` sends the MPEG-2 code instead of the MPEG-1 one.
    void UseMPEG2AspectRatioCodes() { m_rModel.mpeg2Aspect = true; }

    // `IsFO` answers no from now on.
    void MarkNonFO() { m_rModel.nonFO = true; }

    // Chip 0, whose DRAM has the messages or the commands and the reports; null where the array
    // has none.
    KSCDeviceRO4000* GetMessageChip() const { return m_rModel.messageChip; }

    // As the array reported them when the model was made, 0 where it had no chip.
    std::span<const uint32_t, gknMaxChips> GetDetectedDeviceIDs() const {
        return m_rModel.deviceIDs;
    }

    const trMicrocodeOptions& GetMicrocodeOptions() const { return m_rOptions; }

    // ---- The stored settings that have no public getter ----

    // As set: 0 is one row of macroblocks.
    uint32_t GetSliceHeaderIntervalSetting() const { return m_rCoding.sliceHeaderInterval; }
    uint32_t GetQuantizerScaleCode() const { return m_rCoding.quantizerScaleCode; }
    bool GetInputPolarity() const { return m_rCoding.inputPolarity; }
    bool IsOutputTimecodeSet() const { return m_rCoding.outputTimecodeSet; }

    // Of the picture size in the settings.
    uint32_t GetMacroblocksPerRow() const { return m_rCoding.macroblocksPerRow; }
    uint32_t GetMacroblocks() const { return m_rCoding.macroblocks; }

    // Null where the array has none.
    KSCDeviceRO4000* GetChip(uint32_t index) const;
    KSCDeviceRO4000* GetDownloadChip() const { return GetChip(m_rLoad.downloadIndex); }
    uint32_t GetArrayCount() const { return m_rModel.chips ? m_rModel.chips->GetCount() : 0; }

    // All are `keErrorInvalid` for a null chip. Writing stops at the first failure.
    [[nodiscard]] static boolean_t ReadWord(KSCDeviceRO4000* chip, uint32_t address,
                                            uint32_t& value);
    [[nodiscard]] static boolean_t WriteWords(KSCDeviceRO4000* chip,
                                              std::initializer_list<trWord> words);
    [[nodiscard]] boolean_t WriteEntries(KSCDeviceRO4000* chip,
                                         std::initializer_list<trWord> entries) const;

    // For `EvInitialize`: no microcode runs any more.
    void ForgetPreparation();

    // `EvInitialize` and `NextDownload` of the models that load their last chip first. Each chip
    // but the first two passes its DRAM on, so that the next image holds only what differs.
    [[nodiscard]] boolean_t BeginDownloadDownwards();
    [[nodiscard]] boolean_t NextDownloadDownwards();

    // For the models that load their first chip first: chip 0's turn, and then the next chip's
    // after `MarkDownloaded`. Neither starts a chip.
    void BeginDownloadUpwards() { m_rLoad.downloadIndex = 0; }
    [[nodiscard]] boolean_t NextDownloadUpwards();

    // `ReadyChip` for the whole array, last chip first; the model is then prepared.
    [[nodiscard]] boolean_t ReadyAllChips();

    // For a model that has started its chips in an order of its own.
    void MarkPrepared() { m_rLoad.prepared = true; }

    // The address of the word that this map entry names, and from now on the word that
    // `IsReadyToStartAudio` reads.
    uint32_t WatchAudioStart(uint32_t entry);

    void CalculateMacroblocks();
    void CalculateVBVDelay();
    uint32_t GetVBVBits() const { return GetSettings().GetVBVBufferSize() * 8; }

    // `keErrorRange` with the reason when a constant rate brings more bits between two pictures
    // than the VBV buffer holds.
    boolean_t CheckVBVHoldsAPicture() const;
    uint32_t GetVBVInitialBits() const;

    // A message of the lead word and these. Parameters must be of one group.
    [[nodiscard]] boolean_t PostMessage(tkeMsg id, std::initializer_list<uint32_t> words);
    [[nodiscard]] boolean_t PostParameters(std::initializer_list<trParameterValue> values);

    // Drops the report that is waiting, and counts a picture unless the type is none. The reader
    // fills in what the microcode said, and `CompleteReport` adds the rest and hands it out.
    KSCMPEGVideoPicture& BeginReport(KSCMPEGVideoPicture::tkeType type);
    void CompleteReport(uint32_t quantizerScaleSum);

private:
    // What a model's constructor decides.
    struct trModel {
        KSCDeviceRO4000::CArray* chips = nullptr;
        KSCDeviceRO4000* messageChip = nullptr;
        uint32_t product = 0;
        std::array<char, 16> productName{};
        uint32_t chipCount = 0;
        std::array<uint32_t, gknMaxChips> deviceIDs{};
        bool clearDRAMOnReset = false;
        bool mpeg2Aspect = false;
        bool nonFO = false;
    };

    // How far the bring-up has come.
    struct trLoad {
        std::array<uint32_t, doz::gknAuthoringMapLength> authoringMap{};
        std::array<uint32_t, doz::gknBroadcastMapLength> broadcastMap{};
        uint32_t downloadIndex = 0;
        std::array<bool, gknMaxChips> ready{};
        bool prepared = false;
        uint32_t audioStartAddress = gknNotGiven;
    };

    // What the setters store, and what follows from it.
    struct trCoding {
        KSCMPEGStreamVideoSettings settings;
        KSCMPEGVideoEncoderGOP gop;
        KSCMPEGVideoEncoderFilter filter;
        KSCTimecode outputTimecode;
        bool outputTimecodeSet = false;
        KSCTimecode currentTimecode;
        KSCMPEGTime ptsTime;
        bool ptsInsertion = false;
        bool inputPolarity = false;
        int32_t windowOffset = 0;
        uint32_t quantizerScaleCode = 0;
        uint32_t sliceHeaderInterval = 0;
        uint32_t vbvInitialFullness = gknNotGiven;
        uint32_t vbvDelay = 0;
        uint32_t macroblocksPerRow = 0, macroblockRows = 0, macroblocks = 0;
    };

    struct trReports {
        KSCMPEGVideoPicture picture;
        bool valid = false;
        KSCMPEGVideoEncoderGOP gopInEffect;
        uint32_t referenceBase = 0;  // the frames before the group
        uint32_t outputBase = 0;
        uint32_t displayOffset = 0;
        uint32_t framesInGroup = 0;
    };

    [[nodiscard]] boolean_t SetDefaultGOP();
    [[nodiscard]] boolean_t StartCPU(KSCDeviceRO4000& chip);
    [[nodiscard]] boolean_t LoadTable(KSCDeviceRO4000* chip, tkeAddress entry,
                                      std::span<const uint32_t> words);
    [[nodiscard]] boolean_t LoadClipTable(KSCDeviceRO4000* chip, TableBuffer& buffer,
                                          tkeAddress entry, uint32_t size,
                                          const doz::trClipWords& words);

    [[nodiscard]] boolean_t MsgRead(tkeOffset offset, uint32_t& value);
    boolean_t ReadRingBusy(bool& busy);
    boolean_t ReadPriorityBusy(bool& busy);
    boolean_t WaitUntilTaken(boolean_t (KSCMPEGVideoEncoderDOZ::*readBusy)(bool&),
                             const char* complaint);
    [[nodiscard]] boolean_t PostFilterItem(doz::tkeFilterItem item,
                                           std::span<const int32_t> values);
    boolean_t ReadPictureReport(uint32_t first);

    trModel m_rModel;
    trMicrocodeOptions m_rOptions;
    trLoad m_rLoad;
    trCoding m_rCoding;
    trReports m_rReports;
};
