/*
 * Describes an MPEG-1 system stream and fits it to, or tests it against, the Video CD, CD-i,
 * CD-ROM and custom packages. Setting a disc package first builds matching video and audio streams
 * on the side, then replaces the stream list, then sets the pack layout and total rate, and works
 * out the video rate last. The package tests read the same values back, though not all of them.
 * Saving and loading run the base class first, then the header, then the flag, and both must keep
 * that order.
 */
#include "common/ksmpg1sysset.h"

#include <algorithm>
#include <ostream>

#include "common/ksmpgaudioset.h"
#include "common/ksmpgvideoset.h"
#include "common/ksstream.h"

namespace {

constexpr uint32_t gknOverhead = 318;
constexpr uint32_t gknCSPSRateCap = 5'000'000;

// What a sector holds after the 12-byte pack header.
constexpr uint32_t gknSectorPacketSize = 2312;

constexpr uint32_t gknDiscVideoHeaderSize = 18;
constexpr uint32_t gknDiscAudioHeaderSize = 13;
constexpr uint32_t gknDiscSystemParameter2 = 20;
constexpr KSCMPEGTime gknDiscStartTime = KSCMPEGTime::FromTicks(36000);

}  // namespace

KSCMPEGStreamMPEG1SystemSettings::KSCMPEGStreamMPEG1SystemSettings() {
    SetDiscGeometry();
}

boolean_t KSCMPEGStreamMPEG1SystemSettings::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGStreamSystemSettings>(*this, id);
}

KSCMPEGStreamMPEG1SystemSettings* KSCMPEGStreamMPEG1SystemSettings::Dup() const {
    return DupWhole(*this);
}

boolean_t KSCMPEGStreamMPEG1SystemSettings::IsEqualTo(const KSCMPEGStreamSettings& other) const {
    return IsSame(*this, other);
}

bool KSCMPEGStreamMPEG1SystemSettings::operator==(
    const KSCMPEGStreamMPEG1SystemSettings& other) const {
    return KSCMPEGStreamSystemSettings::operator==(other) && m_header == other.m_header &&
           m_bMPEG1Flag == other.m_bMPEG1Flag;
}

uint32_t KSCMPEGStreamMPEG1SystemSettings::GetMPEGRevision() const {
    // A higher revision from the base class is kept; a lower one is raised to MPEG-1.
    return std::max(KSCMPEGStreamSystemSettings::GetMPEGRevision(), gknRevisionMPEG1);
}

uint32_t KSCMPEGStreamMPEG1SystemSettings::GetSystemLayerOverhead() const {
    return gknOverhead;
}

// ---- Packs and packets ----

uint32_t KSCMPEGStreamMPEG1SystemSettings::GetCSPSPacketSizeMin() const {
    return GetPacketSizeMinUpTo(gknCSPSRateCap);
}

boolean_t KSCMPEGStreamMPEG1SystemSettings::IsConstrainedParameters() const {
    return IsCSPS(GetCSPSPacketSizeMin());
}

void KSCMPEGStreamMPEG1SystemSettings::SetCDROMPack() {
    SetPackGeometry(gknSectorDataSize, gknSectorPacketSize);
}

boolean_t KSCMPEGStreamMPEG1SystemSettings::IsCDROMPack() const {
    // The packets only have to fill the space together, so one of 2312 bytes passes and so do two
    // of 1156, but two of 1150 do not. The product is taken in 64 bits so that huge sizes cannot
    // wrap round to 2312.
    return GetPackSize() == gknSectorDataSize && GetVideoPacketSize() == GetAudioPacketSize() &&
           uint64_t{GetVideoPacketSize()} * GetPacketsPerPack() == gknSectorPacketSize;
}

// Shared by the constructor and SetDiscPackage, so new settings already have the disc layout, and
// a layout changed since then is put back.
void KSCMPEGStreamMPEG1SystemSettings::SetDiscGeometry() {
    SetCDROMPack();
    SetVideoPacketHeaderSize(gknDiscVideoHeaderSize);
    SetAudioPacketHeaderSize(gknDiscAudioHeaderSize);
}

// ---- Packages ----

boolean_t KSCMPEGStreamMPEG1SystemSettings::SetPackage(tkePackage package, uint32_t speed) {
    // Settled once here, so that the speed check, the streams and the bit rate all work with one
    // value.
    speed = SpeedOrSingle(speed);
    switch (package) {
    case kePackageVideoCD:
    case kePackageCDI:
        return IsSpeedAllowed(package, speed) && SetDiscPackage(package, speed);
    case kePackageCDROM:
    case kePackageCustom:
        return KSCMPEGStreamSystemSettings::SetPackage(package, speed);
    default:
        return FALSE;
    }
}

