/*
 * Defines the settings of a private stream 2: their defaults, how they are copied and compared,
 * and the packages they accept. The rest comes from the elementary stream settings they derive
 * from.
 */
#include "common/ksmpgpriv2set.h"

#include <new>

#include "common/ksstartcode.h"

namespace {

constexpr KSCMPEGBitRate gknRateDefault = KSCMPEGBitRate::FromBps(100'000);

}  // namespace

KSCMPEGStreamPrivate2Settings::KSCMPEGStreamPrivate2Settings()
    : KSCMPEGStreamElementarySettings(keCodePrivate2, keCodePrivate2) {
    SetPID(gknPIDDefault);
    SetBitRate(gknRateDefault);
    SetSTDBufferScale(FALSE);
    FixSTDBuffer(gknSTDBufferSize);
}

boolean_t KSCMPEGStreamPrivate2Settings::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGStreamElementarySettings>(*this, id);
}

// The caller owns the copy, and gets null when memory runs out.
KSCMPEGStreamPrivate2Settings* KSCMPEGStreamPrivate2Settings::Dup() const {
    return new (std::nothrow) KSCMPEGStreamPrivate2Settings(*this);
}

boolean_t KSCMPEGStreamPrivate2Settings::IsEqualTo(const KSCMPEGStreamSettings& other) const {
    return IsSame(*this, other);
}

// The package is tested first, so a refused one never reaches the base class and the settings keep
// their old package and speed.
boolean_t KSCMPEGStreamPrivate2Settings::SetPackage(tkePackage package, uint32_t speed) {
    return IsPackage(package, speed) &&
           KSCMPEGStreamElementarySettings::SetPackage(package, SpeedOrSingle(speed));
}

// The speed plays no part in the answer.
boolean_t KSCMPEGStreamPrivate2Settings::IsPackage(tkePackage package, uint32_t) const {
    return package == kePackageCustom || package == kePackageCDROM;
}

KSCMPEGStreamPrivate2Settings::tkeElementaryStreamType
KSCMPEGStreamPrivate2Settings::GetElementaryStreamType() const {
    return keStreamTypePrivatePES;
}
