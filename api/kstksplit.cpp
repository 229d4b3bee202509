/*
 * Public stream processor whose work a newly made KSCBufferPoolSplitter does.
 */
#include "api/kstksplit.h"

#include "apiutil/kstkwrap.h"
#include "common/kspoolsplit.h"

KSTKCMPEGStreamSplitter::KSTKCMPEGStreamSplitter()
    : KSTKCMPEGStreamProcessor(kclNewOrFail<KSCBufferPoolSplitter>()) {}
