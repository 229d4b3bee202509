/*
 * Converts the MPEG system header between its bits in a stream, words in a KSCStream and the
 * fields in m_rFields, with one entry per listed stream in m_entries. GetFromHeader reads the bits
 * that follow the start code and length, while PutHeader and PutEntry write them with both in
 * front. UpdateFrom and SetStreamSettings derive the fields from stream settings instead. The
 * saved words leave out the rate bound and the entries, and the embedded form saves just the two
 * lock flags and takes the rest from its owner.
 */
#include "common/ksmpgsyshdr.h"

#include <algorithm>
#include <ostream>

#include "common/ksalloc.h"
#include "common/ksbits.h"
#include "common/ksbyteorder.h"
#include "common/ksmpgheaders.h"
#include "common/ksmpgsysset.h"
#include "common/ksstartcode.h"
#include "common/ksstream.h"

KSCMPEGSystemHeaderSettings::KSCMPEGSystemHeaderSettings(const uint8_t* body, uint32_t length) {
    GetFromHeader(body, length);
}

KSCMPEGSystemHeaderSettings& KSCMPEGSystemHeaderSettings::operator=(
    const KSCMPEGSystemHeaderSettings& other) {
    Copy(other);
    return *this;
}

void KSCMPEGSystemHeaderSettings::Copy(const KSCMPEGSystemHeaderSettings& other) {
    m_rFields = other.m_rFields;
    // If the entries cannot be allocated, the list is emptied rather than left partly copied. The
    // fields are copied either way.
    if (!kclTryAlloc([&] { m_entries = other.m_entries; }))
        m_entries.clear();
}

bool KSCMPEGSystemHeaderSettings::operator==(const KSCMPEGSystemHeaderSettings& other) const {
    // The entries take no part, so headers that list different streams can still be equal.
    return m_rFields == other.m_rFields;
}

void KSCMPEGSystemHeaderSettings::ResetEntries(uint32_t count) {
    m_entries.clear();
    // If this fails the list stays empty, so callers must loop over m_entries.size() and not over
    // the count they asked for.
    kclTryAlloc([&] { m_entries.resize(count); });
}

const KSCMPEGStreamElementarySTDSettings* KSCMPEGSystemHeaderSettings::GetStreamSettings(
    uint32_t n) const {
    return n < m_entries.size() ? &m_entries[n] : nullptr;
}

// ---- From settings ----

void KSCMPEGSystemHeaderSettings::UpdateFrom(const KSCMPEGStreamSystemSettings* settings) {
    if (!settings)
        return;
    const KSCMPEGStreamSettingsList& streams = settings->GetSettingsList();
    m_rFields.fixed = !settings->GetBitRate().IsVariable();
    // With a variable rate the mux rate bound takes the place of the rate itself.
    m_rFields.rateBound = m_rFields.fixed ? settings->GetBitRate() : settings->GetMuxRateBound();
    m_rFields.csps = settings->IsConstrainedParameters();
    // The counts are stored uncapped here; GetSystemHeaderFlags limits them when the header is
    // written.
    m_rFields.videoBound = streams.GetNumItemsOfType(KSCMPEGStreamSettings::keTypeVideo);
    m_rFields.audioBound = streams.GetNumItemsOfType(KSCMPEGStreamSettings::keTypeAudio);
}

void KSCMPEGSystemHeaderSettings::SetStreamSettings(
    const KSCMPEGStreamElementarySettings* const* settings, uint32_t count) {
    // The array must hold count valid pointers. The bounds below are counted from it and not from
    // m_entries, so they are right even if the entries could not be allocated.
    ResetEntries(count);
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].Copy(*settings[i]);

    const auto countOf = [&](KSCMPEGStreamSettings::tkeType type) {
        return static_cast<uint32_t>(std::count_if(
            settings, settings + count, [&](const auto* one) { return one->GetType() == type; }));
    };
    m_rFields.videoBound = std::min(countOf(KSCMPEGStreamSettings::keTypeVideo), gknVideoBoundMax);
    m_rFields.audioBound = std::min(countOf(KSCMPEGStreamSettings::keTypeAudio), gknAudioBoundMax);
}

// ---- The header in a stream (ISO 11172-1, 2.4.3.2) ----

void KSCMPEGSystemHeaderSettings::GetFromHeader(const uint8_t* body, uint32_t length) {
    // The old entries go even if the body turns out too short, while the fields then keep their
    // earlier values.
    m_entries.clear();
    if (!body || length < gknFixedSize)
        return;

    KSCBitReader bits(body, length);
    bits.Skip(1);  // marker
    m_rFields.rateBound.SetUnits(bits.Read(22));
    bits.Skip(1);  // marker
    m_rFields.audioBound = bits.Read(6);
    m_rFields.fixed = bits.ReadFlag();
    m_rFields.csps = bits.ReadFlag();
    m_rFields.audioLock = bits.ReadFlag();
    m_rFields.videoLock = bits.ReadFlag();
    bits.Skip(1);  // marker
    m_rFields.videoBound = bits.Read(5);
    bits.Skip(8);  // reserved_byte

    // The reads above take 48 bits, or 6 bytes, and an entry takes 8 + 2 + 1 + 13 = 24 bits, or 3
    // bytes. A body of 12 bytes thus gives (12 - 6) / 3 = 2 entries; a shorter remainder is
    // ignored.
    ResetEntries((length - gknFixedSize) / gknEntrySize);
    for (KSCMPEGStreamElementarySTDSettings& entry : m_entries) {
        entry.SetStreamID(bits.Read(8));
        bits.Skip(2);  // '11'
        entry.SetSTDBufferScale(bits.ReadFlag());
        entry.SetSTDBufferSizeBoundUnits(bits.Read(13));
    }
}

