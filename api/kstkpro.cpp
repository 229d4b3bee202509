#include "api/kstkpro.h"

#include "apiutil/kstkwrap.h"
#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/kspromgr.h"

KSTKCProcessor::KSTKCProcessor(KSCProcessor* primary) : m_pPrimary(primary) {}

KSTKCProcessor::~KSTKCProcessor() {
    if (m_pManager)
        m_pManager->Remove(m_pPrimary);
    if (!IsProcessorManager())
        delete m_pPrimary;
    if (m_pManager)
        m_pManager->ClearAndDestroy();
}

// ---- Life cycle ----

boolean_t KSTKCProcessor::CheckPrimary() const {
    return m_pPrimary || kclFail(keErrorNoMemory);
}

boolean_t KSTKCProcessor::Run() {
    return Go() && Close();
}

boolean_t KSTKCProcessor::Go() {
    return kclGo(*this);
}

boolean_t KSTKCProcessor::Initialize() {
    return CheckPrimary() && m_pPrimary->Initialize();
}

// Here and in `Stop`: a manager that took over in mid-run does not know how far its members are.
boolean_t KSTKCProcessor::Close() {
    if (IsStarted() && !Stop())
        return FALSE;
    if (IsProcessorManager() && !m_pManager->IsInitialized())
        return m_pManager->ApplyToAll(&KSCProcessor::Close);
    return CheckPrimary() && m_pPrimary->Close();
}

boolean_t KSTKCProcessor::Start() {
    if (IsStarted())
        return TRUE;
    if (!IsInitialized() && !Initialize())
        return FALSE;
    return CheckPrimary() && m_pPrimary->Start();
}

boolean_t KSTKCProcessor::Stop() {
    if (IsProcessorManager() && !m_pManager->IsStarted())
        return m_pManager->ApplyToAll(&KSCProcessor::Stop);
    return CheckPrimary() && m_pPrimary->Stop();
}

boolean_t KSTKCProcessor::Process() {
    if (!IsStarted())
        return kclFail(keErrorWrongState, "processor not started before process call");
    return m_pPrimary->Process();
}

boolean_t KSTKCProcessor::IsMore() {
    return m_pPrimary && m_pPrimary->IsMore();
}

boolean_t KSTKCProcessor::IsStarted() const {
    return m_pPrimary && m_pPrimary->IsStarted();
}

boolean_t KSTKCProcessor::IsInitialized() const {
    return m_pPrimary && m_pPrimary->IsInitialized();
}

KSTKCProcessorInitializer* KSTKCProcessor::CreateInitializer() {
    KSCProcessorInitializer* steps = CheckPrimary() ? m_pPrimary->CreateInitializer() : nullptr;
    if (!steps)
        return nullptr;
    auto* initializer = kclNewOrFail<KSTKCProcessorInitializer>(steps, this);
    if (!initializer)
        delete steps;
    return initializer;
}

boolean_t KSTKCProcessor::IsInitializerActive() const {
    return m_pPrimary && m_pPrimary->GetInitializers();
}

// ---- The pipeline ----

boolean_t KSTKCProcessor::IsProcessorManager() const {
    return m_pManager && m_pManager.get() == m_pPrimary;
}

boolean_t KSTKCProcessor::AddSecondaryProcessor(KSCProcessor* processor) {
    return (IsProcessorManager() || HandOverToManager()) && m_pManager->Append(processor);
}

boolean_t KSTKCProcessor::HandOverToManager() {
    if (!m_pManager)
        m_pManager = kclNew<KSCProcessorMgr>();
    if (!m_pManager)
        return kclFail(keErrorNoMemory);

    // A manager that has driven before has missed the steps that the primary took alone since.
    if (!IsStarted())
        m_pManager->Stop();
    if (!IsInitialized())
        m_pManager->Close();

    if (!m_pManager->Append(m_pPrimary))
        return FALSE;
    m_pPrimary = m_pManager.get();
    return TRUE;
}

boolean_t KSTKCProcessor::RemoveSecondaryProcessor(KSCProcessor* processor) {
    if (!m_pManager || !m_pManager->Remove(processor))
        return FALSE;
    if (const KSCList& members = m_pManager->GetMembers(); members.Count() == 1) {
        m_pPrimary = static_cast<KSCProcessor*>(members.NthItem(0));
        m_pManager->Remove(m_pPrimary);
    }
    return TRUE;
}

boolean_t KSTKCProcessor::ReplaceProcessor(KSCProcessor* replaced, KSCProcessor* replacement,
                                           boolean_t deleteReplaced) {
    if (!replaced || !replacement || !m_pPrimary)
        return kclFail(keErrorInternal);

    if (m_pManager && m_pManager->Includes(replaced)) {
        if (!m_pManager->Append(replacement))
            return kclFail(keErrorNoMemory);
        m_pManager->Remove(replaced);
    }
    if (replaced == m_pPrimary)
        m_pPrimary = replacement;
    if (deleteReplaced && replaced != replacement && replaced != m_pManager.get())
        delete replaced;
    return TRUE;
}

boolean_t KSTKCProcessor::AddPrimaryTo(KSCProcessorMgr& manager) const {
    return manager.Includes(m_pPrimary) || manager.Add(m_pPrimary);
}

// ---- KSTKCProcessorInitializer ----

KSTKCProcessorInitializer::KSTKCProcessorInitializer(KSCProcessorInitializer* initializer,
                                                     KSTKCProcessor* owner)
    : KSTKCProcessor(initializer), m_pOwner(owner) {}

boolean_t KSTKCProcessorInitializer::Initialize() {
    if (!m_pOwner)
        return kclFail(keErrorInternal);
    return m_pOwner->Initialize() && KSTKCProcessor::Initialize();
}

int KSTKCProcessorInitializer::GetProgress() {
    return GetPrimary() ? GetPrimary()->GetProgress() : 0;
}

int KSTKCProcessorInitializer::GetProgressMax() {
    return KSCProcessor::gknProgressComplete;
}
