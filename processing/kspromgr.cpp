#include "common/kspromgr.h"

#include <algorithm>
#include <memory>

#include "common/ksalloc.h"
#include "common/kserror.h"

namespace {

// Visits the members that are not null, in order, until `visit` answers false; false when it did.
template <class Visitor>
bool EveryMember(const KSCProcessorMgr& manager, Visitor visit) {
    for (KSCProcessorMgrIterator each(manager); each.Next();) {
        KSCProcessor* member = each.Item();
        if (member && !visit(*member))
            return false;
    }
    return true;
}

}  // namespace

// ---- KSCProcessorMgr ----

void KSCProcessorMgr::ClearAndDestroy() {
    while (!m_members.IsEmpty()) {
        auto* member = static_cast<KSCProcessor*>(m_members.NthItem(0));
        while (Includes(member))
            Remove(member);
        delete member;
    }
}

boolean_t KSCProcessorMgr::Apply(Operation operation) {
    return EveryMember(*this, [=](KSCProcessor& member) { return (member.*operation)(); });
}

boolean_t KSCProcessorMgr::ApplyOr(Operation operation) {
    return !EveryMember(*this, [=](KSCProcessor& member) { return !(member.*operation)(); });
}

boolean_t KSCProcessorMgr::ApplyToAll(Operation operation) {
    bool succeeded = true;
    EveryMember(*this, [&](KSCProcessor& member) {
        succeeded = (member.*operation)() && succeeded;
        return true;
    });
    return succeeded;
}

boolean_t KSCProcessorMgr::IsMore() {
    return IsStarted() && ApplyOr(&KSCProcessor::IsMore);
}

KSCProcessorInitializer* KSCProcessorMgr::CreateInitializer() {
    std::unique_ptr<KSCProcessorMgrInitializer> all;
    const bool gathered = EveryMember(*this, [&](KSCProcessor& member) {
        KSCProcessorInitializer* initializer = member.CreateInitializer();
        if (!initializer)
            return true;
        if (!all)
            all = kclNew<KSCProcessorMgrInitializer>(*this);
        if (all && all->Add(initializer))
            return true;
        delete initializer;
        return false;
    });
    return gathered ? all.release() : kclFailNull(keErrorNoMemory);
}

// ---- KSCProcessorMgrInitializer ----

boolean_t KSCProcessorMgrInitializer::EvInitialize() {
    if (!GetTarget())
        return kclFail(keErrorBadArgument);
    return GetTarget()->Initialize() && m_initializers.Initialize();
}

int KSCProcessorMgrInitializer::GetProgress() {
    int slowest = gknProgressComplete;
    EveryMember(m_initializers, [&](KSCProcessor& initializer) {
        slowest = std::min(slowest, initializer.GetProgress());
        return true;
    });
    return slowest;
}
