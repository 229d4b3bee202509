// Copying one stream into several.
#pragma once

#include "api/kstkstreampro.h"

// Every output gets every byte of the first input, whatever their types and buffer sizes, and the
// slowest sets the pace. There is more to do until that input has ended, so it needs one.
class KSTKCMPEGStreamSplitter : public KSTKCMPEGStreamProcessor {
public:
    KSTKCMPEGStreamSplitter();

protected:
    const KSCVersionInfo* get_version_info() override { return nullptr; }
};
