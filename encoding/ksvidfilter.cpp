/*
 * Keeps an encoder's filter taps with three further fields, matches the taps against six presets,
 * and stores one filter or a list of them in a stream. SetTaps works the recorded kind out again
 * from the taps, whereas SetDefaults records the kind it is given. Writing and reading go through
 * the same template, so their order of values cannot drift apart. The list owns its filters
 * through plain pointers, looks them up by name and puts a tag word before each in the stream.
 */
#include "common/ksvidfilter.h"

#include <algorithm>

#include "common/ksalloc.h"
#include "common/ksstream.h"

namespace {

constexpr uint32_t gknListTag = 0x434C4D66;
constexpr uint32_t gknListEnd = 0;

// Presets 1 to 6.
constexpr KSCMPEGVideoEncoderFilter::trTaps gkaPresets[] = {
    {{-4, 0, 24, 60}, {-1, 40}, {-1, 40}}, {{-3, 0, 19, 68}, {-1, 25}, {-1, 25}},
    {{-1, 0, 5, 24}, {-1, 9}, {-1, 9}},    {{-2, 0, 10, 82}, {-1, 9}, {-1, 9}},
    {{-2, 0, 6, 90}, {-1, 6}, {-1, 6}},    {{0, 0, 0, 1}, {0, 1}, {0, 1}},
};

const KSCMPEGVideoEncoderFilter::trTaps* FindPreset(KSCMPEGVideoEncoderFilter::tkeDefaults kind) {
    // The subtraction is unsigned, so a kind below keDefaults1 wraps to a huge index and fails the
    // same range test as one past the table; both give null.
    const uint32_t index = kind - KSCMPEGVideoEncoderFilter::keDefaults1;
    return index < std::size(gkaPresets) ? &gkaPresets[index] : nullptr;
}

void CopyOut(std::span<const int32_t> group, int32_t* taps) {
    if (taps)
        std::copy(group.begin(), group.end(), taps);
}

// Visits the fields and the taps in their stored order, until a visit fails.
template <class Fields, class Taps, class Visit>
bool ForEachValue(Fields& fields, Taps& taps, Visit visit) {
    // std::all_of takes its own copy of the visitor, so a visitor that gathers anything must hold
    // it by reference.
    const auto all = [&](auto& group) { return std::all_of(group.begin(), group.end(), visit); };
    return visit(fields.first) && visit(fields.second) && visit(fields.third) &&
           all(taps.evenFieldLuma) && all(taps.oddFieldLuma) && all(taps.chroma);
}

}  // namespace

// ---- KSCMPEGVideoEncoderFilter ----

KSCMPEGVideoEncoderFilter::KSCMPEGVideoEncoderFilter(tkeDefaults kind)
    : m_rTaps(*FindPreset(keDefaults3)) {
    // A kind without a preset leaves the taps alone, so the initialiser's third preset is what
    // such a filter starts with.
    SetDefaults(kind);
}

void KSCMPEGVideoEncoderFilter::SetDefaults(tkeDefaults kind) {
    m_eDefaults = kind;
    m_rFields = {};
    SetTapDefaults(kind);
}

void KSCMPEGVideoEncoderFilter::SetTapDefaults(tkeDefaults kind) {
    if (const trTaps* preset = FindPreset(kind))
        m_rTaps = *preset;
}

KSCMPEGVideoEncoderFilter::tkeDefaults KSCMPEGVideoEncoderFilter::GetTapDefaults() const {
    for (uint32_t kind = keDefaults1; kind <= keDefaultsPassThrough; ++kind) {
        if (IsTapDefaults(static_cast<tkeDefaults>(kind)))
            return static_cast<tkeDefaults>(kind);
    }
    return keDefaultsNone;
}

boolean_t KSCMPEGVideoEncoderFilter::IsDefaults(tkeDefaults kind) const {
    return m_rFields == trFields{} && IsTapDefaults(kind);
}

boolean_t KSCMPEGVideoEncoderFilter::IsTapDefaults(tkeDefaults kind) const {
    const trTaps* preset = FindPreset(kind);
    return preset && *preset == m_rTaps;
}

void KSCMPEGVideoEncoderFilter::SetTaps(std::span<int32_t> group, const int32_t* taps) {
    if (!taps)
        return;
    std::copy_n(taps, group.size(), group.begin());
    // The new taps may complete another preset: the third and fourth differ only in their group of
    // four, so writing {-2, 0, 10, 82} over the third's makes it the fourth. Taps that match none
    // give keDefaultsNone.
    m_eDefaults = GetTapDefaults();
}