// The first video and first audio stream serve as starting points, or default ones where there is
// none; further streams are dropped. The new list is built separately, so the old one stays as it
// was if either stream refuses the package.
bool KSCMPEGStreamMPEG1SystemSettings::SetDiscStreams(tkePackage package, uint32_t speed) {
    KSCMPEGStreamVideoSettings video;
    if (const auto* first = GetNthVideoSettings(0))
        video.Copy(*first);
    KSCMPEGStreamAudioSettings audio;
    if (const auto* first = GetNthAudioSettings(0))
        audio.Copy(*first);

    KSCMPEGStreamSettingsList streams;
    return video.SetPackage(package, speed) && audio.SetPackage(package, speed) &&
           streams.Add(video) && streams.Add(audio) && GetSettingsList().Copy(streams);
}

boolean_t KSCMPEGStreamMPEG1SystemSettings::SetDiscPackage(tkePackage package, uint32_t speed) {
    // Comes first, so that a refusal leaves the system settings below unchanged.
    if (!SetDiscStreams(package, speed))
        return FALSE;
    SetDiscGeometry();
    // Disc packages run at the raw sector rate, whereas IsPackage expects the lower-level data
    // rate constant for a CD-ROM.
    SetBitRate(RateAtSpeed(gknSectorRawRate, speed));
    SetSystemParameter1(0);
    SetSystemParameter2(gknDiscSystemParameter2);
    SetSystemInfoInsertionPeriod(0);
    SetSystemInfoInsertionPreceding({});
    SetStartTime(gknDiscStartTime);
    m_bMPEG1Flag = true;

    // The video rate depends on the package, so that is stored first.
    KSCMPEGStreamSystemSettings::SetPackage(package, speed);
    CalculateVideoBitRate();
    return TRUE;
}

boolean_t KSCMPEGStreamMPEG1SystemSettings::IsPackage(tkePackage package, uint32_t speed) const {
    speed = SpeedOrSingle(speed);
    // The streams have to fit whichever package is asked about, so this test comes before those of
    // the system layer.
    if (!GetSettingsList().IsPackage(package, speed))
        return FALSE;
    switch (package) {
    case kePackageVideoCD:
    case kePackageCDI:
        return IsSpeedAllowed(package, speed) && IsDiscFormat(speed);
    case kePackageCDROM:
        return IsCDROMPack() && GetBitRate() == RateAtSpeed(gknSectorDataRate, speed);
    default:
        return package == kePackageCustom;
    }
}

// Reads back what SetDiscPackage sets and also asks for constrained parameters. The start time,
// the two system parameters and m_bMPEG1Flag are not compared here, so they may be changed later.
bool KSCMPEGStreamMPEG1SystemSettings::IsDiscFormat(uint32_t speed) const {
    return IsConstrainedParameters() && IsCDROMPack() &&
           GetVideoPacketHeaderSize() == gknDiscVideoHeaderSize &&
           GetAudioPacketHeaderSize() == gknDiscAudioHeaderSize &&
           GetBitRate() == RateAtSpeed(gknSectorRawRate, speed) &&
           GetSystemInfoInsertionPeriod() == 0 && GetSystemInfoInsertionPreceding().IsEmpty();
}

// ---- Words and print form ----

boolean_t KSCMPEGStreamMPEG1SystemSettings::PutTo(KSCStream& stream) const {
    return KSCMPEGStreamSystemSettings::PutTo(stream) && m_header.PutEmbeddedTo(stream) &&
           stream.Put32(m_bMPEG1Flag);
}

boolean_t KSCMPEGStreamMPEG1SystemSettings::GetFrom(KSCStream& stream) {
    uint32_t flag = 0;
    // Reads in the order PutTo writes. A failure part way leaves m_bMPEG1Flag alone, but the base
    // settings or the header may already hold new values.
    if (!KSCMPEGStreamSystemSettings::GetFrom(stream) || !m_header.GetEmbeddedFrom(stream, *this) ||
        !stream.GetWord(flag))
        return FALSE;
    m_bMPEG1Flag = flag;
    return TRUE;
}

void KSCMPEGStreamMPEG1SystemSettings::Printf(std::ostream& out) const {
    out << "MPEG-1 System Stream Parameters {" << std::endl;
    KSCMPEGStreamSystemSettings::Printf(out);
    m_header.Printf(out);
    out << "}" << std::endl;
}
