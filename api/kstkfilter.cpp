#include "api/kstkfilter.h"

#include "apiutil/kstkwrap.h"
#include "common/ksvidfilter.h"

KSTKCMPEGVideoEncoderFilter::KSTKCMPEGVideoEncoderFilter(tkeDefaults kind)
    : m_pFilter(kclNewOrFail<KSCMPEGVideoEncoderFilter>(
          static_cast<KSCMPEGVideoEncoderFilter::tkeDefaults>(kind))) {}

KSTKCMPEGVideoEncoderFilter::KSTKCMPEGVideoEncoderFilter(const KSTKCMPEGVideoEncoderFilter& other)
    : m_pFilter(kclNewOrFail<KSCMPEGVideoEncoderFilter>(
          kclObjectOrBlank<KSCMPEGVideoEncoderFilter>(other.Handle()))) {}

KSTKCMPEGVideoEncoderFilter& KSTKCMPEGVideoEncoderFilter::operator=(
    const KSTKCMPEGVideoEncoderFilter& other) {
    if (m_pFilter)
        m_pFilter->Copy(kclObjectOrBlank<KSCMPEGVideoEncoderFilter>(other.Handle()));
    return *this;
}

KSTKCMPEGVideoEncoderFilter::~KSTKCMPEGVideoEncoderFilter() = default;

KSTKCMPEGVideoEncoderFilter::tkeDefaults KSTKCMPEGVideoEncoderFilter::GetDefaults() const {
    return static_cast<tkeDefaults>(
        kclObjectOrBlank<KSCMPEGVideoEncoderFilter>(Handle()).GetTapDefaults());
}
