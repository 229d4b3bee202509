// Running, halting and stepping the chip's CPU, and its program counter, status word and context.
#include "common/ksro4000.h"

using namespace ro4000;

namespace {

// What a PC load replaces in the host control register: the top of the state code and both modes.
constexpr uint32_t gknHCtlLoadMask = 0xF0000000 | gknHCtlPCLoad | gknHCtlFetch;

// The kind of instruction that a step may leave in the instruction register.
constexpr uint32_t gknOpStickyMask = 0x83E04000;
constexpr uint32_t gknOpSticky = 0x02C04000;

// One table serves PSWGet and PSWSet, so both agree on the layout. The fields cover the 32 bits
// without a gap, with ten bits for each PC. The word 0x00401008, for example, splits into firstPC
// 2, secondPC 1 and bit22 1.
constexpr struct {
    uint32_t KSCDeviceRO4000::trPSW::*field;
    uint32_t shift;
    uint32_t mask;
} gkaPSWFields[] = {
    {&KSCDeviceRO4000::trPSW::bits1To0, 0, 3},
    {&KSCDeviceRO4000::trPSW::firstPC, 2, gknPCMask},
    {&KSCDeviceRO4000::trPSW::secondPC, 12, gknPCMask},
    {&KSCDeviceRO4000::trPSW::bit22, 22, 1},
    {&KSCDeviceRO4000::trPSW::bit23, 23, 1},
    {&KSCDeviceRO4000::trPSW::bit24, 24, 1},
    {&KSCDeviceRO4000::trPSW::bit25, 25, 1},
    {&KSCDeviceRO4000::trPSW::bit26, 26, 1},
    {&KSCDeviceRO4000::trPSW::bit27, 27, 1},
    {&KSCDeviceRO4000::trPSW::bits29To28, 28, 3},
    {&KSCDeviceRO4000::trPSW::bits31To30, 30, 3},
};

}  // namespace

// ---- Running and stepping ----

boolean_t KSCDeviceRO4000::Run() {
    // The flag follows the last request and not its outcome, here and in Halt.
    m_bRunning = true;
    if (!CheckDetected())
        return FALSE;
    StateSet(keStateRun);
    return Status();
}

// Asks for the halt state and reads it back to see that the chip obeyed. The first Status covers
// the write, the last one the read, whose value proves nothing unless it was acknowledged.
boolean_t KSCDeviceRO4000::Halt() {
    m_bRunning = false;
    if (!CheckDetected())
        return FALSE;
    StateSet(keStateHalt);
    if (!Status())
        return FALSE;
    if (StateGet() != keStateHalt)
        return RejectReading(keErrorDevice, "RO4000 chip will not halt");
    return Status();
}

boolean_t KSCDeviceRO4000::CPUTimeRun(uint32_t microseconds) {
    if (!Run())
        return FALSE;
    MicrosecondsWait(microseconds);
    return Halt();
}

// Writes `state` once per step and puts the previous state back at the end. A count of 0 leaves
// just that restoring write.
boolean_t KSCDeviceRO4000::CPUStepsRun(uint32_t count, teState state) {
    if (!CheckDetected())
        return FALSE;
    uint32_t instruction = WordRead(gknRegIR);
    const teState previous = StateGet();
    for (uint32_t step = 0; step < count; ++step) {
        StateSet(state);
        if (GetOptions().fixStepInstruction) {
            const uint32_t next = WordRead(gknRegIR);
            // The same sticky instruction seen twice running counts as left over. It is replaced
            // by 0 and one more step is made.
            if (next == instruction && (next & gknOpStickyMask) == gknOpSticky) {
                WordWrite(gknRegIR, 0);
                StateSet(keStateStep);
            }
            instruction = next;
        }
        // The PC port shows that the step has not finished, so the state is written a second time.
        if (WordRead(gknRegPC) & gknPCStepUnfinished)
            StateSet(state);
    }
    StateSet(previous);
    return Status();
}

boolean_t KSCDeviceRO4000::CPUSingleInstRun(uint32_t instruction) {
    // The step executes what the instruction register holds, so the instruction must be there
    // first.
    WordWrite(gknRegIR, instruction);
    return CPUSingleStep();
}

boolean_t KSCDeviceRO4000::PQSet() {
    return CPUSingleInstRun(gknOpPQSet);
}

boolean_t KSCDeviceRO4000::PQClear() {
    return CPUSingleInstRun(gknOpPQClear);
}

boolean_t KSCDeviceRO4000::PQ0Store() {
    // The store may outlast the step, so success also depends on waiting for the CPU.
    return CPUSingleInstRun(gknOpPQ0Store) && CPUWait();
}

boolean_t KSCDeviceRO4000::PQ4Store() {
    return CPUSingleInstRun(gknOpPQ4Store) && CPUWait();
}

// ---- The program counter ----

