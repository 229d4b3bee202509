#include "common/ksperiph.h"

KSCPeripheralController::~KSCPeripheralController() = default;

boolean_t KSCPeripheralController::IsA(teKSClassID id) const {
    return id == keClassPeripheralController || KSCLockable::IsA(id);
}
