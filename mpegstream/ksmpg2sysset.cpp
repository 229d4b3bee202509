/*
 * Describes MPEG-2 program and transport streams, with a common base class for what they share.
 * Each class saves, loads and compares its parent's part before its own, so the words in a saved
 * stream run from the most general class to the most specific. Only the custom and CD-ROM packages
 * are accepted. The common class tests the streams and the bit rate for them, and program streams
 * add a test of the pack layout.
 */
#include "common/ksmpg2sysset.h"

#include <algorithm>
#include <ostream>

#include "common/ksmpgsyntax.h"
#include "common/ksstream.h"

namespace {

constexpr uint32_t gknPacketHeaderSize = 28;
constexpr uint32_t gknProgramOverhead = 320;
constexpr uint32_t gknTransportOverhead = 420;
constexpr uint32_t gknCSPSRateCap = 4'500'000;

// With all the stuffing that it may have, and with that of a CD-ROM pack.
constexpr uint32_t gknPackHeaderSizeMax = gknPackHeaderSizeMPEG2 + gknPackStuffingMax;
// The two extra bytes are stuffing. With the 14-byte pack header of the standard this makes 16
// bytes.
constexpr uint32_t gknSectorPackHeaderSize = gknPackHeaderSizeMPEG2 + 2;

}  // namespace

// ---- What program and transport streams share ----

KSCMPEGStreamSystemMPEG2Settings::KSCMPEGStreamSystemMPEG2Settings() {
    SetVideoPacketHeaderSize(gknPacketHeaderSize);
    SetAudioPacketHeaderSize(gknPacketHeaderSize);
    // New settings start with these four kinds in the set. It is saved as a single mask word, and
    // loading replaces the whole set.
    for (const auto kind : {KSCMPEGAUType::keKindPictureI, KSCMPEGAUType::keKindPictureP,
                            KSCMPEGAUType::keKindPictureB, KSCMPEGAUType::keKindAudioFrame})
        m_accessUnits.Add(kind);
}

boolean_t KSCMPEGStreamSystemMPEG2Settings::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGStreamSystemSettings>(*this, keClassMPEGStreamSystemMPEG2Settings, id);
}

bool KSCMPEGStreamSystemMPEG2Settings::operator==(
    const KSCMPEGStreamSystemMPEG2Settings& other) const {
    return KSCMPEGStreamSystemSettings::operator==(other) &&
           m_uMPEG2Parameter == other.m_uMPEG2Parameter && m_bMPEG2Flag == other.m_bMPEG2Flag &&
           m_accessUnits == other.m_accessUnits;
}

uint32_t KSCMPEGStreamSystemMPEG2Settings::GetMPEGRevision() const {
    // Raises the base class's answer to at least MPEG-2, so the streams inside cannot bring the
    // result down to MPEG-1.
    return std::max(KSCMPEGStreamSystemSettings::GetMPEGRevision(), gknRevisionMPEG2);
}

boolean_t KSCMPEGStreamSystemMPEG2Settings::SetPackage(tkePackage package, uint32_t speed) {
    // The package is tested first, so Video CD and CD-i are refused before the base class can
    // change anything.
    return (package == kePackageCustom || package == kePackageCDROM) &&
           KSCMPEGStreamSystemSettings::SetPackage(package, speed);
}

boolean_t KSCMPEGStreamSystemMPEG2Settings::IsPackage(tkePackage package, uint32_t speed) const {
    speed = SpeedOrSingle(speed);
    if (!GetSettingsList().IsPackage(package, speed))
        return FALSE;
    // Only the rate is tested here. The pack layout is left to KSCMPEGStreamMPEG2ProgramSettings,
    // which calls this method first.
    if (package == kePackageCDROM)
        return GetBitRate() == RateAtSpeed(gknSectorDataRate, speed);
    // A custom package asks nothing beyond what the streams have already passed; other packages
    // fail here.
    return package == kePackageCustom;
}

boolean_t KSCMPEGStreamSystemMPEG2Settings::PutTo(KSCStream& stream) const {
    return KSCMPEGStreamSystemSettings::PutTo(stream) &&
           stream.PutWords({m_uMPEG2Parameter, m_bMPEG2Flag, m_accessUnits.GetMask()});
}

