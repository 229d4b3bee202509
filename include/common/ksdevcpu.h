// A processor chip on a board, as the host controls it.
#pragma once

#include "common/ksclassid.h"
#include "common/ksnameable.h"

class KSCDeviceCPU : public virtual KSCNameable {
public:
    KSCDeviceCPU() = default;
    explicit KSCDeviceCPU(const char* name);
    KSCDeviceCPU(const KSCDeviceCPU& other);
    KSCDeviceCPU& operator=(const KSCDeviceCPU&) = delete;

    // TRUE for `keClassDeviceCPU` alone.
    boolean_t IsA(teKSClassID id) const override;

    // Each answers FALSE when the chip did not follow.
    [[nodiscard]] virtual boolean_t Run() = 0;
    [[nodiscard]] virtual boolean_t Halt() = 0;
    [[nodiscard]] virtual boolean_t Reset() = 0;

    // Asks the chip, which may take time.
    virtual boolean_t IsRunning() = 0;
};
