#include "common/ksaccess.h"

#include "common/ksstrans.h"

boolean_t KSCAccess::IsPasswordEqual(const char* text) const {
    return kclStrCompareNoCase(m_password.Text(), text ? text : "") == 0;
}
