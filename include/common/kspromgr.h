// Driving several processors as one.
#pragma once

#include "common/kslist.h"
#include "common/kspro.h"

// Takes its members through each step in their order. Initialize, Start and Process end at the
// first member that fails; Stop and Close reach them all. Members may come and go during a step.
//
// It borrows its members: destroying it neither closes nor deletes them.
class KSCProcessorMgr : public KSCProcessor {
public:
    using Operation = boolean_t (KSCProcessor::*)();

    KSCProcessorMgr() = default;
    KSCProcessorMgr(const KSCProcessorMgr&) = delete;

    // The same. Null and repeated members are accepted, and a new member is not started.
    boolean_t Add(KSCProcessor* processor) { return m_members.Add(processor); }
    boolean_t Append(KSCProcessor* processor) { return Add(processor); }

    // Its first entry only; FALSE when it is no member.
    boolean_t Remove(KSCProcessor* processor) { return m_members.Remove(processor); }

    boolean_t Includes(KSCProcessor* processor) const { return m_members.Includes(processor); }

    // A list of `KSCProcessor*`.
    const KSCList& GetMembers() const { return m_members; }

    // Deletes each member once, however often it was added.
    void ClearAndDestroy();

    // Until a member answers FALSE; TRUE when none did.
    boolean_t Apply(Operation operation);

    // Until a member answers TRUE; FALSE when none did.
    boolean_t ApplyOr(Operation operation);

    // Every member; TRUE when all answered TRUE.
    boolean_t ApplyToAll(Operation operation);

    // Started, and some member has more.
    boolean_t IsMore() override;

    // One initializer for those of all members; null when none has one, and on failure.
    KSCProcessorInitializer* CreateInitializer() override;

protected:
    boolean_t EvInitialize() override { return Apply(&KSCProcessor::Initialize); }
    boolean_t EvStart() override { return Apply(&KSCProcessor::Start); }
    boolean_t EvProcess() override { return Apply(&KSCProcessor::Process); }
    boolean_t EvStop() override { return ApplyToAll(&KSCProcessor::Stop); }
    boolean_t EvClose() override { return ApplyToAll(&KSCProcessor::Close); }

private:
    KSCList m_members;
};

// Stays valid while members come and go, and when the manager is null or destroyed.
class KSCProcessorMgrIterator : public KSCIterator {
public:
    explicit KSCProcessorMgrIterator(const KSCProcessorMgr* manager)
        : m_members(manager ? &manager->GetMembers() : nullptr) {}
    explicit KSCProcessorMgrIterator(const KSCProcessorMgr& manager)
        : m_members(manager.GetMembers()) {}

    // Both answer TRUE on a null entry too.
    boolean_t Next() override { return m_members.Next(); }
    boolean_t Prev() override { return m_members.Prev(); }

    void Reset() override { m_members.Reset(); }
    boolean_t IsItemAvailable() const override { return Item() != nullptr; }

    KSCProcessor* Item() const { return static_cast<KSCProcessor*>(m_members.Item()); }

private:
    KSCListIterator m_members;
};

// Initializes a manager, then drives the initializers of its members together.
class KSCProcessorMgrInitializer : public KSCProcessorInitializer {
public:
    explicit KSCProcessorMgrInitializer(KSCProcessorMgr* manager)
        : KSCProcessorInitializer(manager) {}
    explicit KSCProcessorMgrInitializer(KSCProcessorMgr& manager)
        : KSCProcessorInitializer(manager) {}
    ~KSCProcessorMgrInitializer() override { m_initializers.ClearAndDestroy(); }

    // Owns the initializer from now on, unless it answers FALSE.
    boolean_t Add(KSCProcessorInitializer* initializer) { return m_initializers.Add(initializer); }

    boolean_t IsMore() override { return m_initializers.IsMore(); }

    // That of the slowest.
    int GetProgress() override;

protected:
    // Fails with `keErrorBadArgument` without a manager.
    boolean_t EvInitialize() override;

    boolean_t EvStart() override { return m_initializers.Start(); }
    boolean_t EvProcess() override { return m_initializers.Process(); }
    boolean_t EvStop() override { return m_initializers.Stop(); }
    boolean_t EvClose() override { return m_initializers.Close(); }

private:
    KSCProcessorMgr m_initializers;
};
