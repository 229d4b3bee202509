#include "apiutil/kstkdvibconvert.h"

namespace {

using Public = KSTKCDigitalInput;
using Internal = KSCDigitalInput;

// Both sides number their levels alike: from 1 on, with the invalid one after the last.
template <class Level>
Level LevelOr(Level invalid, int64_t level) {
    return level >= 1 && level < invalid ? static_cast<Level>(level) : invalid;
}

}  // namespace

Internal::tePLLTimeConstant kclAPIInputDeviceToKSCPLLTimeConstant(
    Public::teVideoInputDevice device) {
    if (device == Public::keDeviceTV)
        return Internal::kePLLSlow;
    return device == Public::keDeviceVTR ? Internal::kePLLFast : Internal::kePLLUnknown;
}

Public::teVideoInputDevice kclKSCPLLTimeConstantToAPIInputDevice(
    Internal::tePLLTimeConstant constant) {
    if (constant == Internal::kePLLSlow)
        return Public::keDeviceTV;
    return constant == Internal::kePLLFast ? Public::keDeviceVTR : Public::keDeviceUnknown;
}

Internal::teFilteringLevel API2KSCteFilteringLevel(Public::teFilteringLevel level) {
    return LevelOr(Internal::teFilteringLevel::keFilteringInvalid, level);
}

Public::teFilteringLevel KSC2APIteFilteringLevel(Internal::teFilteringLevel level) {
    return LevelOr(Public::keFilteringInvalid, level);
}

Internal::teEdgeEnhancement API2KSCteEdgeEnhancement(Public::teEdgeEnhancement level) {
    return LevelOr(Internal::teEdgeEnhancement::keEdgeEnhancementInvalid, level);
}

Public::teEdgeEnhancement KSC2APIteEdgeEnhancement(Internal::teEdgeEnhancement level) {
    return LevelOr(Public::keEdgeEnhancementInvalid, level);
}
