// Copying one stream into several.
#pragma once

#include "api/kstkstreampro.h"

// Every output gets every byte of the first input, whatever their types and buffer sizes, and the
// slowest sets the pace. A run fails with `keErrorWrongState` when there is no input, when a
// further input fills up because nothing reads it, and when the last run has ended and there has
// been no `Close` since.
class KSTKCMPEGStreamSplitter : public KSTKCMPEGStreamProcessor {
public:
    KSTKCMPEGStreamSplitter();

protected:
    const KSCVersionInfo* get_version_info() override { return nullptr; }
};