void KSCMPEGVideoEncoderFilter::GetEvenFieldLumaTap(int32_t* taps) const {
    CopyOut(m_rTaps.evenFieldLuma, taps);
}

void KSCMPEGVideoEncoderFilter::GetOddFieldLumaTap(int32_t* taps) const {
    CopyOut(m_rTaps.oddFieldLuma, taps);
}

void KSCMPEGVideoEncoderFilter::GetChromaTap(int32_t* taps) const {
    CopyOut(m_rTaps.chroma, taps);
}

boolean_t KSCMPEGVideoEncoderFilter::PutTo(KSCStream& stream) const {
    const auto put = [&](int32_t value) { return stream.Put32(static_cast<uint32_t>(value)); };
    return Name().PutTo(stream) && stream.Put32(m_eDefaults) &&
           ForEachValue(m_rFields, m_rTaps, put);
}

boolean_t KSCMPEGVideoEncoderFilter::GetFrom(KSCStream& stream) {
    const auto get = [&](int32_t& value) {
        uint32_t word = 0;
        const boolean_t read = stream.GetWord(word);
        value = static_cast<int32_t>(word);
        return read;
    };
    // Reading goes into a temporary, so a stream that ends halfway leaves this filter unchanged.
    // The stored kind is taken as it stands, without comparing it with the taps.
    KSCMPEGVideoEncoderFilter read;
    uint32_t kind = 0;
    if (!read.Name().GetFrom(stream) || !stream.GetWord(kind) ||
        !ForEachValue(read.m_rFields, read.m_rTaps, get))
        return FALSE;
    read.m_eDefaults = static_cast<tkeDefaults>(kind);
    Copy(read);
    return TRUE;
}

// ---- KSCMPEGVideoEncoderFilterList ----

uint32_t KSCMPEGVideoEncoderFilterList::FindIndex(const char* name) const {
    const KSCString wanted(name);
    uint32_t index = 0;
    while (index < GetNumItems() && At(index)->Name().CompareTo(wanted, m_bCaseSensitive) != 0)
        ++index;
    // Equals GetNumItems() when no name matches, so a caller must test it before using it as an
    // index.
    return index;
}

boolean_t KSCMPEGVideoEncoderFilterList::Add(const KSCMPEGVideoEncoderFilter& filter) {
    // A filter with a matching name is overwritten where it stands, which keeps its index;
    // m_bCaseSensitive decides whether names that differ in case match.
    if (KSCMPEGVideoEncoderFilter* existing = Find(filter.Name().Text())) {
        existing->Copy(filter);
        return TRUE;
    }
    auto copy = kclNew<KSCMPEGVideoEncoderFilter>(filter);
    // Ownership passes to the list only once m_filters has accepted the pointer; if it refuses,
    // the copy is freed here.
    return copy && m_filters.Add(copy.get()) && copy.release();
}

boolean_t KSCMPEGVideoEncoderFilterList::DeleteAt(uint32_t index) {
    // Takes the filter over before its slot goes, and frees it on return.
    const std::unique_ptr<KSCMPEGVideoEncoderFilter> filter(At(index));
    return m_filters.DeleteAt(index);
}

void KSCMPEGVideoEncoderFilterList::Clear() {
    while (GetNumItems() > 0)
        DeleteAt(0);
}

boolean_t KSCMPEGVideoEncoderFilterList::PutTo(KSCStream& stream) const {
    for (uint32_t index = 0; index < GetNumItems(); ++index) {
        if (!stream.Put32(gknListTag) || !At(index)->PutTo(stream))
            return FALSE;
    }
    return stream.Put32(gknListEnd);
}

boolean_t KSCMPEGVideoEncoderFilterList::GetFrom(KSCStream& stream) {
    Clear();
    for (uint32_t word = 0; stream.GetWord(word);) {
        // Any word but the tag ends the list with success, not only gknListEnd. Running out of
        // words, or a filter that cannot be read or added, gives FALSE and leaves the filters
        // added so far in the list.
        if (word != gknListTag)
            return TRUE;
        KSCMPEGVideoEncoderFilter filter;
        if (!filter.GetFrom(stream) || !Add(filter))
            break;
    }
    return FALSE;
}
