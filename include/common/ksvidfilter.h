// The spatial filter that a video encoder applies to its input, and a list of filters by name.
#pragma once

#include <array>
#include <span>

#include "common/kslist.h"
#include "common/ksnameable.h"
#include "common/ksobject.h"

class KSCMPEGVideoEncoderFilter : public KSCNameable, public KSCPersistent {
public:
    // The sets of taps, the last of which passes the picture unchanged.
    enum tkeDefaults : uint32_t {
        keDefaultsNone = 0,
        keDefaults1 = 1,
        keDefaults2 = 2,
        keDefaults3 = 3,
        keDefaults4 = 4,
        keDefaults5 = 5,
        keDefaultsPassThrough = 6,
    };

    static constexpr uint32_t gknEvenFieldLumaTaps = 4;
    static constexpr uint32_t gknOddFieldLumaTaps = 2;
    static constexpr uint32_t gknChromaTaps = 2;

    struct trTaps {
        std::array<int32_t, gknEvenFieldLumaTaps> evenFieldLuma;
        std::array<int32_t, gknOddFieldLumaTaps> oddFieldLuma;
        std::array<int32_t, gknChromaTaps> chroma;

        bool operator==(const trTaps&) const = default;
    };

    // Three values that only the microcode understands.
    struct trFields {
        int32_t first = 2;
        int32_t second = 1;
        int32_t third = 1;

        bool operator==(const trFields&) const = default;
    };

    // A kind that is no preset gets the taps of `keDefaults3`.
    KSCMPEGVideoEncoderFilter() : KSCMPEGVideoEncoderFilter(keDefaults3) {}
    explicit KSCMPEGVideoEncoderFilter(tkeDefaults kind);

    void Copy(const KSCMPEGVideoEncoderFilter& other) { *this = other; }

    // The fields and the taps; neither the name nor the kind.
    bool operator==(const KSCMPEGVideoEncoderFilter& other) const {
        return m_rFields == other.m_rFields && m_rTaps == other.m_rTaps;
    }
    boolean_t AreTapsEqual(const KSCMPEGVideoEncoderFilter& other) const {
        return m_rTaps == other.m_rTaps;
    }

    // `SetTapDefaults` changes the taps alone. Both leave them for a kind that is no preset.
    void SetDefaults(tkeDefaults kind);
    void SetTapDefaults(tkeDefaults kind);

    // The kind as it was stored, and the preset that the taps really match.
    tkeDefaults GetDefaults() const { return m_eDefaults; }
    tkeDefaults GetTapDefaults() const;

    // FALSE for a kind that is no preset.
    boolean_t IsDefaults(tkeDefaults kind) const;
    boolean_t IsTapDefaults(tkeDefaults kind) const;

    const trFields& GetFields() const { return m_rFields; }
    void SetFields(const trFields& fields) { m_rFields = fields; }
    const trTaps& GetTaps() const { return m_rTaps; }

    // All ignore null. The setters store the kind that the taps then match.
    void SetEvenFieldLumaTap(const int32_t* taps) { SetTaps(m_rTaps.evenFieldLuma, taps); }
    void SetOddFieldLumaTap(const int32_t* taps) { SetTaps(m_rTaps.oddFieldLuma, taps); }
    void SetChromaTap(const int32_t* taps) { SetTaps(m_rTaps.chroma, taps); }
    void GetEvenFieldLumaTap(int32_t* taps) const;
    void GetOddFieldLumaTap(int32_t* taps) const;
    void GetChromaTap(int32_t* taps) const;

    // The name, the kind, the fields and the taps. A failed read changes nothing.
    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;

private:
    void SetTaps(std::span<int32_t> group, const int32_t* taps);

    tkeDefaults m_eDefaults = keDefaultsNone;
    trFields m_rFields;
    trTaps m_rTaps;
};

// Owns its filters, one for each name. A null name is the empty name. Nothing records an error.
class KSCMPEGVideoEncoderFilterList {
public:
    KSCMPEGVideoEncoderFilterList() = default;
    KSCMPEGVideoEncoderFilterList(const KSCMPEGVideoEncoderFilterList&) = delete;
    KSCMPEGVideoEncoderFilterList& operator=(const KSCMPEGVideoEncoderFilterList&) = delete;
    virtual ~KSCMPEGVideoEncoderFilterList() { Clear(); }

    // On at first.
    boolean_t IsCaseSensitive() const { return m_bCaseSensitive; }
    void SetCaseSensitive(boolean_t sensitive) { m_bCaseSensitive = sensitive; }

    // Null when there is none. A filter keeps its address until it is removed.
    KSCMPEGVideoEncoderFilter* Find(const char* name) const { return At(FindIndex(name)); }
    KSCMPEGVideoEncoderFilter* GetFirst() const { return At(0); }
    uint32_t GetNumItems() const { return m_filters.Count(); }

    // Overwrites the filter of that name, or appends a copy; FALSE without memory.
    [[nodiscard]] boolean_t Add(const KSCMPEGVideoEncoderFilter& filter);

    // FALSE when there is no such filter.
    boolean_t Remove(const char* name) { return DeleteAt(FindIndex(name)); }
    boolean_t MoveToFront(const char* name) { return m_filters.Move(0, FindIndex(name)); }

    void Clear();

    // Each filter behind a tag word, then a zero word. Reading replaces the contents, and after a
    // failure the list holds the filters that were read whole.
    [[nodiscard]] boolean_t PutTo(KSCStream& stream) const;
    boolean_t GetFrom(KSCStream& stream);

private:
    friend class KSCMPEGVideoEncoderFilterListIterator;

    KSCMPEGVideoEncoderFilter* At(uint32_t index) const {
        return static_cast<KSCMPEGVideoEncoderFilter*>(m_filters.NthItem(index));
    }
    uint32_t FindIndex(const char* name) const;
    boolean_t DeleteAt(uint32_t index);

    KSCList m_filters;
    boolean_t m_bCaseSensitive = TRUE;
};

// The list may be null, and may change or go away during the walk.
class KSCMPEGVideoEncoderFilterListIterator : public KSCIterator {
public:
    explicit KSCMPEGVideoEncoderFilterListIterator(const KSCMPEGVideoEncoderFilterList* list)
        : m_iterator(list ? &list->m_filters : nullptr) {}
    explicit KSCMPEGVideoEncoderFilterListIterator(const KSCMPEGVideoEncoderFilterList& list)
        : m_iterator(list.m_filters) {}

    boolean_t Next() override { return m_iterator.Next(); }
    boolean_t Prev() override { return m_iterator.Prev(); }
    void Reset() override { m_iterator.Reset(); }
    boolean_t IsItemAvailable() const override { return m_iterator.IsItemAvailable(); }

    KSCMPEGVideoEncoderFilter* Item() const {
        return static_cast<KSCMPEGVideoEncoderFilter*>(m_iterator.Item());
    }

private:
    KSCListIterator m_iterator;
};