// ISO 11172-1, 2.4.3.2; ISO 13818-1, 2.5.3.5
void KSCMPEGSystemHeaderSettings::PutHeader(KSCBitWriter& bits, uint32_t entryCount,
                                            bool packetRateRestricted) const {
    bits.Write(32, kclStartCodeWord(keCodeSystemHeader));
    // The length does not count the start code or itself: two entries give 6 + 3 * 2 = 12. The
    // caller must follow up with exactly entryCount calls of PutEntry.
    bits.Write(16, gknFixedSize + gknEntrySize * entryCount);
    kclMuxRateEncode(bits, m_rFields.rateBound.GetUnits());
    bits.Write(16, GetSystemHeaderFlags());
    // This flag and the seven ones fill the byte that GetFromHeader skips, so the flag is not read
    // back.
    bits.WriteFlag(packetRateRestricted);
    bits.WriteOnes(7);  // reserved
}

void KSCMPEGSystemHeaderSettings::PutEntry(KSCBitWriter& bits, uint32_t streamID, bool scale,
                                           uint32_t units) {
    bits.Write(8, streamID);
    bits.WriteOnes(2);  // '11'
    bits.WriteFlag(scale);
    // The field has 13 bits, so units can be 8191 at most.
    bits.Write(13, units);
}

uint16_t KSCMPEGSystemHeaderSettings::GetSystemHeaderFlags() const {
    uint8_t bytes[sizeof(uint16_t)] = {};
    KSCBitWriter bits(bytes);
    // The fields add up to 16 bits, and the big-endian load makes the first one written the
    // highest. One audio stream, one video stream and only the CSPS flag set give 0x0521. The caps
    // keep a large count within its own bits.
    bits.Write(6, std::min(m_rFields.audioBound, gknAudioBoundMax));
    bits.WriteFlag(m_rFields.fixed);
    bits.WriteFlag(m_rFields.csps);
    bits.WriteFlag(m_rFields.audioLock);
    bits.WriteFlag(m_rFields.videoLock);
    bits.WriteOnes(1);
    bits.Write(5, std::min(m_rFields.videoBound, gknVideoBoundMax));
    return kclLoadBE16(bytes);
}

// ---- Words and print form ----

boolean_t KSCMPEGSystemHeaderSettings::PutTo(KSCStream& stream) const {
    // GetFrom must take the words in this same order, with video before audio, unlike the header
    // bits, where audio comes first.
    return stream.PutWords({m_rFields.videoBound, m_rFields.audioBound, m_rFields.fixed,
                            m_rFields.csps, m_rFields.videoLock, m_rFields.audioLock});
}

boolean_t KSCMPEGSystemHeaderSettings::GetFrom(KSCStream& stream) {
    uint32_t words[6];
    // The words land in a local array first, so a failed read leaves the fields untouched.
    if (!stream.GetWords(words))
        return FALSE;
    const auto [videoBound, audioBound, fixed, csps, videoLock, audioLock] = words;
    m_rFields.videoBound = videoBound;
    m_rFields.audioBound = audioBound;
    m_rFields.fixed = fixed;
    m_rFields.csps = csps;
    m_rFields.videoLock = videoLock;
    m_rFields.audioLock = audioLock;
    return TRUE;
}

boolean_t KSCMPEGSystemHeaderSettings::PutEmbeddedTo(KSCStream& stream) const {
    return stream.PutWords({m_rFields.videoLock, m_rFields.audioLock});
}

boolean_t KSCMPEGSystemHeaderSettings::GetEmbeddedFrom(KSCStream& stream,
                                                       const KSCMPEGStreamSystemSettings& owner) {
    uint32_t words[2];
    if (!stream.GetWords(words))
        return FALSE;
    const auto [videoLock, audioLock] = words;
    m_rFields.videoLock = videoLock;
    m_rFields.audioLock = audioLock;
    // UpdateFrom does not touch the lock flags just read. The owner must already have its rate and
    // its streams, since the other fields are derived from them.
    UpdateFrom(&owner);
    return TRUE;
}

void KSCMPEGSystemHeaderSettings::Printf(std::ostream& out) const {
    out << "system_header {" << std::endl;
    out << "video_bound=" << GetVideoBound() << std::endl;
    out << "audio_bound=" << GetAudioBound() << std::endl;
    out << "fixed_flag=" << GetFixedFlag() << std::endl;
    out << "CSPS_flag=" << GetCSPSFlag() << std::endl;
    out << "system_video_lock_flag=" << GetSystemVideoLockFlag() << std::endl;
    out << "system_audio_lock_flag=" << GetSystemAudioLockFlag() << std::endl;
    out << "}" << std::endl;
}
