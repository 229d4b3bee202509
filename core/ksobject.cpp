#include "common/ksobject.h"

boolean_t KSCObject::IsA(teKSClassID id) const {
    return id == keClassObject;
}

teKSClassID KSCObject::GetClassID() const {
    return keClassObject;
}
