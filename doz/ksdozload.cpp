// Getting DOZ microcode into the chips and starting it.
#include <algorithm>
#include <utility>

#include "common/ksbyteorder.h"
#include "common/ksdoz.h"
#include "common/kserror.h"
#include "common/ksformat.h"

namespace {

constexpr uint32_t gknFirstDigit = 3;  // of the product name

// The microcode finds the start of each half of its memory in these two CPU registers.
constexpr uint32_t gknFirstBaseRegister = 22;
constexpr uint32_t gknSecondBaseRegister = 23;
constexpr uint32_t gknHigherBase = ro4000::gknSMemBase;
constexpr uint32_t gknLowerBase = ro4000::gknGBusBase;

constexpr uint32_t gknRegGBus12 = ro4000::GBusAddress(12);
constexpr uint32_t gknWBus9ResetMode = 4;
constexpr uint32_t gknMEEncoding = 0xC0000040;

// The first chip that passes its DRAM on to the one below.
constexpr uint32_t gknFirstCopiedChip = 2;

// The hexadecimal digit of the chip in image names and keys, or '?' without a chip.
char GetChipID(const KSCDeviceRO4000* chip) {
    return chip ? "0123456789ABCDEF"[chip->GetDeviceID() & ro4000::gknDeviceIDMask] : '?';
}

}  // namespace

// ---- The chips' words ----

KSCDeviceRO4000* KSCMPEGVideoEncoderDOZ::GetChip(uint32_t index) const {
    return m_rModel.chips ? (*m_rModel.chips)[index] : nullptr;
}

// `value` is set even when the read fails, so callers must go by the result.
boolean_t KSCMPEGVideoEncoderDOZ::ReadWord(KSCDeviceRO4000* chip, uint32_t address,
                                           uint32_t& value) {
    if (!chip)
        return kclFail(keErrorInvalid);
    value = chip->DMem().Value32Read(address);
    return chip->Status();
}

boolean_t KSCMPEGVideoEncoderDOZ::WriteWords(KSCDeviceRO4000* chip,
                                             std::initializer_list<trWord> words) {
    if (!chip)
        return kclFail(keErrorInvalid);
    for (const trWord& word : words) {
        if (!chip->DMem().Value32Write(word.where, word.value))
            break;
    }
    // Only `Status` takes a missing acknowledge away, which would else fail the next call too.
    return chip->Status();
}

// Here `where` is an index into the map. Each entry has its own `WriteWords`, so the chip's status
// is checked before the next one goes out.
boolean_t KSCMPEGVideoEncoderDOZ::WriteEntries(KSCDeviceRO4000* chip,
                                               std::initializer_list<trWord> entries) const {
    return std::all_of(entries.begin(), entries.end(), [&](const trWord& entry) {
        return WriteWords(chip, {{GetMapEntry(entry.where), entry.value}});
    });
}

// The loop has no early exit, so one failing chip does not keep the word from the others.
boolean_t KSCMPEGVideoEncoderDOZ::WriteToArray(uint32_t address, uint32_t value) {
    KSCFirstError steps;
    for (uint32_t index = 0; index < GetArrayCount(); ++index) {
        if (KSCDeviceRO4000* chip = GetChip(index); chip && chip->IsDetected())
            steps.Check(WriteWords(chip, {{address, value}}));
    }
    return steps.Finish();
}

// ---- The map ----

uint32_t KSCMPEGVideoEncoderDOZ::GetMapLength() const {
    return IsBroadcastInterface() ? doz::gknBroadcastMapLength : doz::gknAuthoringMapLength;
}

// An index past the end gives 0, which `StartCPU` takes to mean that there is no start address.
uint32_t KSCMPEGVideoEncoderDOZ::GetMapEntry(uint32_t index) const {
    if (index >= GetMapLength())
        return 0;
    return IsBroadcastInterface() ? m_rLoad.broadcastMap[index] : m_rLoad.authoringMap[index];
}

// An index past the end is ignored. A zero message address in the authoring map becomes the
// default, because `MsgRead` and `MsgDataOut` add their offsets to that entry without checking it.
void KSCMPEGVideoEncoderDOZ::SetMapEntry(uint32_t index, uint32_t value) {
    if (index >= GetMapLength())
        return;
    if (IsBroadcastInterface())
        m_rLoad.broadcastMap[index] = value;
    else if (index == doz::keAddressMessages && value == 0)
        m_rLoad.authoringMap[index] = doz::gknMessagesDefault;
    else
        m_rLoad.authoringMap[index] = value;
}

