#include "common/kstst.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/ksmemtbl.h"
#include "common/kssrt.h"
#include "common/kstime.h"

// ---- KSCTestable and KSCTestSimple ----

int KSCTestable::SubProcess() {
    m_uElapsedTicks = kclTimeElapsedGet(m_uStartTicks);
    m_uElapsedSeconds = kclTimeTicksToSeconds(m_uElapsedTicks);
    return EvSubProcess();
}

void KSCTestable::IterationReset() {
    m_resultText.Init();
    m_uSteps = 0;
    m_uStartTicks = kclTimeTicksGet();
    m_uBudgetTicks = kclTimeSecondsToTicks(m_uBudgetSeconds);
}

int KSCTestable::Skip(int progress) {
    m_bSkip = TRUE;
    return progress;
}

int KSCTestSimple::EvSubInitialize() {
    const boolean_t passed = m_pFunction ? m_pFunction(m_uArgument) : kclFail(keErrorUnsupported);
    return passed ? gknPhaseComplete : gknPhaseFailed;
}

// ---- KSCTestMemory ----

namespace {

constexpr uint32_t gknPasses = std::size(gkszFillNames);
constexpr uint32_t gknStepTextSize = 16;
constexpr uint32_t gknPassNameSize = 80;

constexpr int gknTextFirstPass = 0xD400;
constexpr int gknTextNoWriteFunction = 0xD40D;
constexpr int gknTextNoReadFunction = 0xD40E;

template <class T, auto FillValues>
void FillAs(KSCFill& fill, uint32_t start, void* elements, uint32_t count, uint32_t bits) {
    (fill.*FillValues)(start, static_cast<T*>(elements), count, bits);
}

template <class T, auto VerifyValues>
boolean_t VerifyAs(uint32_t address, const void* found, const void* expected, uint32_t count) {
    return VerifyValues(address, static_cast<const T*>(found), static_cast<const T*>(expected),
                        count);
}

// An application may have filled the field to its last character.
std::string NameOf(const trKCLMemory& memory) {
    return {memory.name, std::find(memory.name, std::end(memory.name), '\0')};
}

}  // namespace

// All that depends on the width of the memory.
struct KSCTestMemory::trElement {
    uint32_t maxWidth;
    uint32_t size;
    trKCLMemory::trTransfers trKCLMemory::*transfers;
    void (*fill)(KSCFill& fill, uint32_t start, void* elements, uint32_t count, uint32_t bits);
    boolean_t (*verify)(uint32_t address, const void* found, const void* expected, uint32_t count);

    // Null when no element is that wide.
    static const trElement* For(uint32_t width);
};

const KSCTestMemory::trElement* KSCTestMemory::trElement::For(uint32_t width) {
    static constexpr trElement gkaElements[] = {
        {8, sizeof(uint8_t), &trKCLMemory::transfers8, FillAs<uint8_t, &KSCFill::Values8Fill>,
         VerifyAs<uint8_t, kclValues8Verify>},
        {16, sizeof(uint16_t), &trKCLMemory::transfers16, FillAs<uint16_t, &KSCFill::Values16Fill>,
         VerifyAs<uint16_t, kclValues16Verify>},
        {32, sizeof(uint32_t), &trKCLMemory::transfers32, FillAs<uint32_t, &KSCFill::Values32Fill>,
         VerifyAs<uint32_t, kclValues32Verify>},
        {48, sizeof(UINT48), &trKCLMemory::transfers48, FillAs<UINT48, &KSCFill::Values48Fill>,
         VerifyAs<UINT48, kclValues48Verify>},
    };
    for (const trElement& element : gkaElements) {
        if (width <= element.maxWidth)
            return &element;
    }
    return nullptr;
}

// All that differs between the two phases of a pass.
struct KSCTestMemory::trDirection {
    trKCLMemory::teAccess access;
    teError error;
    int textNoFunction;
    trKCLMemory::BlockTransfer trKCLMemory::*block;
    trKCLMemory::Transfer trKCLMemory::trTransfers::*plain;
};

constinit const KSCTestMemory::trDirection KSCTestMemory::gkrWriting = {
    trKCLMemory::keWritable, keErrorWrite, gknTextNoWriteFunction, &trKCLMemory::blockWrite,
    &trKCLMemory::trTransfers::write};

constinit const KSCTestMemory::trDirection KSCTestMemory::gkrReading = {
    trKCLMemory::keReadable, keErrorRead, gknTextNoReadFunction, &trKCLMemory::blockRead,
    &trKCLMemory::trTransfers::read};

KSCTestMemory::KSCTestMemory(const trKCLMemory* memory) : KSCTestMemory() {
    Memory(memory);
}

KSCTestMemory::KSCTestMemory(Describer describe, uint32_t index) : KSCTestMemory() {
    if (describe && describe(&m_rMemory, index))
        return;
    Reset();
    kclFail(keErrorTestSetup);
}

void KSCTestMemory::Reset() {
    SetIterations(gknPasses);
    m_pExpected.reset();
    m_pReadBack.reset();
    m_rMemory = {.id = trKCLMemory::gknNoRegion};
}

boolean_t KSCTestMemory::Memory(const trKCLMemory* memory) {
    if (!memory)
        return kclFail(keErrorTestSetup);
    m_rMemory = *memory;
    Name() = NameOf(m_rMemory).c_str();
    return TRUE;
}

