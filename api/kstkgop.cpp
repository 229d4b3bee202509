#include "api/kstkgop.h"

#include "apiutil/kstkwrap.h"
#include "common/ksgop.h"
#include "common/ksmpgvideoset.h"

KSTKCMPEGVideoEncoderGOP::KSTKCMPEGVideoEncoderGOP()
    : m_pGOP(kclNewOrFail<KSCMPEGVideoEncoderGOP>()) {}

KSTKCMPEGVideoEncoderGOP::KSTKCMPEGVideoEncoderGOP(const KSTKCMPEGVideoEncoderGOP& other)
    : KSTKCMPEGVideoEncoderGOP(other.Values()) {}

KSTKCMPEGVideoEncoderGOP::KSTKCMPEGVideoEncoderGOP(const KSCMPEGVideoEncoderGOP& gop)
    : m_pGOP(kclNewOrFail<KSCMPEGVideoEncoderGOP>(gop)) {}

KSTKCMPEGVideoEncoderGOP::~KSTKCMPEGVideoEncoderGOP() = default;

void KSTKCMPEGVideoEncoderGOP::Copy(const KSTKCMPEGVideoEncoderGOP& other) {
    if (m_pGOP)
        m_pGOP->Copy(other.Values());
}

KSTKCMPEGVideoEncoderGOP& KSTKCMPEGVideoEncoderGOP::operator=(
    const KSTKCMPEGVideoEncoderGOP& other) {
    Copy(other);
    return *this;
}

KSCMPEGVideoEncoderGOP& KSTKCMPEGVideoEncoderGOP::Values() const {
    return kclObjectOrBlank<KSCMPEGVideoEncoderGOP>(Handle());
}

KSCMPEGVideoEncoderGOP& KSTKCMPEGVideoEncoderGOP::ValuesByHand() {
    KSCMPEGVideoEncoderGOP& values = Values();
    values.defaults = KSCMPEGVideoEncoderGOP::keDefaultsNone;
    return values;
}

void KSTKCMPEGVideoEncoderGOP::SetDefaults(tkeGOPDefaults kind,
                                           const KSTKCMPEGStreamVideoSettings& settings) {
    Values().SetDefaults(static_cast<KSCMPEGVideoEncoderGOP::tkeDefaults>(kind),
                         kclSettingsOf<KSCMPEGStreamVideoSettings>(settings));
}

void KSTKCMPEGVideoEncoderGOP::ResetDefaults(const KSTKCMPEGStreamVideoSettings& settings) {
    SetDefaults(GetDefaults(), settings);
}

tkeGOPDefaults KSTKCMPEGVideoEncoderGOP::GetDefaults() const {
    return static_cast<tkeGOPDefaults>(Values().defaults);
}

void KSTKCMPEGVideoEncoderGOP::SetGOPSize(unsigned int pictures) {
    ValuesByHand().size = pictures;
}

unsigned int KSTKCMPEGVideoEncoderGOP::GetGOPSize() const {
    return Values().size;
}

void KSTKCMPEGVideoEncoderGOP::SetGOPIntraDistance(unsigned int pictures) {
    ValuesByHand().intraDistance = pictures;
}

unsigned int KSTKCMPEGVideoEncoderGOP::GetGOPIntraDistance() const {
    return Values().intraDistance;
}

void KSTKCMPEGVideoEncoderGOP::SetGOPReferenceDistance(unsigned int pictures) {
    ValuesByHand().referenceDistance = pictures;
}

unsigned int KSTKCMPEGVideoEncoderGOP::GetGOPReferenceDistance() const {
    return Values().referenceDistance;
}

void KSTKCMPEGVideoEncoderGOP::SetGOPRepeatInterval(unsigned int groups) {
    ValuesByHand().repeatInterval = groups;
}

unsigned int KSTKCMPEGVideoEncoderGOP::GetGOPRepeatInterval() const {
    return Values().repeatInterval;
}
