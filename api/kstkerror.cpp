#include "api/kstkerror.h"

#include "common/kserror.h"

teError KSTKCError::GetErrorCode() const {
    return KSCError::GetGlobalError()->GetCode();
}

unsigned int KSTKCError::GetErrorCode(char* buffer, unsigned int size) const {
    return KSCError::GetGlobalError()->GetCode(buffer, size);
}

boolean_t KSTKCError::IsExtraErrorMessage() const {
    char firstCharacter[2];
    return KSCError::GetGlobalError()->GetExtra(firstCharacter, sizeof firstCharacter) > 0;
}

unsigned int KSTKCError::GetExtraErrorMessage(char* buffer, unsigned int size) const {
    return KSCError::GetGlobalError()->GetExtra(buffer, size);
}

unsigned int KSTKCError::GetErrorMessage(char* buffer, unsigned int size) const {
    return KSCError::GetGlobalError()->GetMessage(buffer, size, FALSE);
}

unsigned int KSTKCError::GetLocation(char* buffer, unsigned int size) const {
    return KSCError::GetGlobalError()->GetLocation().GetInfo(buffer, size);
}

void KSTKCError::ResetError() {
    KSCError::GetGlobalError()->Reset();
}
