// Breakpoints, and trap vector 15, where they end.
#include "common/ksro4000.h"

using namespace ro4000;

namespace {

constexpr uint32_t gknTrapNoopAddress = gknVector15 + 1;
constexpr uint32_t gknPCTextSize = 40;

// A brk or a kill holds its own address, in two pieces.
constexpr uint32_t gknAddressLowBits = 0x1F;
constexpr uint32_t gknAddressHighBits = 0x3E0;
constexpr uint32_t gknAddressHighShift = 11;

constexpr uint32_t WithAddress(uint32_t kind, uint32_t address) {
    return kind | (address & gknAddressLowBits) |
           (address & gknAddressHighBits) << gknAddressHighShift;
}

constexpr uint32_t AddressIn(uint32_t instruction) {
    return (instruction >> gknAddressHighShift & gknAddressHighBits) |
           (instruction & gknAddressLowBits);
}

constexpr uint32_t KindOf(uint32_t instruction) {
    return instruction & gknOpKindMask;
}

constexpr bool IsInVector15(uint32_t address) {
    return address >= gknVector15 && address < gknVector15 + gknVectorWords;
}

constexpr bool DoesNothing(uint32_t instruction) {
    return instruction == 0 || instruction == gknOpNoop;
}

boolean_t PrepareTrapVector(KSCDeviceRO4000& chip) {
    for (uint32_t address = gknVector15; IsInVector15(address); ++address) {
        uint32_t instruction = 0;
        if (chip.GetOptions().clearTrapVector) {
            if (!chip.IMem().Value32Write(address, 0))
                return FALSE;
        } else if (!chip.IMem().Block32Read(address, &instruction, 1)) {
            return FALSE;
        }
        if (!DoesNothing(instruction)) {
            return kclFailPrintf(keErrorInvalid,
                                 "Not a 'noop()' at 0x%.3X (instruction in trap vector 15)",
                                 address);
        }
    }
    return chip.IMem().Value32Write(gknTrapNoopAddress, gknOpNoop) && chip.Status();
}

}  // namespace

uint32_t KSCDeviceRO4000::OpKillGet() const {
    return IsSeriesA() ? gknOpKillSeriesA : gknOpKillSeriesB;
}

uint32_t KSCDeviceRO4000::OpBrkGet() const {
    return IsSeriesA() ? gknOpBrkSeriesA : gknOpBrkSeriesB;
}

// ---- Stops ----

boolean_t KSCDeviceRO4000::CPUStopSet(uint32_t stop, uint32_t* saved) {
    if (stop >= gknIMemWords)
        return kclFail(keErrorInvalid);
    if (IsInVector15(stop)) {
        return kclFailPrintf(keErrorInvalid, "Cannot put stop at 0x%.3X (within trap vector 15)",
                             stop);
    }
    if (!PrepareTrapVector(*this) || (saved && !IMem().Block32Read(stop, saved, 1)))
        return FALSE;
    return IMem().Value32Write(stop, WithAddress(OpBrkGet(), stop)) && IMem().BugFix() && Status();
}

boolean_t KSCDeviceRO4000::CPUStopCheck(uint32_t* at, boolean_t* brk) {
    uint32_t trapped = 0;
    if (!CPUPCTrap() || !RMem().Block32Read(gknTrapRegister, &trapped, 1))
        return FALSE;
    const uint32_t address = AddressIn(trapped);
    uint32_t instruction = 0;
    if (!IMem().Block32Read(address, &instruction, 1))
        return FALSE;
    if (at)
        *at = address;

    const bool isKill = KindOf(trapped) == OpKillGet();
    const bool isBrk = KindOf(trapped) == OpBrkGet();
    if (isKill && trapped != instruction)
        return FailAtPC(keErrorInvalid, "Not terminated yet (no 'kill()') at %s", address);
    if (!(isKill || isBrk) || trapped != instruction)
        return FailAtPC(keErrorInvalid, "Not stopped yet (no 'kill()' or 'brk()') at %s", address);
    if (brk)
        *brk = isBrk;
    return isBrk ? PSWCorrect(address) : Status();
}

