// The source of an encoder's pictures.
#pragma once

#include "common/ksmpgvideoset.h"

// By default an input cannot move its picture, and leaves the encoding window to the encoder.
class KSCVideoInput {
public:
    using tkeResolution = KSCMPEGStreamVideoSettings::tkeResolution;

    virtual ~KSCVideoInput() = default;

    // The encoder calls it at each initialisation, and fails when it does.
    [[nodiscard]] virtual boolean_t Prepare() = 0;

    // The lines that the input adds to every vertical window offset.
    virtual int GetVerticalOffset() const { return 0; }

    virtual boolean_t SupportsVOffsetChange() const { return FALSE; }
    virtual boolean_t SupportsHOffsetChange() const { return FALSE; }
    [[nodiscard]] virtual boolean_t SetVOffset(int /*lines*/) { return TRUE; }
    [[nodiscard]] virtual boolean_t SetHOffset(int /*pels*/) { return TRUE; }

    // The encoder stores that of the last video settings that its board accepted.
    tkeResolution GetResolution() const { return m_eResolution; }
    void SetResolution(tkeResolution resolution) { m_eResolution = resolution; }

private:
    tkeResolution m_eResolution = KSCMPEGStreamVideoSettings::keResolutionUnknown;
};
