#include "api/kstkgop.h"

#include "apiutil/kstkwrap.h"
#include "common/ksgop.h"
#include "common/ksmpgvideoset.h"

using GOP = KSTKCMPEGVideoEncoderGOP;

GOP::KSTKCMPEGVideoEncoderGOP() : m_pGOP(kclNewOrFail<KSCMPEGVideoEncoderGOP>()) {}

GOP::KSTKCMPEGVideoEncoderGOP(const GOP& other) : GOP(other.Values()) {}

GOP::KSTKCMPEGVideoEncoderGOP(const KSCMPEGVideoEncoderGOP& gop)
    : m_pGOP(kclNewOrFail<KSCMPEGVideoEncoderGOP>(gop)) {}

GOP::~KSTKCMPEGVideoEncoderGOP() = default;

void GOP::Copy(const GOP& other) {
    if (m_pGOP)
        m_pGOP->Copy(other.Values());
}

GOP& GOP::operator=(const GOP& other) {
    Copy(other);
    return *this;
}

KSCMPEGVideoEncoderGOP& GOP::Values() const {
    return kclObjectOrBlank<KSCMPEGVideoEncoderGOP>(Handle());
}

KSCMPEGVideoEncoderGOP& GOP::ValuesByHand() {
    KSCMPEGVideoEncoderGOP& values = Values();
    values.defaults = KSCMPEGVideoEncoderGOP::keDefaultsNone;
    return values;
}

void GOP::SetDefaults(tkeGOPDefaults kind, const KSTKCMPEGStreamVideoSettings& settings) {
    Values().SetDefaults(static_cast<KSCMPEGVideoEncoderGOP::tkeDefaults>(kind),
                         kclSettingsOf<KSCMPEGStreamVideoSettings>(settings));
}

void GOP::ResetDefaults(const KSTKCMPEGStreamVideoSettings& settings) {
    SetDefaults(GetDefaults(), settings);
}

tkeGOPDefaults GOP::GetDefaults() const {
    return static_cast<tkeGOPDefaults>(Values().defaults);
}

void GOP::SetGOPSize(unsigned int pictures) {
    ValuesByHand().size = pictures;
}

unsigned int GOP::GetGOPSize() const {
    return Values().size;
}

void GOP::SetGOPIntraDistance(unsigned int pictures) {
    ValuesByHand().intraDistance = pictures;
}

unsigned int GOP::GetGOPIntraDistance() const {
    return Values().intraDistance;
}

void GOP::SetGOPReferenceDistance(unsigned int pictures) {
    ValuesByHand().referenceDistance = pictures;
}

unsigned int GOP::GetGOPReferenceDistance() const {
    return Values().referenceDistance;
}

void GOP::SetGOPRepeatInterval(unsigned int groups) {
    ValuesByHand().repeatInterval = groups;
}

unsigned int GOP::GetGOPRepeatInterval() const {
    return Values().repeatInterval;
}
