#include "common/kssequencer.h"

#include <new>
#include <utility>

// The items are out of reach by now; a derived class that has any has discarded them.
KSCSequencer::~KSCSequencer() {
    MakeAllAvailable();
    while (m_pIdle)
        delete std::exchange(m_pIdle, m_pIdle->next);
}

// ---- Nodes ----

void* KSCSequencer::GetNode() {
    if (!m_pIdle)
        MoreItems(gknItemsPerBatch);
    trNode* node = m_pIdle;
    if (node)
        m_pIdle = std::exchange(node->next, nullptr);
    return node;
}

void KSCSequencer::AddNode(void* node) {
    auto* last = static_cast<trNode*>(node);
    last->next = nullptr;
    (m_pHead ? m_pTail->next : m_pHead) = last;
    m_pTail = last;
}

void KSCSequencer::MoreItems(uint32_t count) {
    for (; count > 0; --count) {
        void* item = CreateItem();
        if (!item)
            return;
        auto* node = new (std::nothrow) trNode{item, m_pIdle};
        if (!node)
            return DestroyItem(item);
        m_pIdle = node;
    }
}

void KSCSequencer::MakeAllAvailable() {
    if (IsEmpty())
        return;
    m_pTail->next = m_pIdle;
    m_pIdle = std::exchange(m_pHead, nullptr);
}

void KSCSequencer::DiscardAvailable() {
    while (m_pIdle) {
        trNode* node = std::exchange(m_pIdle, m_pIdle->next);
        DestroyItem(node->item);
        delete node;
    }
}

void KSCSequencer::DiscardAll() {
    MakeAllAvailable();
    DiscardAvailable();
}

// ---- Life cycle ----

boolean_t KSCSequencer::EvInitialize() {
    if (!m_pIdle)
        MoreItems(gknItemsPerBatch);
    return TRUE;
}

boolean_t KSCSequencer::EvStart() {
    m_bFlushRequested = false;
    m_bFlushed = false;
    return TRUE;
}

boolean_t KSCSequencer::EvProcess() {
    while (trNode* node = m_pHead) {
        if (!SequenceItem(node->item))
            return FALSE;
        // The item's work tells dependents, and one of them may have dropped the queue.
        if (node != m_pHead || !IsItemSequenced(node->item))
            break;
        m_pHead = node->next;
        node->next = std::exchange(m_pIdle, node);
    }
    if (m_bFlushRequested && !m_bFlushed && IsEmpty()) {
        SequencerFlushed();
        m_bFlushed = true;
    }
    return TRUE;
}

boolean_t KSCSequencer::EvClose() {
    DiscardAll();
    return TRUE;
}
