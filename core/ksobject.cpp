#include "common/ksobject.h"

boolean_t KSCObject::IsA(teKSClassID id) const {
    return kclIsA<>(*this, id);
}

teKSClassID KSCObject::GetClassID() const {
    return keClassObject;
}
