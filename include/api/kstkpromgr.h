// Driving several toolkit processors as one.
#pragma once

#include <vector>

#include "api/kstkpro.h"

// Takes its members through each step in their order. It borrows them, and its destructor touches
// none. It records no error of its own, and its state follows its own calls: a new member is
// neither initialized nor started by being added.
class KSTKCProcessorManager : public KSTKCProcessor {
public:
    KSTKCProcessorManager();

    // The same: both put it last and reset the cursor. Null answers FALSE, and leaves the manager
    // neither started nor initialized.
    boolean_t Add(KSTKCProcessor* processor);
    boolean_t Append(KSTKCProcessor* processor) { return Add(processor); }

    // Its first entry only, and resets the cursor. FALSE when it is no member.
    boolean_t Remove(KSTKCProcessor* processor);

    boolean_t Includes(KSTKCProcessor* processor) const;

    // Both leave the manager as new. The second deletes each member, once.
    void RemoveAll();
    void ClearAndDestroy();

    // ---- A cursor over the members; null before the first and after the last ----

    void Reset() { m_uCursor = 0; }
    KSTKCProcessor* CurrentProcessor() const;
    KSTKCProcessor* NextProcessor();
    KSTKCProcessor* FirstProcessor();

    // Leaves the cursor on it, or at the end.
    KSTKCProcessor* FindProcessor(KSTKCProcessor* processor);

    // ---- Life cycle. Each step ends at the first member that fails, except `Close`. ----

    boolean_t Initialize() override;
    boolean_t Close() override;
    boolean_t Start() override;
    boolean_t Stop() override;

    // FALSE, without an error, unless started.
    boolean_t Process() override;

    boolean_t IsMore() override;
    boolean_t IsStarted() const override { return m_bStarted; }
    boolean_t IsInitialized() const override { return m_bInitialized; }

    // One for all the present members, to be deleted before any of them.
    KSTKCProcessorInitializer* CreateInitializer() override;

protected:
    using Operation = boolean_t (KSTKCProcessor::*)();

    // Until a member answers FALSE; until one answers TRUE; and to all, TRUE when all were.
    boolean_t Apply(Operation operation);
    boolean_t ApplyOr(Operation operation);
    boolean_t ApplyToAll(Operation operation);

private:
    boolean_t AddPrimaryTo(KSCProcessorMgr& manager) const override;

    std::vector<KSTKCProcessor*> m_members;
    size_t m_uCursor = 0;  // the first member is 1
    bool m_bStarted = false;
    bool m_bInitialized = false;
};
