/*
 * Clears a descriptor but keeps the flags of both time stamps.
 */
#include "common/ksmpgau.h"

void KSCMPEGAUDescriptor::Reset() {
    KSCMPEGAUDescriptor fresh;
    fresh.m_pts.SetFlag(m_pts.GetFlag());
    fresh.m_dts.SetFlag(m_dts.GetFlag());
    *this = fresh;
}
