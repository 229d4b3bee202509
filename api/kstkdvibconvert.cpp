/*
 * Converts the digital input's device and level enumerations between the toolkit and the board's
 * side. Devices are matched by name to a loop speed, while filtering and edge enhancement levels
 * keep their number if it is valid on the target side and otherwise become that side's invalid
 * level.
 */
#include "apiutil/kstkdvibconvert.h"

namespace {

// Both sides number their levels alike: from 1 on, with the invalid one after the last.
template <class Level>
Level LevelOr(Level invalid, int64_t level) {
    // With an invalid level of 4, the values 1 to 3 pass unchanged, while 0, 4 and negative ones
    // become 4. The comparison comes before the cast, so no out-of-range number reaches the target
    // type.
    return level >= 1 && level < invalid ? static_cast<Level>(level) : invalid;
}

}  // namespace

KSCDigitalInput::tePLLTimeConstant kclAPIInputDeviceToKSCPLLTimeConstant(
    KSTKCDigitalInput::teVideoInputDevice device) {
    // A TV source gets the slow loop and a VTR the fast one; other devices give the unknown
    // constant. The function below must mirror this choice.
    if (device == KSTKCDigitalInput::keDeviceTV)
        return KSCDigitalInput::kePLLSlow;
    return device == KSTKCDigitalInput::keDeviceVTR ? KSCDigitalInput::kePLLFast
                                                    : KSCDigitalInput::kePLLUnknown;
}

KSTKCDigitalInput::teVideoInputDevice kclKSCPLLTimeConstantToAPIInputDevice(
    KSCDigitalInput::tePLLTimeConstant constant) {
    if (constant == KSCDigitalInput::kePLLSlow)
        return KSTKCDigitalInput::keDeviceTV;
    return constant == KSCDigitalInput::kePLLFast ? KSTKCDigitalInput::keDeviceVTR
                                                  : KSTKCDigitalInput::keDeviceUnknown;
}

KSCDigitalInput::teFilteringLevel API2KSCteFilteringLevel(
    KSTKCDigitalInput::teFilteringLevel level) {
    return LevelOr(KSCDigitalInput::teFilteringLevel::keFilteringInvalid, level);
}

KSTKCDigitalInput::teFilteringLevel KSC2APIteFilteringLevel(
    KSCDigitalInput::teFilteringLevel level) {
    return LevelOr(KSTKCDigitalInput::keFilteringInvalid, level);
}

KSCDigitalInput::teEdgeEnhancement API2KSCteEdgeEnhancement(
    KSTKCDigitalInput::teEdgeEnhancement level) {
    return LevelOr(KSCDigitalInput::teEdgeEnhancement::keEdgeEnhancementInvalid, level);
}

KSTKCDigitalInput::teEdgeEnhancement KSC2APIteEdgeEnhancement(
    KSCDigitalInput::teEdgeEnhancement level) {
    return LevelOr(KSTKCDigitalInput::keEdgeEnhancementInvalid, level);
}
