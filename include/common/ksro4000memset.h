// The thirteen memories of one RO4000, which live as long as the chip.
#pragma once

#include "common/ksro4000regions.h"

// One of each region, over the chip that owns the set. Nothing here touches the chip.
class KSCDeviceRO4000MemorySet {
public:
    // The chip must outlive the set; the memories only keep the pointer.
    explicit KSCDeviceRO4000MemorySet(KSCDeviceRO4000* chip);
    KSCDeviceRO4000MemorySet(const KSCDeviceRO4000MemorySet&) = delete;
    KSCDeviceRO4000MemorySet& operator=(const KSCDeviceRO4000MemorySet&) = delete;

    // Null for an unknown type.
    KSCDeviceRO4000Memory* ByType(KSCDeviceRO4000Memory::teType type);

    KSCDeviceRO4000AMem a;
    KSCDeviceRO4000DMem d;
    KSCDeviceRO4000IMem i;
    KSCDeviceRO4000PMem p;
    KSCDeviceRO4000QMem q;
    KSCDeviceRO4000RMem r;
    KSCDeviceRO4000SMem s;
    KSCDeviceRO4000WMem w;
    KSCDeviceRO4000ZMem z;
    KSCDeviceRO4000VAFIFO vaFIFO;
    KSCDeviceRO4000VBFIFO vbFIFO;
    KSCDeviceRO4000GBus gBus;
    KSCDeviceRO4000WBus wBus;
};
