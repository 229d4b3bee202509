// One RO4000 video processor of an encoder board.
#pragma once

#include "common/ksdevcpu.h"
#include "common/kserror.h"
#include "common/ksro4000bus.h"
#include "common/ksro4000memset.h"
#include "common/ksro4000speed.h"

// Nothing here is locked: one thread at a time uses the chips of a board. A chip starts undetected,
// and its CPU then refuses everything with error 21. An operation that can fail reports error 19
// when the chip did not acknowledge an access; plain reads and writes leave that for the next
// `Status`.
class KSCDeviceRO4000 : public KSCDeviceCPU {
public:
    // The board's way to all its chips. Addresses are those of ksro4000reg.h, and counts are words.
    // It finds a chip by `GetDeviceID`, and calls `SetNoAcknowledge` on one that does not answer.
    class CInterface {
    public:
        virtual ~CInterface() = default;

        virtual void BlockRead(KSCDeviceRO4000* chip, uint32_t address, uint32_t* words,
                               uint32_t count) = 0;
        virtual void BlockWrite(KSCDeviceRO4000* chip, uint32_t address, const uint32_t* words,
                                uint32_t count) = 0;
        virtual uint32_t WordRead(KSCDeviceRO4000* chip, uint32_t address) = 0;
        virtual void WordWrite(KSCDeviceRO4000* chip, uint32_t address, uint32_t value) = 0;

        // One line for the whole board. It is driven while other chips run.
        virtual void ResetLineSet(boolean_t level) = 0;

        virtual void MicrosecondsWait(uint32_t microseconds) = 0;
    };

    class CArray;  // in ksro4000array.h

    using CAMem = KSCDeviceRO4000AMem;
    using CDMem = KSCDeviceRO4000DMem;
    using CGBus = KSCDeviceRO4000GBus;
    using CIMem = KSCDeviceRO4000IMem;
    using CPMem = KSCDeviceRO4000PMem;
    using CQMem = KSCDeviceRO4000QMem;
    using CRMem = KSCDeviceRO4000RMem;
    using CSMem = KSCDeviceRO4000SMem;
    using CWBus = KSCDeviceRO4000WBus;
    using CWMem = KSCDeviceRO4000WMem;
    using CZMem = KSCDeviceRO4000ZMem;
    using CVAFIFO = KSCDeviceRO4000VAFIFO;
    using CVBFIFO = KSCDeviceRO4000VBFIFO;

    // Two characters, the first in the high byte. B2 to B8 follow B1.
    enum teRevision : uint32_t {
        keRevisionA2 = 'A' << 8 | '2',
        keRevisionB0 = 'B' << 8 | '0',
        keRevisionB1 = 'B' << 8 | '1',
        keRevisionUndetected = 'x' << 8 | 'x',
    };

    // The upper half of the host control register.
    enum teState : uint32_t {
        keStateHalt = 0x5000,
        keStateStep = 0x6000,
        keStateStepAll = 0xA000,  // the other modules step with the CPU
        keStateReset = 0xC000,
        keStateRun = 0xF000,
    };

    enum teModule : uint32_t {
        keModuleChip = 0,
        keModuleCPU = 1,
        keModuleDMA = 2,
        keModuleME = 3,
        keModuleVA = 4,
        keModuleVB = 5,
        keModuleVLC = 6,
        keModuleVLD = 7,
        keModulePC = 8,
    };

    enum teVLDCmd : uint32_t { keVLDCmdFirst = 0, keVLDCmdLast = 26 };

    // The two stages of the instruction pipeline.
    struct trPC {
        uint32_t first = 0;
        uint32_t second = 0;
        boolean_t select = FALSE;  // the second stage is the current one

        bool operator==(const trPC&) const = default;
    };

    // The processor status word. Fields whose meaning is not known are named by their place.
    struct trPSW {
        uint32_t firstPC = 0;   // bits 11 to 2
        uint32_t secondPC = 0;  // bits 21 to 12
        uint32_t bits1To0 = 0;
        uint32_t bit22 = 0, bit23 = 0, bit24 = 0, bit25 = 0, bit26 = 0, bit27 = 0;
        uint32_t bits29To28 = 0;
        uint32_t bits31To30 = 0;

        bool operator==(const trPSW&) const = default;
    };

