// The digital input's values, between the toolkit's form and the library's. A value outside its
// list becomes the other side's unknown or invalid one.
#pragma once

#include "api/kstkdvib.h"
#include "dvib/ksdvib.h"

KSCDigitalInput::tePLLTimeConstant kclAPIInputDeviceToKSCPLLTimeConstant(
    KSTKCDigitalInput::teVideoInputDevice device);
KSTKCDigitalInput::teVideoInputDevice kclKSCPLLTimeConstantToAPIInputDevice(
    KSCDigitalInput::tePLLTimeConstant constant);

KSCDigitalInput::teFilteringLevel API2KSCteFilteringLevel(
    KSTKCDigitalInput::teFilteringLevel level);
KSTKCDigitalInput::teFilteringLevel KSC2APIteFilteringLevel(
    KSCDigitalInput::teFilteringLevel level);

KSCDigitalInput::teEdgeEnhancement API2KSCteEdgeEnhancement(
    KSTKCDigitalInput::teEdgeEnhancement level);
KSTKCDigitalInput::teEdgeEnhancement KSC2APIteEdgeEnhancement(
    KSCDigitalInput::teEdgeEnhancement level);
