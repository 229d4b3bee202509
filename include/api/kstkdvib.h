// The digital video input board, which an encoder can take as the source of its pictures.
#pragma once

#include <memory>

#include "api/kstkerror.h"

class KSCDigitalInput;

// It checks and keeps the board's settings; it writes no register, and cannot tell whether a board
// is there. A setter refuses a value that is unknown, invalid or outside its list with
// `keErrorRange`, and keeps the old one.
class KSTKCDigitalInput : public KSTKCError {
public:
    enum teVideoInputPort : int32_t { kePortComposite, kePortSVideo };
    enum teVideoInputStandard : int32_t { keStandardNTSC, keStandardPAL, keStandardSECAM };

    // A tape recorder's timing is less steady, and the board follows it faster.
    enum teVideoInputDevice : int32_t { keDeviceTV, keDeviceVTR, keDeviceUnknown };

    enum teFilteringLevel : int32_t {
        keFiltering1 = 1,
        keFiltering2,
        keFiltering3,
        keFiltering4,
        keFiltering5,
        keFilteringInvalid,
    };

    enum teEdgeEnhancement : int32_t {
        keEdgeEnhancement1 = 1,
        keEdgeEnhancement2,
        keEdgeEnhancement3,
        keEdgeEnhancement4,
        keEdgeEnhancement5,
        keEdgeEnhancementInvalid,
    };

    static constexpr unsigned short ePortDefault = 0x200;

    // Each argument goes to its setter. Unless they are given: composite, NTSC, from a TV.
    explicit KSTKCDigitalInput(unsigned short port = ePortDefault);
    KSTKCDigitalInput(teVideoInputPort inputPort, teVideoInputStandard standard,
                      teVideoInputDevice device, unsigned short port = ePortDefault);

    // An encoder that it is connected to must not be used afterwards, except to disconnect it.
    ~KSTKCDigitalInput() override;
    KSTKCDigitalInput(const KSTKCDigitalInput&) = delete;
    KSTKCDigitalInput& operator=(const KSTKCDigitalInput&) = delete;

    // Makes it ready, as a connected encoder does at each initialisation. Fails with
    // `keErrorNoBoard` when the port cannot be mapped.
    boolean_t IDigitalInput();

    // 0x000, 0x100, 0x200 or 0x300; any other means `ePortDefault`. FALSE, without an error, when
    // it cannot be mapped.
    boolean_t SetISAPort(unsigned short port);

    boolean_t SetVideoInputPort(teVideoInputPort port);
    boolean_t SetVideoInputStandard(teVideoInputStandard standard);
    boolean_t SetVideoInputDevice(teVideoInputDevice device);
    boolean_t AuxiliaryPathEnable(boolean_t enable);

    // On a board that cannot filter, the setter fails with `keErrorUnsupported`.
    boolean_t CanEnableFiltering();
    teFilteringLevel GetDefaultFilteringLevel() const;
    boolean_t SetFilteringLevel(teFilteringLevel level);

    // On a board that cannot enhance, the setter answers FALSE without an error.
    boolean_t CanEnableEdgeEnhancement();
    teEdgeEnhancement GetDefaultEdgeEnhancement() const;
    boolean_t SetEdgeEnhancement(teEdgeEnhancement level);

    // In a direction that the board cannot move its picture, the setter succeeds and does nothing.
    boolean_t SupportsHorizontalOffsetChange() const;
    boolean_t SetHorizontalOffset(int pixels);
    boolean_t SupportsVerticalOffsetChange() const;
    boolean_t SetVerticalOffset(int lines);

    // The lines that the board adds to an encoder's vertical window offset; not what was set above.
    int GetVerticalOffset() const;

    // The library's own object, borrowed. Null when there was no memory for it, and then the calls
    // that can fail do so with `keErrorNoMemory`.
    KSCDigitalInput* Handle() const { return m_pInput.get(); }

private:
    boolean_t CheckInput() const;

    std::unique_ptr<KSCDigitalInput> m_pInput;
};
