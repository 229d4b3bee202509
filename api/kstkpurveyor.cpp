#include "apiutil/kstkpurveyor.h"

#include <utility>

KSCMessagePurveyor::~KSCMessagePurveyor() {
    BroadcastChange(keClassMessagePurveyor, gknChangeDestroyed, 0, 0, nullptr);
}

void KSCMessagePurveyor::Announce(int change, KSCMPEGStreamSettings* entry) {
    BroadcastChange(keClassArray, change, 0, 0, entry);
}

bool KSCListSentinal::TakeChanged() {
    return std::exchange(m_bChanged, false);
}

boolean_t KSCListSentinal::ProviderChanged(KSCCollaborator* provider, teKSClassID id, int change,
                                           uint32_t size, uintptr_t value, void* data) {
    if (id == keClassMessagePurveyor && change == KSCMessagePurveyor::gknChangeDestroyed)
        m_bValid = false;
    if (id == keClassArray) {
        switch (change) {
        case KSCArray::keChangeDestroyed:
            m_bValid = false;
            break;
        case KSCArray::keChangeDeleted:
            m_place.AllowForRemoval(static_cast<const KSCMPEGStreamSettings*>(data));
            [[fallthrough]];
        case KSCArray::keChangeInserted:
            m_bChanged = true;
            break;
        }
    }
    return KSCCollaborator::ProviderChanged(provider, id, change, size, value, data);
}