    // A saved processor context.
    struct trCPU {
        trPC pc;
        uint32_t imemPointer = 0;  // the low bits of the PC port
        uint32_t ir = 0;
        uint32_t psw = 0;
        teState state = keStateHalt;

        bool operator==(const trCPU&) const = default;
    };

    // How a board's chips are to be treated. The library itself changes none of these.
    struct trOptions {
        bool hostControlBit3 = false;     // set in every write of the host control register
        bool deviceIDEnable = true;       // the chip is told its device id
        bool clearTrapVector = true;      // a stop may wipe trap vector 15
        bool fixStepInstruction = false;  // see `CPUStepsRun`
        bool safeSpeed = false;           // the nominal clock is reported instead of a measured one
    };

    // The interface must outlive the chip. The letter names the chip in messages.
    KSCDeviceRO4000(CInterface* host, char letter, uint32_t deviceID);

    // A copy stands for the same hardware, but has its own memory objects and running mark.
    KSCDeviceRO4000(const KSCDeviceRO4000& other);
    KSCDeviceRO4000& operator=(const KSCDeviceRO4000&) = delete;
    void Copy(const KSCDeviceRO4000& other);

    boolean_t IsA(teKSClassID id) const override;
    virtual teKSClassID GetClassID() const;

    // ---- What is known without touching the chip ----

    CInterface* GetInterface() const { return m_rChip.host; }
    char GetLetter() const { return m_rChip.letter; }
    uint32_t GetDeviceID() const { return m_rChip.deviceID; }
    teRevision GetRevision() const { return m_rChip.revision; }
    boolean_t IsDetected() const { return m_rChip.revision != keRevisionUndetected; }

    // 256 or 512 words; 0 until it is detected.
    uint32_t GetDRAMPageSize() const { return m_rChip.pageSize; }

    const trOptions& GetOptions() const { return m_rChip.options; }
    void SetOptions(const trOptions& options) { m_rChip.options = options; }

    // ---- Acknowledges, which the chip's bus keeps ----

    void SetNoAcknowledge();
    boolean_t IsNoAcknowledge() const;

    // Reports a missing acknowledge, once.
    boolean_t Status();

    // Reports it and leaves it for `Status` to report again.
    boolean_t PeekStatus() const;

    // Fails over a value that was read from the chip. If the chip did not acknowledge, the value
    // means nothing, and error 19 is reported in place of `code`.
    boolean_t RejectReading(teError code, const char* extra = nullptr, KSCCallSite site = {});

    // ---- Memories, which live as long as the chip ----

    // Null for an unknown type.
    KSCDeviceRO4000Memory* GetMemoryByType(KSCDeviceRO4000Memory::teType type) {
        return m_memories.ByType(type);
    }

    CAMem& AMem() { return m_memories.a; }
    CDMem& DMem() { return m_memories.d; }
    CIMem& IMem() { return m_memories.i; }
    CPMem& PMem() { return m_memories.p; }
    CQMem& QMem() { return m_memories.q; }
    CRMem& RMem() { return m_memories.r; }
    CSMem& SMem() { return m_memories.s; }
    CWMem& WMem() { return m_memories.w; }
    CZMem& ZMem() { return m_memories.z; }
    CVAFIFO& VAFIFO() { return m_memories.vaFIFO; }
    CVBFIFO& VBFIFO() { return m_memories.vbFIFO; }
    CGBus& GBus() { return m_memories.gBus; }
    CWBus& WBus() { return m_memories.wBus; }

    // ---- Access by host address, through the chip's bus ----

    uint32_t WordRead(uint32_t address);
    void WordWrite(uint32_t address, uint32_t value);
    void MicrosecondsWait(uint32_t microseconds) { m_rChip.host->MicrosecondsWait(microseconds); }
    [[nodiscard]] boolean_t Block32Read(uint32_t address, uint32_t* words, uint32_t count);
    [[nodiscard]] boolean_t Block32Write(uint32_t address, const uint32_t* words, uint32_t count);

    // One word each, whatever the last argument says.
    uint32_t Get(uint32_t address, uint32_t = 0) { return WordRead(address); }
    [[nodiscard]] boolean_t Set(uint32_t address, uint32_t value, uint32_t = 0);

    // The word becomes (word & keepMask) | value.
    void Data32Change(uint32_t address, uint32_t keepMask, uint32_t value);

    void Data36Read(uint32_t address, UINT48* value);
    void Data36Write(uint32_t address, const UINT48& value);