boolean_t KSCDeviceRO4000::CPUStopClear(uint32_t stop, uint32_t saved) {
    uint32_t instruction = 0;
    if (!IMem().Block32Read(gknTrapNoopAddress, &instruction, 1))
        return FALSE;
    if (!DoesNothing(instruction))
        return kclFail(keErrorInvalid, "Improper instruction at vector 15");
    if (instruction == gknOpNoop && !IMem().Value32Write(gknTrapNoopAddress, 0))
        return FALSE;

    if (!IMem().Block32Read(stop, &instruction, 1))
        return FALSE;
    if (KindOf(instruction) != OpBrkGet() || AddressIn(instruction) != stop)
        return kclFailPrintf(keErrorInvalid, "Not breakpoint instruction at 0x%.3X", stop);
    return IMem().Value32Write(stop, saved) && Status();
}

boolean_t KSCDeviceRO4000::CPUStopRun(uint32_t stop, uint32_t microseconds) {
    uint32_t saved = 0;
    if (!CPUStopSet(stop, &saved) || !CPUTimeRun(microseconds))
        return FALSE;

    uint32_t at = gknIMemWords;
    boolean_t brk = FALSE;
    KSCFirstError steps;
    steps.Check(CPUStopCheck(&at, &brk));
    steps.Check(CPUStopClear(stop, saved));
    if (brk)
        steps.Check(TrapResume());
    if (!steps.Finish())
        return FALSE;
    return brk && at == stop ? Status() : FailAtPC(keErrorInvalid, "Not stopped at %s", stop);
}

// ---- Trap vector 15 ----

boolean_t KSCDeviceRO4000::CPUPCTrap() {
    uint32_t pc = 0;
    if (!ReadCurrentPC(pc))
        return FALSE;
    return IsInVector15(pc) ||
           FailAtPC(keErrorInvalid, "Not stopped yet (not at trap vector 15) at %s", pc);
}

boolean_t KSCDeviceRO4000::CPUPCTrapSet() {
    const trPC stages{gknVector15, gknVector15 + 1, FALSE};
    return PCSet(&stages);
}

boolean_t KSCDeviceRO4000::RTI() {
    return CPUWait() && CPUSingleInstRun(gknOpReturnFromTrap) && Set(gknRegIR, 0);
}

boolean_t KSCDeviceRO4000::TrapResume() {
    return CPUPCTrap() && RTI();
}

boolean_t KSCDeviceRO4000::Resume() {
    uint32_t pc = 0;
    return ReadCurrentPC(pc) && (!IsInVector15(pc) || RTI());
}

boolean_t KSCDeviceRO4000::Continue() {
    return CPUPCTrapSet() && Set(gknRegIR, gknOpReturnFromTrap);
}

uint32_t KSCDeviceRO4000::PSWCorrect(trPSW* psw, uint32_t pc) {
    const uint32_t next = (pc + 1) & gknPCMask;
    if (psw->bit23) {
        psw->bit23 = 0;
        psw->bit24 = 1;
    } else if (next != psw->secondPC && next == psw->firstPC) {
        psw->firstPC = psw->secondPC;
        psw->bit23 = 1;
    }
    psw->secondPC = pc;
    return pc + 1;
}

boolean_t KSCDeviceRO4000::PSWCorrect(uint32_t pc) {
    trPSW psw;
    if (!PSWGet(&psw))
        return FALSE;
    PSWCorrect(&psw, pc);
    return PSWSet(&psw);
}

// ---- The PC in messages ----

uint32_t KSCDeviceRO4000::CPUPCToStr(char* buffer, uint32_t size, uint32_t pc) {
    // Stages that cannot be read show as zeros in a text about a failure already recorded.
    trPC stages;
    static_cast<void>(PCGet(&stages));
    return kclFormat(buffer, size, "0x%.3X [0x%.3X%s0x%.3X]", pc, stages.first,
                     stages.select ? " >" : "< ", stages.second);
}

void KSCDeviceRO4000::CPUPCErrMsgSet(const char* format, uint32_t pc) {
    char text[gknPCTextSize];
    {
        // The stages of a running CPU cannot be read, which must not replace the error at hand.
        const KSCErrorProbe probe;
        CPUPCToStr(text, sizeof text, pc);
    }
    KSCError::GetGlobalError()->ExtraPrintf(format, text);
}

boolean_t KSCDeviceRO4000::FailAtPC(KSCErrorAt error, const char* format, uint32_t pc) {
    kclFail(error.code, nullptr, error.site);
    CPUPCErrMsgSet(format, pc);
    return FALSE;
}