boolean_t KSCTestMemory::Init() {
    return m_rMemory.id != trKCLMemory::gknNoRegion || kclFail(keErrorTestSetup);
}

boolean_t KSCTestMemory::EvInitialize() {
    if (!EvClose())
        return FALSE;
    m_pElement = trElement::For(m_rMemory.width);
    if (!m_pElement)
        return kclFail(keErrorBadSize);
    if (m_rMemory.first >= m_rMemory.last)
        return kclFail(keErrorRange);

    m_uFirst = m_rMemory.first;
    m_uTotal = m_rMemory.last - m_rMemory.first + 1;
    m_uPassTypes = Fill().GetType();
    m_uPerBlock = kclMemMaxAlloc(m_uTotal, 2 * m_pElement->size);
    if (m_uPerBlock == 0)
        return kclFail(keErrorNoMemory);

    for (auto* buffer : {&m_pExpected, &m_pReadBack}) {
        *buffer = kclNew<KSCBuffer>(m_uPerBlock * m_pElement->size);
        if (!*buffer || !(*buffer)->Pointer())
            return kclFail(keErrorNoMemory);
    }
    return TRUE;
}

boolean_t KSCTestMemory::EvClose() {
    m_pExpected.reset();
    m_pReadBack.reset();
    return TRUE;
}

// Iterations beyond the ninth have no type, and are skipped.
uint32_t KSCTestMemory::SelectPassType() {
    const uint32_t pass = GetIterationsDone();
    Fill().SetType(pass < gknPasses ? uint32_t{1} << pass : uint32_t{keFillNone});
    return Fill().GetType();
}

// Other patterns are the same in every block, and are generated once.
bool KSCTestMemory::IsPassIndexed() const {
    return (Fill().GetType() & keFillComplex) != 0;
}

boolean_t KSCTestMemory::CheckAccess(const trDirection& direction) const {
    if (!m_pReadBack)
        return kclFail(keErrorWrongState);
    if (!(m_rMemory.access & direction.access))
        return kclFail(direction.error);
    if (!(m_rMemory.*direction.block) && !(m_rMemory.*m_pElement->transfers.*direction.plain))
        return kclFailPrintf(keErrorUnsupported, direction.textNoFunction, NameOf(m_rMemory));
    return TRUE;
}

// Reading back has to generate the same sequences as writing did.
void KSCTestMemory::RewindPass() {
    Fill().Restart();
    m_uDone = 0;
}

void KSCTestMemory::GeneratePattern(uint32_t start, uint32_t count) {
    m_pElement->fill(Fill(), start, m_pExpected->Pointer(), count, m_rMemory.width);
}

// Answers the number of elements in the next block, which the expected values then hold.
uint32_t KSCTestMemory::PrepareBlock() {
    const uint32_t count = std::min(m_uTotal - m_uDone, m_uPerBlock);
    if (IsPassIndexed())
        GeneratePattern(m_uFirst + m_uDone, count);
    return count;
}

boolean_t KSCTestMemory::Transfer(const trDirection& direction, KSCBuffer& buffer,
                                  uint32_t count) const {
    const uint32_t cursor = m_uFirst + m_uDone;
    if (const auto block = m_rMemory.*direction.block)
        return block(m_rMemory.context, cursor, buffer.Pointer(), count);
    return (m_rMemory.*m_pElement->transfers.*direction.plain)(cursor, buffer.Pointer(), count);
}

int KSCTestMemory::FinishBlock(const trDirection& direction, boolean_t succeeded, uint32_t count) {
    if (succeeded) {
        m_uDone += count;
        return m_uDone == m_uTotal ? gknPhaseComplete
                                   : static_cast<int>(kclProgressGet(m_uDone, m_uTotal));
    }

    KSCError& error = *KSCError::GetGlobalError();
    if (error.GetCode() == keErrorNone)
        kclFail(direction.error);
    if (error.GetCode() != keErrorTestFailed) {
        char pass[gknPassNameSize];
        grKCLSRTable.Load(pass, sizeof pass, gknTextFirstPass + GetIterationsDone());
        error.ExtraAppend(pass, ' ');
    }
    return gknPhaseFailed;
}

int KSCTestMemory::EvSubInitialize() {
    const uint32_t type = SelectPassType();
    if (GetSteps() > 0) {
        const uint32_t count = PrepareBlock();
        return FinishBlock(gkrWriting, Transfer(gkrWriting, *m_pExpected, count), count);
    }

    if (!(type & m_uPassTypes))
        return Skip();
    if (!CheckAccess(gkrWriting))
        return gknPhaseFailed;
    char name[gknStepTextSize];
    Fill().Type(name, sizeof name);
    m_stepText = name;
    if (!IsPassIndexed())
        GeneratePattern(0, m_uPerBlock);
    RewindPass();
    return 0;
}

int KSCTestMemory::EvSubProcess() {
    SelectPassType();
    if (GetSteps() > 0) {
        const uint32_t count = PrepareBlock();
        const boolean_t same = Transfer(gkrReading, *m_pReadBack, count) &&
                               m_pElement->verify(m_uFirst + m_uDone, m_pReadBack->Pointer(),
                                                  m_pExpected->Pointer(), count);
        return FinishBlock(gkrReading, same, count);
    }

    if (!Fill().GetVerify())
        return Skip();
    if (!CheckAccess(gkrReading))
        return gknPhaseFailed;
    RewindPass();
    return 0;
}
