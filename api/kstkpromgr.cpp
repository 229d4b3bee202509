#include "api/kstkpromgr.h"

#include <algorithm>

#include "apiutil/kstkwrap.h"
#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/kspromgr.h"

KSTKCProcessorManager::KSTKCProcessorManager() : KSTKCProcessor(kclNewOrFail<KSCProcessorMgr>()) {}

// ---- Members ----

boolean_t KSTKCProcessorManager::Add(KSTKCProcessor* processor) {
    if (!processor || !kclTryAlloc([&] { m_members.push_back(processor); })) {
        m_bStarted = m_bInitialized = false;
        return FALSE;
    }
    Reset();
    return TRUE;
}

boolean_t KSTKCProcessorManager::Remove(KSTKCProcessor* processor) {
    const auto entry = std::find(m_members.begin(), m_members.end(), processor);
    if (entry == m_members.end())
        return FALSE;
    m_members.erase(entry);
    Reset();
    return TRUE;
}

boolean_t KSTKCProcessorManager::Includes(KSTKCProcessor* processor) const {
    return std::find(m_members.begin(), m_members.end(), processor) != m_members.end();
}

void KSTKCProcessorManager::RemoveAll() {
    m_members.clear();
    Reset();
    m_bStarted = m_bInitialized = false;
}

void KSTKCProcessorManager::ClearAndDestroy() {
    while (KSTKCProcessor* member = FirstProcessor()) {
        std::erase(m_members, member);
        delete member;
    }
    RemoveAll();
}

KSTKCProcessor* KSTKCProcessorManager::CurrentProcessor() const {
    return m_uCursor > 0 && m_uCursor <= m_members.size() ? m_members[m_uCursor - 1] : nullptr;
}

KSTKCProcessor* KSTKCProcessorManager::NextProcessor() {
    if (m_uCursor <= m_members.size())
        ++m_uCursor;
    return CurrentProcessor();
}

KSTKCProcessor* KSTKCProcessorManager::FirstProcessor() {
    Reset();
    return NextProcessor();
}

KSTKCProcessor* KSTKCProcessorManager::FindProcessor(KSTKCProcessor* processor) {
    KSTKCProcessor* member = FirstProcessor();
    while (member && member != processor)
        member = NextProcessor();
    return member;
}

// These go by index, since a member's step may add or remove members.
boolean_t KSTKCProcessorManager::Apply(Operation operation) {
    for (size_t index = 0; index < m_members.size(); ++index) {
        if (!(m_members[index]->*operation)())
            return FALSE;
    }
    return TRUE;
}

boolean_t KSTKCProcessorManager::ApplyOr(Operation operation) {
    for (size_t index = 0; index < m_members.size(); ++index) {
        if ((m_members[index]->*operation)())
            return TRUE;
    }
    return FALSE;
}

boolean_t KSTKCProcessorManager::ApplyToAll(Operation operation) {
    bool succeeded = true;
    for (size_t index = 0; index < m_members.size(); ++index)
        succeeded = (m_members[index]->*operation)() && succeeded;
    return succeeded;
}

// ---- Life cycle ----

boolean_t KSTKCProcessorManager::Initialize() {
    if (!m_bInitialized)
        m_bInitialized = Apply(&KSTKCProcessor::Initialize);
    return m_bInitialized;
}

boolean_t KSTKCProcessorManager::Close() {
    if (m_bStarted && !Stop())
        return FALSE;
    m_bInitialized = false;
    return ApplyToAll(&KSTKCProcessor::Close);
}

boolean_t KSTKCProcessorManager::Start() {
    if (!m_bStarted)
        m_bStarted = (m_bInitialized || Initialize()) && Apply(&KSTKCProcessor::Start);
    return m_bStarted;
}

boolean_t KSTKCProcessorManager::Stop() {
    m_bStarted = false;
    return Apply(&KSTKCProcessor::Stop);
}

boolean_t KSTKCProcessorManager::Process() {
    return m_bStarted && Apply(&KSTKCProcessor::Process);
}

boolean_t KSTKCProcessorManager::IsMore() {
    return m_bStarted && ApplyOr(&KSTKCProcessor::IsMore);
}

// A member's primary changes whenever a file comes or goes, so the library's manager holds the
// primaries only for this call. The initializer reaches the members through `Initialize` here.
KSTKCProcessorInitializer* KSTKCProcessorManager::CreateInitializer() {
    if (!CheckPrimary())
        return nullptr;
    auto& manager = static_cast<KSCProcessorMgr&>(*GetPrimary());
    KSTKCProcessorInitializer* initializer =
        AddPrimaryTo(manager) ? KSTKCProcessor::CreateInitializer() : kclFailNull(keErrorNoMemory);
    while (!manager.GetMembers().IsEmpty())
        manager.Remove(static_cast<KSCProcessor*>(manager.GetMembers().NthItem(0)));
    return initializer;
}

boolean_t KSTKCProcessorManager::AddPrimaryTo(KSCProcessorMgr& manager) const {
    return std::all_of(m_members.begin(), m_members.end(),
                       [&](const KSTKCProcessor* member) { return member->AddPrimaryTo(manager); });
}
