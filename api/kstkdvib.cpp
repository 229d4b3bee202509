/*
 * Controls a digital video input board through an internal object created in the constructor.
 * Since that allocation can fail, setters first call `CheckInput`, which raises an error, while
 * getters and capability queries test the pointer quietly and answer with FALSE, 0 or an "invalid"
 * level. Enumerations are converted or cast on their way to the board object, and its result is
 * returned.
 */
#include "api/kstkdvib.h"

#include "apiutil/kstkdvibconvert.h"
#include "apiutil/kstkwrap.h"
#include "common/kserror.h"

namespace {

// The board's jumpers choose one of the ports below the limit, this far apart.
constexpr unsigned short gknPortStep = 0x100;
// Exclusive, so with the step above the possible ports are 0, 0x100, 0x200 and 0x300.
constexpr unsigned short gknPortLimit = 0x400;

}  // namespace

KSTKCDigitalInput::KSTKCDigitalInput(unsigned short port)
    : m_pInput(kclNewOrFail<KSCDigitalInput>()) {
    // A constructor has no way to return this result. If the allocation failed, later setters
    // report it again through `CheckInput`.
    SetISAPort(port);
}

// The other constructor runs first, so the board object and its port are in place before the
// source is described. The results of the three setters are dropped.
KSTKCDigitalInput::KSTKCDigitalInput(teVideoInputPort inputPort, teVideoInputStandard standard,
                                     teVideoInputDevice device, unsigned short port)
    : KSTKCDigitalInput(port) {
    SetVideoInputPort(inputPort);
    SetVideoInputStandard(standard);
    SetVideoInputDevice(device);
}

KSTKCDigitalInput::~KSTKCDigitalInput() = default;

boolean_t KSTKCDigitalInput::CheckInput() const {
    // The error is raised only when the object is absent, because `||` skips `kclFail` otherwise.
    return m_pInput || kclFail(keErrorNoMemory);
}

boolean_t KSTKCDigitalInput::IDigitalInput() {
    return CheckInput() && m_pInput->IDigitalInput();
}

boolean_t KSTKCDigitalInput::SetISAPort(unsigned short port) {
    // Both tests are needed: 0x200 passes, 0x210 fails on the step and 0x400 on the limit. An
    // impossible port is replaced by the default and not refused.
    const bool possible = port % gknPortStep == 0 && port < gknPortLimit;
    return CheckInput() && m_pInput->ISAPort(possible ? port : ePortDefault);
}

// ---- The source ----

boolean_t KSTKCDigitalInput::SetVideoInputPort(teVideoInputPort port) {
    return CheckInput() &&
           m_pInput->VideoInputPort(static_cast<KSCDigitalInput::teVideoInputPort>(port));
}

boolean_t KSTKCDigitalInput::SetVideoInputStandard(teVideoInputStandard standard) {
    return CheckInput() && m_pInput->VideoInputStandard(
                               static_cast<KSCDigitalInput::teVideoInputStandard>(standard));
}

boolean_t KSTKCDigitalInput::SetVideoInputDevice(teVideoInputDevice device) {
    return CheckInput() &&
           m_pInput->SetPLLTimeConstant(kclAPIInputDeviceToKSCPLLTimeConstant(device));
}

boolean_t KSTKCDigitalInput::AuxiliaryPathEnable(boolean_t enable) {
    return CheckInput() && m_pInput->AuxiliaryPathEnable(enable);
}

// ---- The picture ----

boolean_t KSTKCDigitalInput::CanEnableFiltering() {
    return m_pInput && m_pInput->CanEnableFiltering();
}

KSTKCDigitalInput::teFilteringLevel KSTKCDigitalInput::GetDefaultFilteringLevel() const {
    return m_pInput ? KSC2APIteFilteringLevel(m_pInput->GetDefaultFilteringLevel())
                    : keFilteringInvalid;
}

boolean_t KSTKCDigitalInput::SetFilteringLevel(teFilteringLevel level) {
    if (!CheckInput())
        return FALSE;
    // Whether filtering is possible can depend on the current settings, so it is asked again on
    // each call and not remembered.
    if (!CanEnableFiltering()) {
        return kclFail(keErrorUnsupported,
                       "The SetFilteringLevel() method is not available for this Hardware and "
                       "Settings configuration");
    }
    return m_pInput->SetFilteringLevel(API2KSCteFilteringLevel(level));
}

boolean_t KSTKCDigitalInput::CanEnableEdgeEnhancement() {
    return m_pInput && m_pInput->CanEnableEdgeEnhancement();
}

KSTKCDigitalInput::teEdgeEnhancement KSTKCDigitalInput::GetDefaultEdgeEnhancement() const {
    return m_pInput ? KSC2APIteEdgeEnhancement(m_pInput->GetDefaultEdgeEnhancement())
                    : keEdgeEnhancementInvalid;
}

boolean_t KSTKCDigitalInput::SetEdgeEnhancement(teEdgeEnhancement level) {
    // An unsupported enhancement gives FALSE without the error text that `SetFilteringLevel`
    // raises.
    return CheckInput() && CanEnableEdgeEnhancement() &&
           m_pInput->SetEdgeEnhancement(API2KSCteEdgeEnhancement(level));
}

boolean_t KSTKCDigitalInput::SupportsHorizontalOffsetChange() const {
    return m_pInput && m_pInput->SupportsHOffsetChange();
}

boolean_t KSTKCDigitalInput::SetHorizontalOffset(int pixels) {
    return CheckInput() && m_pInput->SetHOffset(pixels);
}

boolean_t KSTKCDigitalInput::SupportsVerticalOffsetChange() const {
    return m_pInput && m_pInput->SupportsVOffsetChange();
}

boolean_t KSTKCDigitalInput::SetVerticalOffset(int lines) {
    return CheckInput() && m_pInput->SetVOffset(lines);
}

int KSTKCDigitalInput::GetVerticalOffset() const {
    // 0 is also the answer when there is no board object, so it does not prove that the picture is
    // centred.
    return m_pInput ? m_pInput->GetVerticalOffset() : 0;
}
