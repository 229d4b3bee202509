// Resetting the chip and setting up its modules. The values and their order are the hardware's.
#include <array>

#include "common/ksro4000.h"

using namespace ro4000;

namespace {

// In a module's control register.
constexpr uint32_t gknModuleReset = 0;
constexpr uint32_t gknModuleIdle = 0x40000000;
constexpr uint32_t gknModuleOn = 0xC0000000;

constexpr uint32_t gknDMAOff = 0x49000000;
constexpr uint32_t gknDMAOn = 0xC9000000;
constexpr uint32_t gknWBus0Initial = 0x00800000;
constexpr uint32_t gknWBus17Stop = 0xFFFEFFFE;
constexpr uint32_t gknWBus17Initial = 0x00010001;
constexpr uint32_t gknWBus17Coding = 0x00010203;

constexpr uint32_t gknVAEnabled = 0xE0000000;
constexpr uint32_t gknVBEnabled = 0xE0000028;
constexpr uint32_t gknVLCSetup = 0x00080105;
constexpr uint32_t gknVLCModeOff = 1 << 3;
constexpr uint32_t gknVLDIdle = 0x20;
constexpr uint32_t gknVLDDataDepth = 16;
constexpr uint32_t gknVLDBusyReads = 100;
constexpr uint32_t gknVLDValueSign = 0x8000;
constexpr uint32_t gknVLDValueBad = 0xFFFF;

constexpr uint32_t gknBitstreamFlush = 0x07810002;
constexpr uint32_t gknBitstreamStart = 0xFF800003;

constexpr uint32_t gknPageProbe = 0x12345678;
constexpr uint32_t gknBootstrapWords = 0x300;

void DMAConfigure(KSCDeviceRO4000& chip, uint32_t configuration) {
    chip.DRAMPageSizeDetect();
    const bool largePages = chip.GetDRAMPageSize() == gknLargePageWords;
    chip.WordWrite(gknRegDRAMConfig, configuration | (largePages ? gknDRAMPages512 : 0));
}

boolean_t VideoPortReset(KSCDeviceRO4000& chip, uint32_t controlRegister) {
    for (const uint32_t value : {gknModuleReset, gknModuleIdle, gknModuleIdle})
        chip.WordWrite(controlRegister, value);
    return chip.Set(gknRegUpperBits, 0);
}

}  // namespace

// ---- The whole chip ----

boolean_t KSCDeviceRO4000::Reset() {
    m_bRunning = false;
    uint32_t register0 = 0;
    if (!CheckDetected() || !ChipReset(TRUE) || !RMem().Block32Read(0, &register0, 1))
        return FALSE;
    if (register0 != 0)
        return kclFail(keErrorVerify);
    return RMem().Clear() && ChipReset(TRUE);
}

boolean_t KSCDeviceRO4000::ResetAndClear() {
    if (!CheckDetected())
        return FALSE;
    KSCFirstError steps;
    steps.Check(Halt());
    steps.Check(Reset());
    steps.Check(IMem().Clear());
    steps.Check(Reset());
    return steps.Finish();
}

boolean_t KSCDeviceRO4000::ChipReset(boolean_t withVLD) {
    GetInterface()->ResetLineSet(FALSE);
    return DeviceIDSet() && DMAReset() && (!withVLD || VLDReset()) && VLCReset() && MEReset() &&
           VAReset() && VBReset() && CPUReset();
}

boolean_t KSCDeviceRO4000::ModuleReset(teModule module) {
    using Chip = KSCDeviceRO4000;
    static constexpr std::array byModule{&Chip::Reset,    &Chip::CPUReset, &Chip::DMAReset,
                                         &Chip::MEReset,  &Chip::VAReset,  &Chip::VBReset,
                                         &Chip::VLCReset, &Chip::VLDReset, &Chip::CPUPCReset};
    return module < byModule.size() ? (this->*byModule[module])() : kclFail(keErrorInvalid);
}

boolean_t KSCDeviceRO4000::CPUReset() {
    m_bus.WriteAll(
        {{gknRegWBus8, gknModuleIdle}, {gknRegWBus9, 0}, {gknRegWBus10, 0}, {gknRegUpperBits, 0}});
    SemaphoreClear();
    for (const teState state : {keStateReset, keStateHalt, keStateStepAll, keStateStepAll})
        StateSet(state);
    return CPUSingleInstRun(gknOpReturnFromTrap) && CPUWait() && CPUPCReset();
}

boolean_t KSCDeviceRO4000::OSBootStrapLoad() {
    std::array<uint32_t, gknBootstrapWords> code;
    return IMem().Clear() && DMem().Block32Read(0, code.data(), code.size()) &&
           IMem().Block32Write(0, code.data(), code.size()) && VerifyPCZero();
}

// ---- DMA and DRAM ----

boolean_t KSCDeviceRO4000::DMAReset() {
    WordWrite(gknRegWBus17, gknWBus17Stop);
    DRAMPageSizeDetect();
    DMADisable();
    m_bus.WriteAll(
        {{gknRegWBus0, gknWBus0Initial}, {gknRegWBus17, gknWBus17Initial}, {gknRegWBus16, 0}});
    return Status();
}

void KSCDeviceRO4000::DMAEnable() {
    DMAConfigure(*this, gknDMAOn);
}

void KSCDeviceRO4000::DMADisable() {
    DMAConfigure(*this, gknDMAOff);
}