    void HstCtlSet(uint32_t value);
    boolean_t IsIRClear();

    // The CPU's state in the host control register. Setting it also sets the given low bits.
    teState StateGet();
    void StateSet(teState state, uint32_t bits = 0);

    // ---- The semaphore ----

    boolean_t SemaphoreGet();
    boolean_t SemaphoreGetAndClear();
    void SemaphoreSet();
    void SemaphoreClear();

    // One check for every 10 ms or part of it, and at least one; then error 19.
    boolean_t SemaphoreSetWait(uint32_t milliseconds);
    boolean_t SemaphoreClearWait(uint32_t milliseconds);

    // ---- Detection ----

    // Finds the revision. A chip that is not there answers FALSE without an error.
    boolean_t ChipDetect();

    // The id that the chip holds, 0 to 15.
    uint32_t ChipIDGet();

    // Both halt the CPU and tell the chip its id; only `DeviceIDSet` records an error.
    boolean_t IsRespondingToDeviceID();
    [[nodiscard]] boolean_t DeviceIDSet();

    // Leaves DMA off and the DRAM's contents as they were.
    void DRAMPageSizeDetect();

    // ---- Resets and modules. The DRAM survives them all. ----

    // Every module and the CPU's registers; the CPU is then halted at 0.
    [[nodiscard]] boolean_t Reset() override;

    // Also clears IMem. Every step runs, and the first failure is reported.
    [[nodiscard]] boolean_t ResetAndClear();

    [[nodiscard]] boolean_t ChipReset(boolean_t withVLD);
    [[nodiscard]] boolean_t ModuleReset(teModule module);
    [[nodiscard]] boolean_t CPUReset();
    [[nodiscard]] boolean_t DMAReset();
    [[nodiscard]] boolean_t MEReset();
    [[nodiscard]] boolean_t VAReset();
    [[nodiscard]] boolean_t VBReset();
    [[nodiscard]] boolean_t VLCReset();
    [[nodiscard]] boolean_t VLDReset();

    void DMAEnable();
    void DMADisable();
    boolean_t VideoEnable();
    boolean_t VideoDisable();
    [[nodiscard]] boolean_t VLCEnable(boolean_t mode);

    // Resets the chip, clears SMem and IMem, and starts the coder at a DRAM word address.
    [[nodiscard]] boolean_t VLCStart(uint32_t address, boolean_t mode);

    // Resets the chip and clears SMem and IMem.
    [[nodiscard]] boolean_t VLDDisable();

    // Ignores an unknown command.
    void VLDCmdSet(teVLDCmd command);
    void VLDDataSet(uint32_t value);

    // The sign in bit 15 over the magnitude. A decoder that stays busy counts as a missing
    // acknowledge, and the answer is then 0xFFFF.
    uint32_t VLDValueGet();

    // Loads IMem from the first 768 words of the DRAM. The PC must be at 0.
    [[nodiscard]] boolean_t OSBootStrapLoad();

    // ---- The CPU ----

    boolean_t Run() override;
    boolean_t Halt() override;

    // TRUE from `Run` to the next `Halt`, `Reset` or `CPUContextSave`; the chip is not asked.
    boolean_t IsRunning() override { return m_bRunning; }

    [[nodiscard]] boolean_t CPUTimeRun(uint32_t microseconds);

    // Steps, and then returns the CPU to its earlier state. With `fixStepInstruction`, an
    // instruction that stays in the instruction register is stepped out of it.
    [[nodiscard]] boolean_t CPUStepsRun(uint32_t count, teState state);
    [[nodiscard]] boolean_t CPUSingleStep() { return CPUStepsRun(1, keStateStep); }
    [[nodiscard]] boolean_t CPUStepsAllRun(uint32_t count) {
        return CPUStepsRun(count, keStateStepAll);
    }
    [[nodiscard]] boolean_t CPUSingleInstRun(uint32_t instruction);

    // Marks where an instruction needs time to finish. A host access takes longer than that.
    boolean_t CPUWait() const { return TRUE; }

    boolean_t PQSet();
    boolean_t PQClear();
    boolean_t PQ0Store();
    boolean_t PQ4Store();

    // Error 24 unless the CPU is halted. A failure zeroes the result.
    [[nodiscard]] boolean_t PCGet(trPC* pc);
    [[nodiscard]] boolean_t PCSet(const trPC* pc);

