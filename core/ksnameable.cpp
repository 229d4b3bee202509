#include "common/ksnameable.h"

boolean_t KSCNameable::IsA(teKSClassID id) const {
    return id == keClassNameable;
}
