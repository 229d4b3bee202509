/*
 * Holds the settings of a digital video input and opens its driver. The setters only store their
 * arguments in `m_rSettings`; none of them passes a value on to the hardware itself. A choice out
 * of range fails and leaves the old setting in place.
 */
#include "dvib/ksdvib.h"

#include "common/kserror.h"

namespace {

// Both ends are allowed. Enumerations are compared by their numeric order, so a new value is
// accepted only if it lies between the two that the setter names.
template <class Value>
boolean_t StoreWithin(Value first, Value last, Value value, Value& stored) {
    if (value < first || value > last)
        return kclFail(keErrorRange);
    stored = value;
    return TRUE;
}

}  // namespace

boolean_t KSCDigitalInput::IsA(teKSClassID id) const {
    return KSCPeripheralController::IsA(id) || KSCDeviceISA::IsA(id);
}

boolean_t KSCDigitalInput::IDigitalInput() {
    return DriverOpen() || kclFail(keErrorNoBoard);
}

boolean_t KSCDigitalInput::VideoInputPort(teVideoInputPort port) {
    return StoreWithin(kePortComposite, kePortSVideo, port, m_rSettings.port);
}

boolean_t KSCDigitalInput::VideoInputStandard(teVideoInputStandard standard) {
    return StoreWithin(keStandardNTSC, keStandardSECAM, standard, m_rSettings.standard);
}

boolean_t KSCDigitalInput::SetPLLTimeConstant(tePLLTimeConstant constant) {
    return StoreWithin(kePLLFast, kePLLSlow, constant, m_rSettings.timeConstant);
}

boolean_t KSCDigitalInput::SetFilteringLevel(teFilteringLevel level) {
    return StoreWithin(teFilteringLevel::keFiltering1, teFilteringLevel::keFiltering5, level,
                       m_rSettings.filteringLevel);
}

boolean_t KSCDigitalInput::SetEdgeEnhancement(teEdgeEnhancement level) {
    return StoreWithin(teEdgeEnhancement::keEdgeEnhancement1, teEdgeEnhancement::keEdgeEnhancement5,
                       level, m_rSettings.edgeEnhancement);
}

boolean_t KSCDigitalInput::AuxiliaryPathEnable(boolean_t enable) {
    m_rSettings.auxiliaryPath = enable != FALSE;
    return TRUE;
}

// Where the offset cannot be changed the call still succeeds, and the old offset stays.
boolean_t KSCDigitalInput::SetHOffset(int pels) {
    if (SupportsHOffsetChange())
        m_rSettings.horizontalOffset = pels;
    return TRUE;
}

boolean_t KSCDigitalInput::SetVOffset(int lines) {
    if (SupportsVOffsetChange())
        m_rSettings.verticalOffset = lines;
    return TRUE;
}