// A DRAM with large pages that is driven with small ones shows its upper half at the lower. The two
// words of the probe are saved in both modes, since it is not yet known which sees them apart.
void KSCDeviceRO4000::DRAMPageSizeDetect() {
    constexpr uint32_t lower = DRAMAddress(0);
    constexpr uint32_t upper = DRAMAddress(gknDRAMUpperHalf);
    const auto readWith = [this](uint32_t configuration) {
        WordWrite(gknRegDRAMConfig, configuration);
        return std::array{WordRead(lower), WordRead(upper)};
    };
    const auto withLargePages = readWith(gknDMAOff | gknDRAMPages512);
    const auto withSmallPages = readWith(gknDMAOff);

    m_bus.WriteAll({{lower, ~gknPageProbe}, {upper, gknPageProbe}});
    const bool largePages = WordRead(lower) == gknPageProbe;
    if (largePages)
        WordWrite(gknRegDRAMConfig, gknDMAOff | gknDRAMPages512);

    const auto& saved = largePages ? withLargePages : withSmallPages;
    m_bus.WriteAll({{lower, saved[0]}, {upper, saved[1]}});
    m_rChip.pageSize = largePages ? gknLargePageWords : gknSmallPageWords;
}

// ---- Motion estimation and the video ports ----

boolean_t KSCDeviceRO4000::MEReset() {
    m_bus.WriteAll({{gknRegMEControl, gknModuleReset},
                    {gknRegME0, 0},
                    {gknRegME1, 0},
                    {gknRegMEControl, gknModuleIdle}});
    return Status();
}

boolean_t KSCDeviceRO4000::VAReset() {
    return VideoPortReset(*this, gknRegVAControl);
}

boolean_t KSCDeviceRO4000::VBReset() {
    return VideoPortReset(*this, gknRegVBControl);
}

boolean_t KSCDeviceRO4000::VideoEnable() {
    m_bus.WriteAll({{gknRegVAControl, gknVAEnabled},
                    {gknRegVAControl, gknVAEnabled},
                    {gknRegVBControl, gknVBEnabled},
                    {gknRegVBControl, gknVBEnabled}});
    return Status();
}

boolean_t KSCDeviceRO4000::VideoDisable() {
    return VAReset() && VBReset();
}

// ---- The variable-length coder ----

boolean_t KSCDeviceRO4000::VLCReset() {
    m_bus.WriteAll({{gknRegVLCControl, gknModuleReset},
                    {gknRegVLCControl, gknVLCSetup},
                    {gknRegWBus11, 0},
                    {gknRegVLCControl, gknModuleIdle},
                    {gknRegVLCControl2, 0}});
    return Status();
}

boolean_t KSCDeviceRO4000::VLCEnable(boolean_t mode) {
    m_bus.WriteAll({{gknRegVLCControl, gknVLCSetup},
                    {gknRegVLCControl, gknModuleOn | gknVLCSetup | (mode ? 0 : gknVLCModeOff)},
                    {gknRegVLCControl2, 0},
                    {gknRegWBus17, gknWBus17Initial},
                    {gknRegWBus17, gknWBus17Coding}});
    return Status();
}

boolean_t KSCDeviceRO4000::VLCStart(uint32_t address, boolean_t mode) {
    for (int pass = 0; pass < 2; ++pass) {
        if (!VLDDisable())
            return FALSE;
    }
    DMAEnable();
    WordWrite(gknRegWBus8, gknModuleOn);
    if (!VLCEnable(mode))
        return FALSE;
    const uint32_t start = DRAMAddress(address) | gknBitstreamStart;
    WordWrite(gknRegBitstream, start);
    return WordRead(gknRegBitstream) == start ? Status() : RejectReading(keErrorVerify);
}

// ---- The variable-length decoder ----

boolean_t KSCDeviceRO4000::VLDReset() {
    m_bus.WriteAll({{gknRegVLDCommand, gknModuleReset}, {gknRegVLDCommand, gknVLDIdle}});
    return Status();
}

boolean_t KSCDeviceRO4000::VLDDisable() {
    if (!ChipReset(TRUE) || !SMem().Clear() || !IMem().Clear())
        return FALSE;
    SemaphoreClear();
    WordWrite(gknRegWBus17, gknWBus17Stop);
    DMAEnable();
    m_bus.WriteAll({{gknRegWBus8, gknModuleOn},
                    {gknRegBitstream, gknBitstreamFlush},
                    {gknRegVLDCommand, gknVLDIdle},
                    {gknRegVLDCommand, gknModuleReset}});
    for (uint32_t word = 0; word < gknVLDDataDepth; ++word)
        VLDDataSet(0);
    return ChipReset(FALSE);
}

void KSCDeviceRO4000::VLDCmdSet(teVLDCmd command) {
    if (command <= keVLDCmdLast)
        WordWrite(gknRegVLDCommand, command);
}

void KSCDeviceRO4000::VLDDataSet(uint32_t value) {
    WordWrite(gknRegVLDData, value);
}

uint32_t KSCDeviceRO4000::VLDValueGet() {
    if (IsNoAcknowledge())
        return gknVLDValueBad;
    for (uint32_t reads = 0; reads < gknVLDBusyReads; ++reads) {
        if (WordRead(gknRegVLDCommand) & gknVLDBusy)
            continue;
        const uint32_t status = WordRead(gknRegVLDCommand);
        return (status & gknVLDValueMask) | (status & gknVLDNegative ? gknVLDValueSign : 0);
    }
    SetNoAcknowledge();
    return gknVLDValueBad;
}