boolean_t KSCMPEGStreamSystemMPEG2Settings::GetFrom(KSCStream& stream) {
    // The three words are read together before any is stored, so a short stream leaves these
    // members alone, although the base part has been loaded by then.
    uint32_t words[3];
    if (!KSCMPEGStreamSystemSettings::GetFrom(stream) || !stream.GetWords(words))
        return FALSE;
    // The names follow the order of the words in PutTo; change both together.
    const auto [parameter, flag, accessUnits] = words;
    m_uMPEG2Parameter = parameter;
    m_bMPEG2Flag = flag;
    m_accessUnits.SetMask(accessUnits);
    return TRUE;
}

// ---- Program streams ----

KSCMPEGStreamMPEG2ProgramSettings::KSCMPEGStreamMPEG2ProgramSettings() {
    // Packs and packets may both vary until a fixed layout is set, for instance by SetCDROMPack.
    SetPackGeometry(gknSizeVariable, gknSizeVariable);
}

boolean_t KSCMPEGStreamMPEG2ProgramSettings::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGStreamSystemMPEG2Settings>(*this, id);
}

KSCMPEGStreamMPEG2ProgramSettings* KSCMPEGStreamMPEG2ProgramSettings::Dup() const {
    return DupWhole(*this);
}

boolean_t KSCMPEGStreamMPEG2ProgramSettings::IsEqualTo(const KSCMPEGStreamSettings& other) const {
    return IsSame(*this, other);
}

bool KSCMPEGStreamMPEG2ProgramSettings::operator==(
    const KSCMPEGStreamMPEG2ProgramSettings& other) const {
    return KSCMPEGStreamSystemMPEG2Settings::operator==(other) && m_header == other.m_header &&
           m_bDirectory == other.m_bDirectory;
}

uint32_t KSCMPEGStreamMPEG2ProgramSettings::GetSystemLayerOverhead() const {
    return gknProgramOverhead;
}

uint32_t KSCMPEGStreamMPEG2ProgramSettings::GetCSPSPacketSizeMin() const {
    // The cap here is 4,500,000, against 5,000,000 for MPEG-1 system streams, though both go
    // through the same helper.
    return GetPacketSizeMinUpTo(gknCSPSRateCap);
}

boolean_t KSCMPEGStreamMPEG2ProgramSettings::IsConstrainedParameters() const {
    return IsCSPS(GetCSPSPacketSizeMin());
}

void KSCMPEGStreamMPEG2ProgramSettings::SetCDROMPack() {
    // One packet takes all that the pack header and its two stuffing bytes leave. With 2324 bytes
    // in a sector and a 16-byte header, that is 2308.
    SetPackGeometry(gknSectorDataSize, gknSectorDataSize - gknSectorPackHeaderSize);
}

// Accepts any amount of stuffing a pack header may have, not just the two bytes that SetCDROMPack
// leaves. What the packets do not fill must be at least a bare header and at most a fully stuffed
// one. With a 14-byte header, up to 7 bytes of stuffing and a 2324-byte sector, packets adding up
// to 2303 to 2310 bytes pass.
boolean_t KSCMPEGStreamMPEG2ProgramSettings::IsCDROMPack() const {
    const uint64_t packets = uint64_t{GetVideoPacketSize()} * GetPacketsPerPack();
    return GetPackSize() == gknSectorDataSize && GetVideoPacketSize() == GetAudioPacketSize() &&
           packets + gknPackHeaderSizeMPEG2 <= gknSectorDataSize &&
           packets + gknPackHeaderSizeMax >= gknSectorDataSize;
}

boolean_t KSCMPEGStreamMPEG2ProgramSettings::IsPackage(tkePackage package, uint32_t speed) const {
    // Only a CD-ROM needs the sector layout; a custom package passes with any.
    return KSCMPEGStreamSystemMPEG2Settings::IsPackage(package, speed) &&
           (package != kePackageCDROM || IsCDROMPack());
}

boolean_t KSCMPEGStreamMPEG2ProgramSettings::PutTo(KSCStream& stream) const {
    return KSCMPEGStreamSystemMPEG2Settings::PutTo(stream) && m_header.PutEmbeddedTo(stream) &&
           stream.Put32(m_bDirectory);
}