boolean_t KSCDeviceRO4000::PCGet(trPC* pc) {
    *pc = {};
    // The port is decoded only in the halt state. On failure the caller finds a zeroed result.
    if (StateGet() != keStateHalt)
        return RejectReading(keErrorUnsupported);
    const uint32_t port = WordRead(gknRegPC);
    if (!Status())
        return FALSE;
    *pc = {port >> gknPCFirstShift & gknPCMask, port >> gknPCSecondShift & gknPCMask,
           (port & gknPCSecondIsCurrent) != 0};
    return TRUE;
}

// Loads both PC stages while the chip is halted in load mode. The control word is read first and
// written back last, so a chip that was running goes on from the new PC.
boolean_t KSCDeviceRO4000::PCSet(const trPC* pc) {
    const uint32_t control = WordRead(gknRegHCtl);
    StateSet(keStateHalt, (control & ~gknHCtlLoadMask) | gknHCtlPCLoad);
    WordWrite(gknRegPC, pc->first);
    WordWrite(gknRegPC,
              pc->second | gknPCLoadSecond | gknPCLoadEnable | (pc->select ? gknPCLoadSelect : 0));
    HstCtlSet(control);
    return Status();
}

// Unlike `CPUPCGet`, this tells a failure from a PC of 0.
boolean_t KSCDeviceRO4000::ReadCurrentPC(uint32_t& pc) {
    if (!CheckDetected())
        return FALSE;
    const teState state = StateGet();
    // PCGet demands a halted chip, so the CPU is stopped briefly. Its state is put back even if
    // the reading failed, and `steps` carries the failure past that point.
    StateSet(keStateHalt);
    trPC stages;
    KSCFirstError steps;
    steps.Check(PCGet(&stages));
    StateSet(state);
    steps.Check(Status());
    pc = stages.select ? stages.second : stages.first;
    return steps.Finish();
}

uint32_t KSCDeviceRO4000::CPUPCGet() {
    uint32_t pc = 0;
    // Asking IsDetected first returns 0 for an undetected chip without raising an error.
    return IsDetected() && ReadCurrentPC(pc) ? pc : 0;
}

boolean_t KSCDeviceRO4000::CPUPCSet(uint32_t pc) {
    if (!CheckDetected())
        return FALSE;
    if (pc >= gknIMemWords)
        return kclFail(keErrorRange);
    // The first stage takes the even address and the second the odd one. PC 7 gives 6, 7 and the
    // second stage selected; PC 6 gives the same pair with the first selected.
    const trPC stages{pc & ~1U, pc | 1, (pc & 1) != 0};
    return PCSet(&stages);
}

boolean_t KSCDeviceRO4000::CPUPCReset() {
    const teState state = StateGet();
    StateSet(state, gknHCtlPCLoad);
    // The load bit must read back as set, or the writes that follow would not act as a load.
    if (IsIRClear())
        return RejectReading(keErrorVerify);
    m_bus.WriteAll({{gknRegPC, gknPCLoadEnable}, {gknRegPC, gknPCLoadSecond}});
    StateSet(state);
    // Load mode has ended with the line above, so these are plain writes that clear the registers.
    m_bus.WriteAll({{gknRegPC, 0}, {gknRegIR, 0}, {gknRegPSW, 0}});
    return VerifyPCZero();
}

boolean_t KSCDeviceRO4000::VerifyPCZero() {
    uint32_t pc = 0;
    return ReadCurrentPC(pc) && (pc == 0 || FailAtPC(keErrorVerify, "PC not at zero (%s)", pc));
}

// ---- The status word and the context ----

boolean_t KSCDeviceRO4000::PSWGet(trPSW* psw) {
    const uint32_t word = WordRead(gknRegPSW);
    for (const auto& [field, shift, mask] : gkaPSWFields)
        psw->*field = word >> shift & mask;
    return Status();
}

boolean_t KSCDeviceRO4000::PSWSet(const trPSW* psw) {
    uint32_t word = 0;
    for (const auto& [field, shift, mask] : gkaPSWFields)
        word |= (psw->*field & mask) << shift;
    return Set(gknRegPSW, word);
}

boolean_t KSCDeviceRO4000::CPUContextSave(trCPU* context) {
    // Halt overwrites the state, so it is noted first. The chip stays halted until
    // CPUContextRestore.
    context->state = StateGet();
    if (!Halt())
        return FALSE;
    context->ir = WordRead(gknRegIR);
    context->psw = WordRead(gknRegPSW);
    if (!PCGet(&context->pc))
        return FALSE;
    context->imemPointer = WordRead(gknRegPC) & gknPCMask;
    return Status();
}

boolean_t KSCDeviceRO4000::CPUContextRestore(const trCPU* context) {
    if (!PCSet(&context->pc))
        return FALSE;
    // The load that has just ended must still show as busy.
    if (IsIRClear())
        return RejectReading(keErrorVerify);
    m_bus.WriteAll(
        {{gknRegPC, context->imemPointer}, {gknRegPSW, context->psw}, {gknRegIR, context->ir}});
    // The state comes last, so that a running CPU does not resume before its registers are back.
    StateSet(context->state);
    return Status();
}
