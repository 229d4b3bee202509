#include "api/kstksetiter.h"

#include <algorithm>

#include "apiutil/kstkpurveyor.h"
#include "apiutil/kstkwrap.h"
#include "common/ksalloc.h"
#include "common/kserror.h"

namespace {

constexpr size_t gknMapSizeForEmptyList = 16;

KSTKCMPEGStreamElementarySettings* NewWrapper(const KSCMPEGStreamSettings& entry) {
    switch (entry.GetType()) {
    case KSCMPEGStream::keTypeVideo:
    case KSCMPEGStream::keTypeAudio:
        return static_cast<KSTKCMPEGStreamElementarySettings*>(kclNewApiSettings(entry));
    case KSCMPEGStream::keTypeMPEG1System:
    case KSCMPEGStream::keTypeMPEG2Program:
    case KSCMPEGStream::keTypeMPEG2Transport:
        return kclFailNull(keErrorStreamType, "muxed stream in elem settings list");
    case KSCMPEGStream::keTypePrivate1:
    case KSCMPEGStream::keTypePrivate2:
        return kclFailNull(keErrorStreamType, "unsupported private stream setting");
    default:
        return kclFailNull(keErrorStreamType, "unknown stream in elem settings list");
    }
}

}  // namespace

KSTKCBaseMPEGStreamSettingsIterator::KSTKCBaseMPEGStreamSettingsIterator(
    const KSTKCMPEGStreamSystemSettings* settings) {
    if (settings)
        Init(*settings);
}

KSTKCBaseMPEGStreamSettingsIterator::KSTKCBaseMPEGStreamSettingsIterator(
    const KSTKCMPEGStreamSystemSettings& settings) {
    Init(settings);
}

KSTKCBaseMPEGStreamSettingsIterator::~KSTKCBaseMPEGStreamSettingsIterator() = default;

void KSTKCBaseMPEGStreamSettingsIterator::Init(const KSTKCMPEGStreamSystemSettings& settings) {
    if (const auto* system = static_cast<const KSCMPEGStreamSystemSettings*>(settings.Handle()))
        m_pSentinel = kclNew<KSCListSentinal>(system->GetSettingsList());
    // A sentinel that hears nothing would outlive the list without knowing.
    if (m_pSentinel && !m_pSentinel->DependUpon(settings.m_pPurveyor.get()))
        m_pSentinel.reset();
    ExpandMapSpace();
}

// ---- Moving ----

bool KSTKCBaseMPEGStreamSettingsIterator::IsValid() const {
    return m_pSentinel && m_pSentinel->IsValid();
}

boolean_t KSTKCBaseMPEGStreamSettingsIterator::Next() {
    return IsValid() && m_pSentinel->GetPlace().Next();
}

boolean_t KSTKCBaseMPEGStreamSettingsIterator::Prev() {
    return IsValid() && m_pSentinel->GetPlace().Prev();
}

boolean_t KSTKCBaseMPEGStreamSettingsIterator::Reset() {
    if (!IsValid())
        return FALSE;
    m_pSentinel->GetPlace().Reset();
    return TRUE;
}

boolean_t KSTKCBaseMPEGStreamSettingsIterator::IsItemAvailable() const {
    return IsValid() && m_pSentinel->GetPlace().IsItemAvailable();
}

// ---- The map ----

void* KSTKCBaseMPEGStreamSettingsIterator::GetItem(boolean_t& found) {
    found = FALSE;
    if (!IsValid())
        return kclFailNull(keErrorWrongState, "Iterator is no longer valid");
    KSCMPEGStreamSettings* entry = m_pSentinel->GetPlace().Item();
    if (!entry)
        return nullptr;

    // A new entry may have the address of one that has gone.
    if (m_pSentinel->TakeChanged())
        ClearMap();
    const auto pair = std::find_if(m_map.begin(), m_map.end(),
                                   [=](const trPair& each) { return each.key == entry; });
    found = pair != m_map.end();
    return found ? pair->wrapper : entry;
}

void* KSTKCBaseMPEGStreamSettingsIterator::ProvideItem(void* key, void* wrapper) {
    if (m_map.size() == m_map.capacity() && !ExpandMapSpace())
        return nullptr;
    m_map.push_back({key, wrapper});
    return wrapper;
}

boolean_t KSTKCBaseMPEGStreamSettingsIterator::ExpandMapSpace() {
    if (!m_pSentinel)
        return kclFail(keErrorWrongState, "native iterator not allocated");
    if (!IsValid())
        return kclFail(keErrorWrongState, "list not allocated");

    const size_t basis =
        m_map.capacity() > 0 ? m_map.capacity() : m_pSentinel->GetList().GetNumItems();
    const size_t capacity = basis > 0 ? 2 * basis : gknMapSizeForEmptyList;
    return kclTryAlloc([&] { m_map.reserve(capacity); }) || kclFail(keErrorNoMemory);
}

void* KSTKCBaseMPEGStreamSettingsIterator::GetLastMapItem() const {
    return m_map.empty() ? nullptr : m_map.back().wrapper;
}

void* KSTKCBaseMPEGStreamSettingsIterator::RemoveLastMapItem() {
    void* wrapper = GetLastMapItem();
    if (!m_map.empty())
        m_map.pop_back();
    return wrapper;
}

// ---- KSTKCMPEGStreamElementarySettingsIterator ----

KSTKCMPEGStreamElementarySettingsIterator::~KSTKCMPEGStreamElementarySettingsIterator() {
    KSTKCMPEGStreamElementarySettingsIterator::ClearMap();
}

KSTKCMPEGStreamElementarySettings* KSTKCMPEGStreamElementarySettingsIterator::Item() {
    boolean_t found = FALSE;
    void* item = GetItem(found);
    if (!item || found)
        return static_cast<KSTKCMPEGStreamElementarySettings*>(item);

    std::unique_ptr<KSTKCMPEGStreamElementarySettings> wrapper(
        NewWrapper(*static_cast<const KSCMPEGStreamSettings*>(item)));
    return wrapper && ProvideItem(item, wrapper.get()) ? wrapper.release() : nullptr;
}

void KSTKCMPEGStreamElementarySettingsIterator::ClearMap() {
    while (void* wrapper = RemoveLastMapItem())
        delete static_cast<KSTKCMPEGStreamElementarySettings*>(wrapper);
}