uint32_t KSCMPEGVideoEncoderDOZ::GetMapName(char* name, uint32_t size) {
    return kclFormat(name, size, "%sM", m_rModel.productName.data());
}

// ---- The download ----

uint32_t KSCMPEGVideoEncoderDOZ::GetDownloadImageName(char* name, uint32_t size) {
    return kclFormat(name, size, "%s%c", m_rModel.productName.data(), GetChipID(GetDownloadChip()));
}

// Three characters of the product name and the chip's digit, with the first character in the
// highest byte. The characters 4, 5, 5 and chip 2 give 0x34353532.
uint32_t KSCMPEGVideoEncoderDOZ::GetDownloadImageKey() {
    std::array<uint8_t, sizeof(uint32_t)> key;
    std::copy_n(&m_rModel.productName[gknFirstDigit], key.size() - 1, key.begin());
    key.back() = static_cast<uint8_t>(GetChipID(GetDownloadChip()));
    return kclLoadBE32(key.data());
}

KSCMemory* KSCMPEGVideoEncoderDOZ::GetDownloadImageMemory(uint32_t tag) {
    KSCDeviceRO4000* const chip = GetDownloadChip();
    return chip ? chip->GetMemoryByType(static_cast<KSCDeviceRO4000Memory::teType>(tag)) : nullptr;
}

char KSCMPEGVideoEncoderDOZ::GetDownloadChipName() const {
    return GetDownloadChip() ? GetDownloadChip()->GetLetter() : '?';
}

// The key lies in the chip's own DRAM, next to the image it stands for. A key left by an image for
// other digits or another chip ID does not match.
boolean_t KSCMPEGVideoEncoderDOZ::IsDownloaded() {
    KSCDeviceRO4000* const chip = GetDownloadChip();
    return chip && chip->DMem().Value32Read(doz::gknKeyAddress) == GetDownloadImageKey();
}

boolean_t KSCMPEGVideoEncoderDOZ::MarkDownloaded() {
    return WriteWords(GetDownloadChip(), {{doz::gknKeyAddress, GetDownloadImageKey()}});
}

// A transport that still counted as started would swallow the next start.
void KSCMPEGVideoEncoderDOZ::ForgetPreparation() {
    m_rLoad.prepared = false;
    // `ReadyChip` skips chips that are marked ready, so the marks must go before a new image can
    // be started.
    m_rLoad.ready.fill(false);
    SetTransportState(keTransportStateIdle);
}

boolean_t KSCMPEGVideoEncoderDOZ::BeginDownloadDownwards() {
    ForgetPreparation();
    if (m_rModel.clearDRAMOnReset && m_rModel.chips && !m_rModel.chips->ClearMemory())
        return FALSE;
    m_rLoad.downloadIndex = GetChipCount() - 1;
    return TRUE;
}

// Finishes the chip whose image has just been loaded, in a fixed order: mark, copy, reset, start.
// The copy is taken before the chip runs, so the one below gets the image as it was loaded.
boolean_t KSCMPEGVideoEncoderDOZ::NextDownloadDownwards() {
    const uint32_t index = m_rLoad.downloadIndex;
    KSCDeviceRO4000* const chip = GetDownloadChip();
    if (!MarkDownloaded())
        return FALSE;
    // Chip 2 still copies to chip 1, but chip 1 copies nothing, so chip 0 is not filled from
    // above.
    if (index >= gknFirstCopiedChip) {
        KSCDeviceRO4000* const below = GetChip(index - 1);
        if (!(below ? below->CopyDMemFrom(chip) : kclFail(keErrorInvalid)))
            return FALSE;
    }

    // Off during the reset, so that it cannot clear the image just loaded. It is put back before
    // the result is looked at, so a failure leaves it as it was.
    const bool clear = std::exchange(m_rModel.clearDRAMOnReset, false);
    const boolean_t wasReset = MicrocodeReset(chip);
    m_rModel.clearDRAMOnReset = clear;
    if (!wasReset || !ReadyChip(index))
        return FALSE;
    --m_rLoad.downloadIndex;
    return TRUE;
}

