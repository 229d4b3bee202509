// The digital video input board: the ISA board that digitises analogue video for the encoders.
#pragma once

#include "common/ksdevisa.h"
#include "common/ksperiph.h"
#include "common/kssaa7151b.h"
#include "common/ksvidinput.h"

// It checks and keeps the board's settings. It writes no register, and cannot tell whether a board
// sits at its port.
class KSCDigitalInput : public KSCPeripheralController, public KSCDeviceISA, public KSCVideoInput {
public:
    using teFilteringLevel = KSCDeviceSAA7151B::CSettings::teFilteringLevel;
    using teEdgeEnhancement = KSCDeviceSAA7151B::CSettings::teEdgeEnhancement;

    enum teVideoInputPort : int32_t { kePortComposite, kePortSVideo };
    enum teVideoInputStandard : int32_t { keStandardNTSC, keStandardPAL, keStandardSECAM };

    // How fast the line clock follows the source; a tape recorder needs it fast.
    enum tePLLTimeConstant : int32_t { kePLLFast, kePLLSlow, kePLLUnknown };

    static constexpr auto gknFilteringDefault = teFilteringLevel::keFiltering3;
    static constexpr auto gknEdgeEnhancementDefault = teEdgeEnhancement::keEdgeEnhancement1;

    // What differs between the makes of the board.
    struct trCapabilities {
        bool filtering = true;
        bool edgeEnhancement = true;
        bool horizontalOffset = false;
        bool verticalOffset = false;
        teFilteringLevel defaultFilteringLevel = gknFilteringDefault;
        teEdgeEnhancement defaultEdgeEnhancement = gknEdgeEnhancementDefault;
        int linesAdded = 0;  // to every vertical window offset
    };

    struct trSettings {
        teVideoInputPort port = kePortComposite;
        teVideoInputStandard standard = keStandardNTSC;
        tePLLTimeConstant timeConstant = kePLLSlow;
        bool auxiliaryPath = false;
        teFilteringLevel filteringLevel = gknFilteringDefault;
        teEdgeEnhancement edgeEnhancement = gknEdgeEnhancementDefault;
        int horizontalOffset = 0;  // pels
        int verticalOffset = 0;    // lines
    };

    boolean_t IsA(teKSClassID id) const override;

    // Both map the port, or fail with `keErrorNoBoard`.
    [[nodiscard]] boolean_t IDigitalInput();
    boolean_t Prepare() override { return IDigitalInput(); }

    void SetCapabilities(const trCapabilities& capabilities) { m_rCapabilities = capabilities; }
    const trSettings& GetSettings() const { return m_rSettings; }

    // A value that is unknown, invalid or outside its list is `keErrorRange`.
    [[nodiscard]] boolean_t VideoInputPort(teVideoInputPort port);
    [[nodiscard]] boolean_t VideoInputStandard(teVideoInputStandard standard);
    [[nodiscard]] boolean_t SetPLLTimeConstant(tePLLTimeConstant constant);
    [[nodiscard]] boolean_t SetFilteringLevel(teFilteringLevel level);
    [[nodiscard]] boolean_t SetEdgeEnhancement(teEdgeEnhancement level);

    [[nodiscard]] boolean_t AuxiliaryPathEnable(boolean_t enable);

    boolean_t CanEnableFiltering() const { return m_rCapabilities.filtering; }
    boolean_t CanEnableEdgeEnhancement() const { return m_rCapabilities.edgeEnhancement; }
    teFilteringLevel GetDefaultFilteringLevel() const {
        return m_rCapabilities.defaultFilteringLevel;
    }
    teEdgeEnhancement GetDefaultEdgeEnhancement() const {
        return m_rCapabilities.defaultEdgeEnhancement;
    }

    int GetVerticalOffset() const override { return m_rCapabilities.linesAdded; }
    boolean_t SupportsHOffsetChange() const override { return m_rCapabilities.horizontalOffset; }
    boolean_t SupportsVOffsetChange() const override { return m_rCapabilities.verticalOffset; }

    // In a direction that the board cannot move, they succeed and do nothing.
    boolean_t SetHOffset(int pels) override;
    boolean_t SetVOffset(int lines) override;

private:
    trCapabilities m_rCapabilities;
    trSettings m_rSettings;
};
