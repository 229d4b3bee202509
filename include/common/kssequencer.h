// A processor that works off queued items strictly in their order.
#pragma once

#include "common/kspro.h"

// A derived class says what an item is, and queues work so:
//     void* node = GetNode();
//     if (!node)
//         return kclFail(keErrorNoMemory);
//     *static_cast<trItem*>(GetItemAtNode(node)) = {...};
//     AddNode(node);
// Nodes are recycled with their items, so a steady flow allocates nothing. Only the derived class
// can destroy items: its destructor calls `DiscardAll`.
class KSCSequencer : public KSCProcessor {
public:
    KSCSequencer() = default;
    ~KSCSequencer() override;
    KSCSequencer(const KSCSequencer&) = delete;

    boolean_t IsEmpty() const { return m_pHead == nullptr; }

    // Asks for the end once the queue has drained. FALSE withdraws the request, as `Start` does.
    void Flush(boolean_t flush) { m_bFlushRequested = flush; }

    // TRUE until a flush has completed, whether started or not.
    boolean_t IsMore() override { return !m_bFlushed; }

    // An idle node, whose item still holds its previous work; null without memory. The caller has
    // to give it back through `AddNode`.
    void* GetNode();
    void* GetItemAtNode(void* node) const { return static_cast<trNode*>(node)->item; }
    void AddNode(void* node);

    // Makes that many idle nodes, or as many as it can.
    void MoreItems(uint32_t count);

    // Drops the queued work; its nodes become idle.
    void MakeAllAvailable();

    // Destroys the idle nodes and their items.
    void DiscardAvailable();

    // Both of the above.
    void DiscardAll();

protected:
    boolean_t EvInitialize() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override;
    boolean_t EvClose() override;

    // Null without memory.
    virtual void* CreateItem() = 0;
    virtual void DestroyItem(void* item) = 0;

    // Does some or all of the item's work. An item that failed or is not complete stays first.
    virtual boolean_t SequenceItem(void* item) = 0;
    virtual boolean_t IsItemSequenced(void* item) const = 0;

    // Once for each run, when the flush has completed.
    virtual void SequencerFlushed() {}

    // Calls `visit(item)` for the queued work, in its order.
    template <class Visitor>
    void ForEachQueued(Visitor visit) {
        for (trNode* node = m_pHead; node; node = node->next)
            visit(node->item);
    }

private:
    struct trNode {
        void* item;
        trNode* next;
    };

    static constexpr uint32_t gknItemsPerBatch = 16;

    trNode* m_pHead = nullptr;
    trNode* m_pTail = nullptr;  // only while there is a head
    trNode* m_pIdle = nullptr;
    bool m_bFlushRequested = false;
    bool m_bFlushed = false;
};
