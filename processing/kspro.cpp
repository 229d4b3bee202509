#include "common/kspro.h"

#include "common/kserror.h"

namespace {

// Marks a driver as running, until any way out of it.
class Running {
public:
    explicit Running(bool& guard) : m_guard(guard) { m_guard = true; }
    ~Running() { m_guard = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    bool& m_guard;
};

}  // namespace

// ---- The object ----

KSCProcessor::KSCProcessor(const char* name) : KSCLockable(name) {
    Init();
}

KSCProcessor::KSCProcessor(const KSCProcessor& other)
    : KSCNameable(), KSCObject(), KSCCollaborator(), KSCLockable(), KSCThread() {
    Init();
    Copy(other);
}

KSCProcessor::~KSCProcessor() {
    Close();
    while (KSCProcessorInitializer* initializer = FirstInitializer()) {
        if (initializer->m_pTarget == this)
            initializer->m_pTarget = nullptr;
        RemoveInitializer(initializer);
    }
}

void KSCProcessor::Init() {
    DisableThread();
    m_bInitialized = false;
    m_bStarted = false;
    m_rGuards = {};
    RemoveAllInitializers();
}

// The guards stay behind: no driver is running on the copy, so none would ever clear them.
void KSCProcessor::Copy(const KSCProcessor& other) {
    if (this == &other)
        return;
    KSCNameable::Copy(other);
    m_bInitialized = other.IsInitialized();
    m_bStarted = other.IsStarted();
    RemoveAllInitializers();
    for (KSCListIterator each(other.GetInitializers()); each.Next();)
        AddInitializer(static_cast<KSCProcessorInitializer*>(each.Item()));
}

boolean_t KSCProcessor::IsA(teKSClassID id) const {
    return kclIsA<KSCLockable>(*this, id);
}

teKSClassID KSCProcessor::GetClassID() const {
    return keClassProcessor;
}

// ---- The drivers ----

boolean_t KSCProcessor::Initialize() {
    if (IsInitialized() || m_rGuards.initialize)
        return TRUE;
    const Running running(m_rGuards.initialize);

    m_runFailure.Reset();
    NotifyDependents(keNotifyInitialize);
    m_bInitialized = true;
    const boolean_t prepared = EvInitialize();
    if (prepared && (!IsThreadEnabled() || BeginThread()))
        return TRUE;

    EvClose();
    m_bInitialized = false;
    return prepared ? kclFail(keErrorSystemCall) : FALSE;
}

boolean_t KSCProcessor::Start() {
    if (IsStarted() || m_rGuards.start)
        return TRUE;
    const Running running(m_rGuards.start);

    if (!Initialize())
        return FALSE;
    m_runFailure.Reset();
    NotifyDependents(keNotifyStart);
    if (!EvStart()) {
        EvStop();
        return FALSE;
    }
    m_bStarted = true;
    AwakenThread();
    return TRUE;
}

boolean_t KSCProcessor::Process() {
    if (!IsStarted())
        return kclFail(keErrorWrongState);
    if (m_rGuards.process)
        return TRUE;
    const Running running(m_rGuards.process);

    if (IsMore() && !(IsThreadEnabled() ? CheckWorker() : EvProcess())) {
        m_runFailure.Check(FALSE);
        return FALSE;
    }
    return NotifyDependents(keNotifyProcess);
}

boolean_t KSCProcessor::Stop() {
    if (!IsStarted() || m_rGuards.stop)
        return TRUE;
    const Running running(m_rGuards.stop);

    NotifyDependents(keNotifyStop);
    m_bStarted = false;
    return EndTeardown(EvStop());
}

boolean_t KSCProcessor::Close() {
    if (!IsInitialized() || m_rGuards.close)
        return TRUE;
    const Running running(m_rGuards.close);

    const boolean_t stopped = Stop();
    NotifyDependents(keNotifyClose);
    if (IsThreadAlive()) {
        RequestThreadTermination();
        WaitForThreadCompletion();
    }
    m_bInitialized = false;
    return EndTeardown(EvClose() && stopped);
}

// A step that fails after a failed step usually fails because of it: a file that could not be read
// refuses to rewind too.
boolean_t KSCProcessor::EndTeardown(boolean_t succeeded) const {
    if (!succeeded)
        m_runFailure.Finish();
    return succeeded;
}

boolean_t KSCProcessor::Go() {
    return kclGo(*this);
}

boolean_t KSCProcessor::Run() {
    return Go() && Close();
}

int KSCProcessor::GetProgress() {
    constexpr int gknProgressBegun = 1;
    if (!IsStarted())
        return 0;
    return IsMore() ? gknProgressBegun : gknProgressComplete;
}

// ---- Following a provider ----

boolean_t KSCProcessor::Follow(tkeNotifyProcessor kind) {
    switch (kind) {
    case keNotifyInitialize:
        return Initialize();
    case keNotifyClose:
        return Close();
    case keNotifyStart:
        return Start();
    case keNotifyStop:
        return Stop();
    case keNotifyProcess:
        return Process();
    }
    return TRUE;
}

boolean_t KSCProcessor::ProviderChanged(KSCCollaborator* provider, teKSClassID id, int change,
                                        uint32_t size, uintptr_t value, void* data) {
    if (id == keClassProcessor && !Follow(static_cast<tkeNotifyProcessor>(change)))
        return FALSE;
    return KSCCollaborator::ProviderChanged(provider, id, change, size, value, data);
}

// ---- Messages and the worker ----

boolean_t KSCProcessor::EvMessage(int, uintptr_t) {
    return IsStarted() && IsMore() && EvProcess();
}

void KSCProcessor::PostMessageToProcessor(int, uintptr_t) {}

boolean_t KSCProcessor::EvThread() {
    while (!IsTerminationRequested()) {
        if (!IsStarted() || !IsMore()) {
            GoToSleep();
        } else if (!EvProcess()) {
            // `Process` learns of the failure only through its code, and would wait for ever.
            if (KSCError::GetGlobalError()->GetCode() == keErrorNone)
                kclFail(keErrorUnexpected);
            return FALSE;
        }
    }
    return TRUE;
}

boolean_t KSCProcessor::CheckWorker() {
    if (GetThreadError().GetCode() == keErrorNone)
        return TRUE;
    KSCError::GetGlobalError()->Copy(GetThreadError());
    return FALSE;
}

// ---- Initializers ----

boolean_t KSCProcessor::AddInitializer(KSCProcessorInitializer* initializer) {
    if (!initializer)
        return TRUE;
    if (!initializer->m_registeredWith.Add(this))
        return FALSE;
    if (m_initializers.Add(initializer))
        return TRUE;
    initializer->m_registeredWith.Remove(this);
    return FALSE;
}

boolean_t KSCProcessor::RemoveInitializer(KSCProcessorInitializer* initializer) {
    if (!GetInitializers())
        return TRUE;
    if (!m_initializers.Remove(initializer))
        return FALSE;
    initializer->m_registeredWith.Remove(this);
    return TRUE;
}

KSCProcessorInitializer* KSCProcessor::FirstInitializer() const {
    return static_cast<KSCProcessorInitializer*>(m_initializers.NthItem(0));
}

void KSCProcessor::RemoveAllInitializers() {
    while (KSCProcessorInitializer* initializer = FirstInitializer())
        RemoveInitializer(initializer);
}

KSCProcessorInitializer::KSCProcessorInitializer(KSCProcessor* target) : m_pTarget(target) {
    if (m_pTarget)
        m_pTarget->AddInitializer(this);
}

KSCProcessorInitializer::~KSCProcessorInitializer() {
    while (auto* processor = static_cast<KSCProcessor*>(m_registeredWith.NthItem(0)))
        processor->RemoveInitializer(this);
}
