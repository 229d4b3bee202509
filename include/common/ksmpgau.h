// Access units: their kinds, and the record with which a parser announces one.
#pragma once

#include "common/ksmpgtime.h"
#include "common/kstypes.h"

class KSCMPEGStreamElementary;

// A set of access-unit kinds; bit n of the mask stands for kind n.
class KSCMPEGAUType {
public:
    // A unit can be of several: an I picture may begin with a sequence header and a group header.
    enum teKind : int32_t {
        keKindPictureI = 0,
        keKindPictureP,
        keKindPictureB,
        keKindPictureD,
        keKindSequenceHeader,
        keKindGroup,
        keKindSequenceEnd,
        keKindUserData,
        keKindPrivateData,
        keKindAudioFrame,
        keKindCount,
    };

    static constexpr uint32_t MaskOf(teKind kind) { return 1u << kind; }

    KSCMPEGAUType() = default;
    explicit KSCMPEGAUType(uint32_t mask) : m_uMask(mask) {}
    KSCMPEGAUType(const KSCMPEGAUType&) = default;
    KSCMPEGAUType& operator=(const KSCMPEGAUType&) = default;
    virtual ~KSCMPEGAUType() = default;

    uint32_t GetMask() const { return m_uMask; }
    void SetMask(uint32_t mask) { m_uMask = mask; }

    void Add(teKind kind) { m_uMask |= MaskOf(kind); }
    bool Contains(teKind kind) const { return (m_uMask & MaskOf(kind)) != 0; }
    bool IsEmpty() const { return m_uMask == 0; }

    bool operator==(const KSCMPEGAUType& other) const { return m_uMask == other.m_uMask; }

private:
    uint32_t m_uMask = 0;
};

class KSCMPEGAUDescriptor : public KSCMPEGAUType {
public:
    // Back to a new descriptor, except that the two times keep their flag bytes.
    void Reset();
    void Copy(const KSCMPEGAUDescriptor& other) { *this = other; }

    // Borrowed.
    KSCMPEGStreamElementary* GetStream() const { return m_pStream; }
    void SetStream(KSCMPEGStreamElementary* stream) { m_pStream = stream; }

    // Of the unit's first byte in its elementary stream.
    uint64_t GetPosition() const { return m_uPosition; }
    void SetPosition(uint64_t position) { m_uPosition = position; }

    // In bytes.
    uint32_t GetSize() const { return m_uSize; }
    void SetSize(uint32_t size) { m_uSize = size; }

    // The parsers announce one unit at a time, and so set this to 1.
    uint32_t GetUnitCount() const { return m_uUnitCount; }
    void SetUnitCount(uint32_t count) { m_uUnitCount = count; }

    const KSCMPEGTime& GetPTS() const { return m_pts; }
    void SetPTS(const KSCMPEGTime& time) { m_pts = time; }
    const KSCMPEGTime& GetDTS() const { return m_dts; }
    void SetDTS(const KSCMPEGTime& time) { m_dts = time; }

    // A word that travels with the unit; the library only resets and copies it.
    uint32_t GetTag() const { return m_uTag; }
    void SetTag(uint32_t tag) { m_uTag = tag; }

private:
    static constexpr uint32_t gknTagDefault = 3;

    KSCMPEGStreamElementary* m_pStream = nullptr;
    uint64_t m_uPosition = 0;
    uint32_t m_uSize = 0;
    uint32_t m_uUnitCount = 0;
    KSCMPEGTime m_pts;
    KSCMPEGTime m_dts;
    uint32_t m_uTag = gknTagDefault;
};