    // Halts the CPU for a moment; 0 when it fails.
    uint32_t CPUPCGet();

    // Error 23 beyond IMem.
    [[nodiscard]] boolean_t CPUPCSet(uint32_t pc);

    // Also clears the instruction register and the status word.
    [[nodiscard]] boolean_t CPUPCReset();
    [[nodiscard]] boolean_t VerifyPCZero();

    [[nodiscard]] boolean_t PSWGet(trPSW* psw);
    [[nodiscard]] boolean_t PSWSet(const trPSW* psw);

    // Saving halts the CPU, and restoring lets it run again if it ran.
    [[nodiscard]] boolean_t CPUContextSave(trCPU* context);
    [[nodiscard]] boolean_t CPUContextRestore(const trCPU* context);

    // Runs `access` between the two. The context is restored even if it fails.
    template <class Access>
    boolean_t WithContextSaved(Access access) {
        trCPU context;
        if (!CPUContextSave(&context))
            return FALSE;
        KSCFirstError steps;
        steps.Check(access());
        steps.Check(CPUContextRestore(&context));
        return steps.Finish();
    }

    // ---- Programs. They overwrite the CPU's registers and end with a reset. ----

    // Takes one to two seconds, and leaves the copy program in IMem.
    [[nodiscard]] boolean_t CopyDMemFrom(KSCDeviceRO4000* source);

    // The clock, measured as ksro4000speed.h says, unless the options ask for the safe speed.
    [[nodiscard]] boolean_t CPUSpeedTest();
    uint32_t CPUSpeedGet();

    // ---- Stops. What is not as expected is error 22, with a text that says where. ----

    uint32_t OpKillGet() const;
    uint32_t OpBrkGet() const;

    // Puts a brk in place of the instruction at `stop`, which goes to `saved` unless that is null.
    boolean_t CPUStopSet(uint32_t stop, uint32_t* saved);

    // Succeeds when the CPU has trapped on a brk or a kill. Either pointer may be null.
    boolean_t CPUStopCheck(uint32_t* at, boolean_t* brk);

    boolean_t CPUStopClear(uint32_t stop, uint32_t saved);

    // Runs for the time given, after which the CPU must have reached `stop`. The stop stays in IMem
    // only if the run itself fails.
    [[nodiscard]] boolean_t CPUStopRun(uint32_t stop, uint32_t microseconds);

    // Succeeds when the PC is in trap vector 15, where `CPUPCTrapSet` puts it.
    boolean_t CPUPCTrap();
    boolean_t CPUPCTrapSet();

    // Returns from a trap: at once, only from vector 15, or if the CPU is in that vector.
    boolean_t RTI();
    boolean_t TrapResume();
    boolean_t Resume();

    // Makes a return from vector 15 the next instruction.
    boolean_t Continue();

    // Makes the status word return to the instruction at `pc`, which a brk stood in for. The first
    // form answers pc + 1.
    static uint32_t PSWCorrect(trPSW* psw, uint32_t pc);
    boolean_t PSWCorrect(uint32_t pc);

    // "0x123 [0x122 >0x123]": `pc` and both stages, which show as 0 when they cannot be read.
    // Answers the number of characters stored.
    uint32_t CPUPCToStr(char* buffer, uint32_t size, uint32_t pc);

    // Gives the global error an extra text, with that text for the format's "%s". The code stays.
    void CPUPCErrMsgSet(const char* format, uint32_t pc);

private:
    // All that a copy takes over besides the acknowledge mark and the speed.
    struct trChip {
        CInterface* host;
        char letter;
        uint32_t deviceID;
        trOptions options{};
        uint32_t pageSize = 0;
        teRevision revision = keRevisionUndetected;
    };

    boolean_t CheckDetected(KSCCallSite site = {}) const;
    teRevision ReadRevision();
    teRevision RunRevisionTest();
    boolean_t ReadCurrentPC(uint32_t& pc);
    boolean_t FailAtPC(KSCErrorAt error, const char* format, uint32_t pc);
    bool IsSeriesA() const { return m_rChip.revision >> 8 == 'A'; }

    trChip m_rChip;
    bool m_bRunning = false;
    KSCDeviceRO4000Bus m_bus{this};
    KSCDeviceRO4000Speed m_speed;
    KSCDeviceRO4000MemorySet m_memories{this};
};
