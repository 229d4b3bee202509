// How the settings of a multiplex tell their iterators that the list of streams changes.
#pragma once

#include "common/ksarray.h"
#include "common/kscollab.h"
#include "common/ksmpgsetlist.h"

// The settings' end. It announces a list's changes as `keClassArray`, before they happen; the data
// of a deletion is the entry that goes, or null.
class KSCMessagePurveyor : public KSCCollaborator {
public:
    // Announced as `keClassMessagePurveyor`.
    static constexpr int gknChangeDestroyed = 253;

    ~KSCMessagePurveyor() override;

    void Announce(int change, KSCMPEGStreamSettings* entry = nullptr);
};

// An iterator's end: it keeps the place in the list for as long as the list lasts.
class KSCListSentinal : public KSCCollaborator {
public:
    explicit KSCListSentinal(const KSCMPEGStreamSettingsList& list) : m_list(list), m_place(list) {}

    // Once this is false, neither the list nor the place may be used.
    bool IsValid() const { return m_bValid; }
    const KSCMPEGStreamSettingsList& GetList() const { return m_list; }
    KSCMPEGStreamSettingsListIterator& GetPlace() { return m_place; }

    // Whether entries have come or gone since the last call.
    bool TakeChanged();

    boolean_t ProviderChanged(KSCCollaborator* provider, teKSClassID id, int change, uint32_t size,
                              uintptr_t value, void* data) override;

private:
    const KSCMPEGStreamSettingsList& m_list;
    KSCMPEGStreamSettingsListIterator m_place;
    bool m_bValid = true;
    bool m_bChanged = false;
};
