#include "api/kstkfilter.h"

#include "apiutil/kstkwrap.h"
#include "common/ksvidfilter.h"

using Filter = KSTKCMPEGVideoEncoderFilter;
using Internal = KSCMPEGVideoEncoderFilter;

Filter::KSTKCMPEGVideoEncoderFilter(tkeDefaults kind)
    : m_pFilter(kclNewOrFail<Internal>(static_cast<Internal::tkeDefaults>(kind))) {}

Filter::KSTKCMPEGVideoEncoderFilter(const Filter& other)
    : m_pFilter(kclNewOrFail<Internal>(kclObjectOrBlank<Internal>(other.Handle()))) {}

Filter& Filter::operator=(const Filter& other) {
    if (m_pFilter)
        m_pFilter->Copy(kclObjectOrBlank<Internal>(other.Handle()));
    return *this;
}

Filter::~KSTKCMPEGVideoEncoderFilter() = default;

Filter::tkeDefaults Filter::GetDefaults() const {
    return static_cast<tkeDefaults>(kclObjectOrBlank<Internal>(Handle()).GetTapDefaults());
}
