// The system header of an MPEG-1 system stream or an MPEG-2 program stream.
#pragma once

#include <iosfwd>
#include <vector>

#include "common/ksbits.h"
#include "common/ksmpgbitrate.h"
#include "common/ksmpgelemset.h"
#include "common/ksobject.h"

class KSCMPEGStreamSystemSettings;

// When there is no memory for its stream entries, it has none.
class KSCMPEGSystemHeaderSettings : public KSCPersistent {
public:
    static constexpr uint32_t gknVideoBoundMax = 16;
    static constexpr uint32_t gknAudioBoundMax = 32;

    // The bytes after header_length: a fixed part, then an entry for each stream.
    static constexpr uint32_t gknFixedSize = 6;
    static constexpr uint32_t gknEntrySize = 3;

    KSCMPEGSystemHeaderSettings() = default;
    KSCMPEGSystemHeaderSettings(const KSCMPEGSystemHeaderSettings& other) { Copy(other); }
    KSCMPEGSystemHeaderSettings(const uint8_t* body, uint32_t length);
    KSCMPEGSystemHeaderSettings& operator=(const KSCMPEGSystemHeaderSettings& other);

    // The two stream bounds and the four flags; neither the rate bound nor the entries.
    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;
    virtual void Printf(std::ostream& out) const;

    // The words of a header inside `owner`: only the lock flags, since `UpdateFrom` gives the rest.
    boolean_t PutEmbeddedTo(KSCStream& stream) const;
    boolean_t GetEmbeddedFrom(KSCStream& stream, const KSCMPEGStreamSystemSettings& owner);

    // The entries are copied, but not compared.
    bool operator==(const KSCMPEGSystemHeaderSettings& other) const;
    void Copy(const KSCMPEGSystemHeaderSettings& other);

    // `body` is the bytes after header_length. Too few of them only remove the entries.
    void GetFromHeader(const uint8_t* body, uint32_t length);

    // Writes the header from its start code to the end of its fixed part: the rate bound, the
    // stream bounds and the flags as they stand, and a header_length for `entryCount` entries,
    // which `PutEntry` writes next. `packetRateRestricted` is MPEG-2's flag; MPEG-1 reserves the
    // bit, as a 1.
    void PutHeader(KSCBitWriter& bits, uint32_t entryCount, bool packetRateRestricted) const;
    static void PutEntry(KSCBitWriter& bits, uint32_t streamID, bool scale, uint32_t units);

    // Sets everything but the lock flags and the entries. Null changes nothing.
    void UpdateFrom(const KSCMPEGStreamSystemSettings* settings);

    // Replaces the entries and the two stream bounds with those of these streams.
    void SetStreamSettings(const KSCMPEGStreamElementarySettings* const* settings, uint32_t count);

    // Borrowed until the entries are replaced; null beyond the last.
    const KSCMPEGStreamElementarySTDSettings* GetStreamSettings(uint32_t n) const;
    uint32_t GetNumStreams() const { return static_cast<uint32_t>(m_entries.size()); }

    // The header's 16 bits from audio_bound to video_bound.
    uint16_t GetSystemHeaderFlags() const;

    const KSCMPEGBitRate& GetRateBound() const { return m_rFields.rateBound; }
    void SetRateBound(const KSCMPEGBitRate& bound) { m_rFields.rateBound = bound; }
    uint32_t GetVideoBound() const { return m_rFields.videoBound; }
    void SetVideoBound(uint32_t count) { m_rFields.videoBound = count; }
    uint32_t GetAudioBound() const { return m_rFields.audioBound; }
    void SetAudioBound(uint32_t count) { m_rFields.audioBound = count; }
    boolean_t GetFixedFlag() const { return m_rFields.fixed; }
    void SetFixedFlag(boolean_t flag) { m_rFields.fixed = flag; }
    boolean_t GetCSPSFlag() const { return m_rFields.csps; }
    void SetCSPSFlag(boolean_t flag) { m_rFields.csps = flag; }
    boolean_t GetSystemVideoLockFlag() const { return m_rFields.videoLock; }
    void SetSystemVideoLockFlag(boolean_t flag) { m_rFields.videoLock = flag; }
    boolean_t GetSystemAudioLockFlag() const { return m_rFields.audioLock; }
    void SetSystemAudioLockFlag(boolean_t flag) { m_rFields.audioLock = flag; }

private:
    struct trFields {
        KSCMPEGBitRate rateBound;
        uint32_t videoBound = 0;
        uint32_t audioBound = 0;
        bool fixed = true;
        bool csps = true;
        bool videoLock = true;
        bool audioLock = true;

        bool operator==(const trFields&) const = default;
    };

    void ResetEntries(uint32_t count);

    trFields m_rFields;
    std::vector<KSCMPEGStreamElementarySTDSettings> m_entries;
};
