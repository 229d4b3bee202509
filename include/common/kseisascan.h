// Finding all the decoder and encoder boards of a machine.
#pragma once

#include "common/ksclassid.h"
#include "common/kstypes.h"

class KSCList;

class KSCDeviceListGenerator {
public:
    virtual ~KSCDeviceListGenerator() = default;

    virtual boolean_t IsA(teKSClassID id) const;

    // Appends an object for each device. The list's owner deletes them, also after a failure.
    [[nodiscard]] virtual boolean_t LoadDeviceConfigurations(KSCList& list) = 0;
};

class KSCEisaScanner : public KSCDeviceListGenerator {
public:
    boolean_t IsA(teKSClassID id) const override;

    // A `KSCMPEG2Decoder` or `KSCMPEG2Encoder` for each such board in slots 1 to 4, in that order,
    // with its slot set. Each item is a `KSCMPEGDeviceProcessor*`, whose `IsA` tells the two apart.
    // Fails with `keErrorNoMemory`, or without an error of its own when the list refuses an item.
    boolean_t LoadDeviceConfigurations(KSCList& list) override;
};