// Starts nothing on the way up; `ReadyAllChips` does that for chips not yet ready.
boolean_t KSCMPEGVideoEncoderDOZ::NextDownloadUpwards() {
    if (!MarkDownloaded())
        return FALSE;
    ++m_rLoad.downloadIndex;
    return TRUE;
}

// ---- Starting one chip ----

boolean_t KSCMPEGVideoEncoderDOZ::MicrocodeReset(KSCDeviceRO4000* chip) {
    if (!chip)
        return kclFail(keErrorInvalid);
    if (!chip->Reset() || !chip->SMem().Clear())
        return FALSE;
    // DRAM is cleared only on request and only while the download chip has no matching key, since
    // clearing would wipe a finished image.
    if (m_rModel.clearDRAMOnReset && !IsDownloaded() && !chip->DMem().Clear())
        return FALSE;
    return chip->Reset() && StartCPU(*chip);
}

boolean_t KSCMPEGVideoEncoderDOZ::StartCPU(KSCDeviceRO4000& chip) {
    const uint32_t start =
        IsBroadcastInterface() ? GetMapEntry(doz::keEntryStart) : GetMapEntry(doz::keAddressStart);
    if (start == 0)
        return kclFail(keErrorInvalid);

    const auto setBase = [&chip](uint32_t cpuRegister, bool higher) {
        return chip.RMem().Value32Write(cpuRegister, higher ? gknHigherBase : gknLowerBase) &&
               chip.CPUPCSet(0);
    };
    // Exactly one register gets the higher base: 22 normally, 23 when `nonFO` is set. `setBase`
    // puts the program counter back to 0 after each register.
    return chip.VLCStart(start, !m_rOptions.resetMode) &&
           setBase(gknFirstBaseRegister, !m_rModel.nonFO) &&
           setBase(gknSecondBaseRegister, m_rModel.nonFO) && chip.Set(gknRegGBus12, 0);
}

boolean_t KSCMPEGVideoEncoderDOZ::MicrocodePrepare(KSCDeviceRO4000* chip) {
    if (!chip)
        return kclFail(keErrorInvalid);
    if (!chip->OSBootStrapLoad() || !MicrocodeParamLoad(chip))
        return FALSE;
    // These tables depend on the picture size, so the settings must be final before a chip is
    // prepared.
    if (IsAuthoringInterface() && !MicrocodeClipTablesLoad(chip, GetSettings().GetHorizontalSize(),
                                                           GetSettings().GetVerticalSize()))
        return FALSE;

    if (m_rOptions.resetMode)
        chip->WordWrite(ro4000::gknRegWBus9, gknWBus9ResetMode);
    // The register must read back 4 in reset mode and 0 otherwise. Outside reset mode nothing is
    // written here, so the check then shows what earlier steps left.
    if (chip->WordRead(ro4000::gknRegWBus9) != (m_rOptions.resetMode ? gknWBus9ResetMode : 0))
        return chip->RejectReading(keErrorVerify);
    chip->WordWrite(ro4000::gknRegMEControl, gknMEEncoding);
    return chip->Status();
}

// A chip already marked, or an index outside the array, counts as done. After a failure the mark
// stays false, so a later call tries again.
boolean_t KSCMPEGVideoEncoderDOZ::ReadyChip(uint32_t index) {
    if (index >= gknMaxChips || m_rLoad.ready[index])
        return TRUE;
    KSCDeviceRO4000* const chip = GetChip(index);
    m_rLoad.ready[index] = MicrocodePrepare(chip) && chip->Run();
    return m_rLoad.ready[index];
}

uint32_t KSCMPEGVideoEncoderDOZ::WatchAudioStart(uint32_t entry) {
    m_rLoad.audioStartAddress = GetMapEntry(entry);
    return m_rLoad.audioStartAddress;
}

boolean_t KSCMPEGVideoEncoderDOZ::ReadyAllChips() {
    if (!m_rModel.messageChip)
        return kclFail(keErrorInvalid);
    // The test comes before the decrement, so the unsigned index runs from the last chip down to
    // 0, and an empty array runs no step.
    for (uint32_t index = GetArrayCount(); index-- > 0;) {
        if (!ReadyChip(index))
            return FALSE;
    }
    m_rModel.messageChip->MicrosecondsWait(gknStartupTime);
    m_rLoad.prepared = true;
    return TRUE;
}