boolean_t KSCMPEGStreamMPEG2ProgramSettings::GetFrom(KSCStream& stream) {
    // Read into a local first, so m_bDirectory changes only once everything has been read.
    uint32_t directory = 0;
    if (!KSCMPEGStreamSystemMPEG2Settings::GetFrom(stream) ||
        !m_header.GetEmbeddedFrom(stream, *this) || !stream.GetWord(directory))
        return FALSE;
    m_bDirectory = directory;
    return TRUE;
}

void KSCMPEGStreamMPEG2ProgramSettings::Printf(std::ostream& out) const {
    out << "MPEG-2 Program Stream Parameters {" << std::endl;
    KSCMPEGStreamSystemMPEG2Settings::Printf(out);
    out << "Program Stream Directory: " << (m_bDirectory ? "on" : "off") << std::endl;
    m_header.Printf(out);
    out << "}" << std::endl;
}

// ---- Transport streams ----

KSCMPEGStreamMPEG2TransportSettings::KSCMPEGStreamMPEG2TransportSettings() {
    // Only the pack size is fixed, at one transport packet; the size of the packets carried in it
    // stays variable.
    SetPackGeometry(gknPacketSize, gknSizeVariable);
}

boolean_t KSCMPEGStreamMPEG2TransportSettings::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGStreamSystemMPEG2Settings>(*this, id);
}

KSCMPEGStreamMPEG2TransportSettings* KSCMPEGStreamMPEG2TransportSettings::Dup() const {
    return DupWhole(*this);
}

boolean_t KSCMPEGStreamMPEG2TransportSettings::IsEqualTo(const KSCMPEGStreamSettings& other) const {
    return IsSame(*this, other);
}

bool KSCMPEGStreamMPEG2TransportSettings::operator==(
    const KSCMPEGStreamMPEG2TransportSettings& other) const {
    return KSCMPEGStreamSystemMPEG2Settings::operator==(other) &&
           m_uTransportStreamID == other.m_uTransportStreamID && m_uSyncByte == other.m_uSyncByte &&
           m_uNetworkPID == other.m_uNetworkPID && m_uProgramNumber == other.m_uProgramNumber &&
           m_uProgramMapPID == other.m_uProgramMapPID && m_uPCRPID == other.m_uPCRPID;
}

uint32_t KSCMPEGStreamMPEG2TransportSettings::GetSystemLayerOverhead() const {
    return gknTransportOverhead;
}

boolean_t KSCMPEGStreamMPEG2TransportSettings::PutTo(KSCStream& stream) const {
    // The fourth word, the program count, is not used by GetFrom but must stay in its place, or
    // the three words after it would be read into the wrong members.
    return KSCMPEGStreamSystemMPEG2Settings::PutTo(stream) &&
           stream.PutWords({m_uTransportStreamID, m_uSyncByte, m_uNetworkPID, GetNumPrograms(),
                            m_uProgramNumber, m_uProgramMapPID, m_uPCRPID});
}

boolean_t KSCMPEGStreamMPEG2TransportSettings::GetFrom(KSCStream& stream) {
    // As many words as PutTo writes for this class, read in one go so that the identifiers are
    // either all replaced or all kept.
    uint32_t words[7];
    if (!KSCMPEGStreamSystemMPEG2Settings::GetFrom(stream) || !stream.GetWords(words))
        return FALSE;
    // One program is read, whatever their count says.
    const auto [id, syncByte, networkPID, programs, programNumber, mapPID, pcrPID] = words;
    m_uTransportStreamID = id;
    // Keeps only the low eight bits, so a stored 0x147 would become 0x47.
    m_uSyncByte = static_cast<uint8_t>(syncByte);
    m_uNetworkPID = networkPID;
    m_uProgramNumber = programNumber;
    m_uProgramMapPID = mapPID;
    m_uPCRPID = pcrPID;
    return TRUE;
}

void KSCMPEGStreamMPEG2TransportSettings::Printf(std::ostream& out) const {
    out << "MPEG-2 Transport Stream Parameters {" << std::endl;
    KSCMPEGStreamSystemMPEG2Settings::Printf(out);
    out << "}" << std::endl;
}
