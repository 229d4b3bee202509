// The base of the controllers of boards that serve another board.
#pragma once

#include "common/kslockable.h"

class KSCPeripheralController : public KSCLockable, public virtual KSCNameable {
public:
    ~KSCPeripheralController() override = 0;

    boolean_t IsA(teKSClassID id) const override;
};
