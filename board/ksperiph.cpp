#include "common/ksperiph.h"

KSCPeripheralController::~KSCPeripheralController() = default;

boolean_t KSCPeripheralController::IsA(teKSClassID id) const {
    return kclIsA<KSCLockable>(*this, keClassPeripheralController, id);
}
